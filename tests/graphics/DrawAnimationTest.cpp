// A display renders each frame clipped to the area the previous frame said
// would change. Whatever the animation, repainting only those areas frame by
// frame must end in the pixels of one full render of the finished list.
#include "support/ManualClock.h"
#include "DrawTestSupport.h"
#include "FontTestSupport.h"
#include "graphics/Font.h"
#include "graphics/FontDraw.h"
#include "graphics/FontFace.h"
#include "graphics/ShapeDraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace
{

// Frame size for every animation case.
constexpr int32_t frameWidth = 160;
constexpr int32_t frameHeight = 90;

// One named scene whose add adds animated items to the full-frame list, using the fixture's font.
struct AnimationCase
{
    const char* name;
    std::function<void(ClsViewDraw&, const ClsFont&)> add;
};

// Lets gtest print a case by its name.
void PrintTo(const AnimationCase& c, std::ostream* out)
{
    *out << c.name;
}

// An opaque rectangle whose horizontal edges are animated values, fixed here at left and right.
ClsRectDraw* Block(int32_t left, int32_t top, int32_t right, int32_t bottom, const ClsColour& colour)
{
    return new ClsRectDraw(ClsAnimatedValue(left), top, ClsAnimatedValue(right), bottom, colour,
                           ClsAnimatedValue(255));
}

// An opaque container whose x moves over 300 ms and y over 260 ms, so the two axes settle on
// different frames.
std::unique_ptr<ClsViewDraw> MovingContainer(double fromX, double toX, double fromY, double toY, double width,
                                             double height)
{
    return std::make_unique<ClsViewDraw>(ClsAnimatedValue(1), Moving(fromX, toX, 300), Moving(fromY, toY, 260),
                                         ClsAnimatedValue(width), ClsAnimatedValue(height));
}

std::vector<AnimationCase> AnimationCases()
{
    return {
        {"move",
         [](ClsViewDraw& list, const ClsFont&) {
             auto view = MovingContainer(10, 110, 10, 50, 30, 24);
             view->AddDraw(Block(0, 0, 30, 24, Rgb(230, 80, 60)));
             list.AddDraw(view.release());
         }},
        {"fade",
         [](ClsViewDraw& list, const ClsFont&) {
             // One container fades in over 250 ms while another fades out linearly over 180 ms, so
             // the fades end on different frames.
             auto view = Container(1, 20, 20, 100, 50);
             view->alpha = Moving(0, 1, 250);
             view->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(100),
                                                  ClsAnimatedValue(50), Rgb(77, 166, 255), ClsAnimatedValue(255),
                                                  12));
             auto out = Container(1, 60, 10, 60, 40);
             out->alpha = Moving(1, 0, 180, ClsAnimatedValue::easeLinear);
             out->AddDraw(Block(0, 0, 60, 40, Rgb(240, 220, 90)));
             list.AddDraw(out.release());
             list.AddDraw(view.release());
         }},
        {"nested",
         [](ClsViewDraw& list, const ClsFont&) {
             auto outer = MovingContainer(0, 40, 0, 30, 100, 60);
             outer->AddDraw(Block(0, 0, 100, 60, Rgb(40, 60, 90)));
             // The inner container moves against its parent while it fades in and its rectangle
             // slides and fades out, so one frame can change at several nesting levels.
             auto inner = MovingContainer(70, 5, 40, 5, 30, 20);
             inner->alpha = Moving(0.2, 1, 200);
             inner->AddDraw(new ClsRectDraw(Moving(0, 20, 150), 0, ClsAnimatedValue(30), 20, Rgb(250, 250, 250),
                                            Moving(255, 60, 220)));
             outer->AddDraw(inner.release());
             list.AddDraw(outer.release());
         }},
        {"text",
         [](ClsViewDraw& list, const ClsFont& font) {
             auto view = Container(1, 0, 0, frameWidth, frameHeight);
             // One text line slides in and fades in, while a wrapped block fades out.
             view->AddDraw(new ClsFontDraw(font, ClsString::FromText("Holy, holy"), Moving(90, 8, 280), 10,
                                           Rgb(250, 245, 230), Moving(0, 255, 200), 3, 0));
             view->AddDraw(new ClsFontWrappedDraw(font, ClsString::FromText("Lord God Almighty, early"), 20, 40,
                                                  Rgb(250, 245, 230), Moving(255, 40, 240), 120, 0));
             list.AddDraw(view.release());
         }},
        // A view sliding away while its line fades: its items' report is cut
        // to the view's new place, its old place was repainted the frame before.
        {"moving-view-with-fading-text",
         [](ClsViewDraw& list, const ClsFont& font) {
             auto view = MovingContainer(70, 4, 50, 10, 80, 30);
             view->AddDraw(Block(0, 0, 80, 30, Rgb(90, 40, 120)));
             view->AddDraw(new ClsFontDraw(font, ClsString::FromText("Amen"), ClsAnimatedValue(4), 2,
                                           Rgb(250, 245, 230), Moving(60, 255, 320), 0, 0));
             list.AddDraw(view.release());
         }},
        {"colours",
         [](ClsViewDraw& list, const ClsFont&) {
             auto* gradient = new ClsGradientFillDraw;
             gradient->left = 30;
             gradient->top = 30;
             gradient->right = 130;
             gradient->bottom = 80;
             gradient->fromColour = Rgb(30, 60, 160);
             // Only the start colour's red channel animates, which tests a colour change with no
             // change in geometry.
             gradient->fromColour.red.AnimateTo(200, 200, ClsAnimatedValue::easeLinear, 1.2);
             gradient->toColour = Rgb(160, 30, 90);
             auto view = Container(1, 0, 0, frameWidth, frameHeight);
             view->AddDraw(gradient);
             list.AddDraw(view.release());
         }},
    };
}

// Builds the same scene twice, one to step through frame by frame and one to render only in its
// finished state.
class DrawAnimationTest : public testing::TestWithParam<AnimationCase>
{
protected:
    std::unique_ptr<ClsViewDraw> Build()
    {
        auto list = Container(1, 0, 0, frameWidth, frameHeight);
        // Plain: a gradient's dither runs from the first pixel each call
        // paints, so a gradient repainted in part differs from a whole one.
        list->AddDraw(Block(0, 0, frameWidth, frameHeight, Rgb(20, 24, 40)));
        GetParam().add(*list, font);
        return list;
    }

    void SetUp() override
    {
        // Loads the UI font at size 20, and fails the case early if the face did not load, since
        // the text cases would otherwise draw nothing.
        font.Acquire(UiFont("inter-regular.ttf"), 20);
        ASSERT_TRUE(font.Face()->IsLoaded());
    }

    ManualClock clock;
    ClsFont font;
};

TEST_P(DrawAnimationTest, RepaintingDirtyAreasEndsInTheFullRender)
{
    // Both builds share the fixture's clock, which only the loop moves. Once the loop settles, the
    // finished build's animations have ended too.
    auto animated = Build();
    auto finished = Build();
    ClsSurface frames;
    ASSERT_TRUE(frames.Create(frameWidth, frameHeight));
    ClsRect clip = frames.Bounds();
    // The first frame is clipped to the whole surface.
    int32_t frameCount = 0;
    bool clippedFrame = false;
    for (;; ++frameCount)
    {
        // If a report never settles within 200 frames, the case fails instead of looping forever.
        ASSERT_LT(frameCount, 200) << "the animation never settles";
        const RenderReport report = RenderClipped(*animated, frames, clip);
        // A delay of 0 means no item asks for another frame, so the animation has settled.
        if (report.nextFrameMs == 0) break;
        // A negative delay asks for a frame as soon as possible, stood for here by one 16 ms
        // frame. A positive delay is the number of milliseconds to wait.
        clock.Advance(report.nextFrameMs < 0 ? 16 : report.nextFrameMs);
        // The next frame repaints only what this frame reported would change.
        clip = report.dirty;
        clippedFrame |= clip != frames.Bounds();
    }
    // Fewer than six frames would mean the animation was hardly stepped at all.
    EXPECT_GT(frameCount, 5);

    ClsSurface whole;
    ASSERT_TRUE(whole.Create(frameWidth, frameHeight));
    RenderWhole(*finished, whole);
    // Compares each device pixel's four bytes, so any channel left stale by a missed dirty area
    // fails the case.
    for (int32_t y = 0; y < frameHeight; ++y)
        for (int32_t x = 0; x < frameWidth; ++x)
            ASSERT_EQ(std::memcmp(frames.DevicePixel(x, y), whole.DevicePixel(x, y), 4), 0)
                << "pixel (" << x << ", " << y << ") after " << frameCount << " frames";
    // The move case must have had at least one frame clipped to less than the whole surface, so it
    // shows that dirty areas are narrower than the frame.
    if (std::string(GetParam().name) == "move")
    {
        EXPECT_TRUE(clippedFrame) << "every frame was repainted whole";
    }
}

// gtest test names allow only letters, digits and underscores, so hyphens are removed from case
// names.
INSTANTIATE_TEST_SUITE_P(Animations, DrawAnimationTest, testing::ValuesIn(AnimationCases()),
                         [](const testing::TestParamInfo<AnimationCase>& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
