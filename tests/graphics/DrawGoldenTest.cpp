// Each kind of display-list item, nested opacity and clipping as a person
// sees them. The text cases are made with Debian 12's FreeType and Inter.
#include "support/DrawingHarness.h"
#include "DrawTestSupport.h"
#include "FontTestSupport.h"
#include "graphics/Font.h"
#include "graphics/FontDraw.h"
#include "graphics/PictureDraw.h"
#include "graphics/ShapeDraw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

// Size of every golden scene, in logical pixels.
constexpr int32_t sceneWidth = 120;
constexpr int32_t sceneHeight = 60;

// Builds a test picture of 4 × 4 cells with one alpha throughout. Light cells have a fixed colour,
// while dark cells ramp channel 0 across x and channel 2 down y: at x = 20 of a width of 40, the
// ramp is 20 × 255 / 40 = 127.
ClsSurface Checkerboard(int32_t width, int32_t height, uint8_t alpha)
{
    ClsSurface picture;
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(picture.Create(width, height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* pixel = picture.DevicePixel(x, y);
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            pixel[0] = light ? 240 : uint8_t(x * 255 / width);
            pixel[1] = light ? 200 : 40;
            pixel[2] = light ? 60 : uint8_t(y * 255 / height);
            pixel[3] = alpha;
        }
    return picture;
}

// Moves the surface onto the heap under a shared pointer, as the picture items take it.
ClsPointer<const ClsSurface> SharedPicture(ClsSurface picture)
{
    return ClsPointer<const ClsSurface>::FromObject(new ClsSurface(std::move(picture)));
}

// The views' font handles, held for the test's duration.
struct Fonts
{
    // Both sizes use the same face, so the text cases differ only in size.
    Fonts()
    {
        large.Acquire(UiFont("inter-regular.ttf"), 24);
        small.Acquire(UiFont("inter-regular.ttf"), 14);
    }
    ClsFont large;
    ClsFont small;
};

struct ItemCase
{
    const char* name;
    // Scale passed to the surface's Create, so cases with 2 are rendered at twice the device
    // resolution.
    int32_t scale;
    std::function<void(ClsViewDraw&, const Fonts&)> add;
};

void PrintTo(const ItemCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<ItemCase> ItemCases()
{
    return {
        {"hline", 1,
         [](ClsViewDraw& list, const Fonts&) {
             auto* line = new ClsHLineDraw;
             line->y = 30;
             line->left = 10;
             line->right = 110;
             line->colour = Rgb(255, 220, 80);
             list.AddDraw(line);
         }},
        {"vline", 1, [](ClsViewDraw& list, const Fonts&) { list.AddDraw(new ClsVLineDraw(60, 5, 55, Rgb(80, 220, 255))); }},
        {"gradient", 1,
         [](ClsViewDraw& list, const Fonts&) {
             auto* gradient = new ClsGradientFillDraw;
             gradient->left = 20;
             gradient->top = 4;
             // Per GradientToMinusOneReachesTheRightEdgeOfAnySurface, a right edge of -1 stretches
             // the gradient to the surface's right edge.
             gradient->right = -1;
             gradient->bottom = 56;
             gradient->fromColour = Rgb(30, 60, 160);
             gradient->toColour = Rgb(160, 30, 90);
             list.AddDraw(gradient);
         }},
        {"rect", 1,
         [](ClsViewDraw& list, const Fonts&) {
             // Fractional horizontal edges, so the golden image records where they land. The
             // second rectangle, at opacity 128, overlaps the first.
             list.AddDraw(new ClsRectDraw(ClsAnimatedValue(10.9), 10, ClsAnimatedValue(70.9), 40,
                                          Rgb(220, 60, 60), ClsAnimatedValue(255)));
             list.AddDraw(new ClsRectDraw(ClsAnimatedValue(50), 25, ClsAnimatedValue(110), 55, Rgb(60, 220, 60),
                                          ClsAnimatedValue(128)));
         }},
        {"rounded-rect", 2,
         [](ClsViewDraw& list, const Fonts&) {
             list.AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(8), ClsAnimatedValue(8), ClsAnimatedValue(112),
                                                 ClsAnimatedValue(52), Rgb(77, 166, 255), ClsAnimatedValue(200),
                                                 20));
         }},
        {"picture", 1,
         [](ClsViewDraw& list, const Fonts&) {
             // One opaque picture and one at alpha 140, each with a different final flag, side by
             // side.
             list.AddDraw(new ClsSurfaceDraw(SharedPicture(Checkerboard(40, 40, 255)), 8, 10, true));
             list.AddDraw(new ClsSurfaceDraw(SharedPicture(Checkerboard(40, 40, 140)), 70, 10, false));
         }},
        {"video", 1,
         [](ClsViewDraw& list, const Fonts&) {
             // The video's frame source holds one 48 × 32 checkerboard.
             auto frames = ClsPointer<StillFrames>::FromObject(new StillFrames);
             frames->frame = Checkerboard(48, 32, 255);
             auto* video = new ClsVideoDraw;
             video->frames = frames;
             video->x = 10;
             video->y = 14;
             list.AddDraw(video);
         }},
        {"text", 1,
         [](ClsViewDraw& list, const Fonts& fonts) {
             list.AddDraw(new ClsFontDraw(fonts.large, ClsString::FromText("Amazing"),
                                          ClsAnimatedValue(6), 4, Rgb(250, 245, 230), ClsAnimatedValue(255), 0, 0));
             // The second line uses non-zero values for the last two arguments, which the first
             // line leaves at 0.
             list.AddDraw(new ClsFontDraw(fonts.large, ClsString::FromText("grace"),
                                          ClsAnimatedValue(30), 30, Rgb(250, 245, 230), ClsAnimatedValue(255), 3,
                                          1));
         }},
        {"glyph", 2,
         [](ClsViewDraw& list, const Fonts&) {
             // Two glyphs from the icon font at size 32 and scale 2. Only the second is drawn with
             // a shadow offset by 2.
             for (const int32_t codePoint : {0xE016, 0xE00B})
             {
                 auto* glyph = new ClsFont2Draw;
                 glyph->fontFile = UiFont("faticons_normal.ttf");
                 glyph->pixelSize = 32;
                 glyph->codePoint = codePoint;
                 glyph->x = codePoint == 0xE016 ? 12 : 70;
                 glyph->y = 14;
                 glyph->colour = Rgb(255, 255, 255);
                 glyph->opacity = ClsAnimatedValue(255);
                 glyph->shadow = codePoint == 0xE00B;
                 glyph->shadowOffset = 2;
                 list.AddDraw(glyph);
             }
         }},
        {"wrapped-text", 1,
         [](ClsViewDraw& list, const Fonts& fonts) {
             // The same phrase in two 56-wide boxes, with align -1 and 1, and a second phrase in a
             // 116-wide box with align 0, so each alignment code appears once.
             const struct
             {
                 const char* text;
                 int32_t x, y, width, align;
             } texts[] = {{"Joy to the world", 2, 2, 56, -1},
                          {"Joy to the world", 62, 2, 56, 1},
                          {"the Lord is come", 2, 42, 116, 0}};
             for (const auto& t : texts)
                 list.AddDraw(new ClsFontWrappedDraw(fonts.small, ClsString::FromText(t.text), t.x, t.y,
                                                     Rgb(250, 245, 230), ClsAnimatedValue(255), t.width, t.align));
         }},
    };
}

class DrawItemGoldenTest : public testing::TestWithParam<ItemCase>
{
};

TEST_P(DrawItemGoldenTest, ItemAsDrawn)
{
    const ItemCase& c = GetParam();
    ClsSurface surface;
    ASSERT_TRUE(surface.Create(sceneWidth, sceneHeight, c.scale));
    // Every case is drawn over the same opaque dark background that fills the scene.
    auto list = Container(1, 0, 0, sceneWidth, sceneHeight);
    list->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(sceneWidth), sceneHeight,
                                  Rgb(24, 28, 36), ClsAnimatedValue(255)));
    const Fonts fonts;
    c.add(*list, fonts);
    RenderWhole(*list, surface);
    // The golden image is named after the case, with its hyphens kept.
    EXPECT_TRUE(MatchesGolden(surface, std::string("graphics/draw-") + c.name));
}

INSTANTIATE_TEST_SUITE_P(Items, DrawItemGoldenTest, testing::ValuesIn(ItemCases()),
                         [](const testing::TestParamInfo<ItemCase>& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

// Stripes under three nested containers at full, half and half opacity, each
// with a white bar: the bars show 255, 128 and 64 of white.
TEST(DrawGoldenTest, NestedOpacity)
{
    ClsSurface surface;
    ASSERT_TRUE(surface.Create(sceneWidth, sceneHeight));
    auto list = Container(1, 0, 0, sceneWidth, sceneHeight);
    // Twelve 10-pixel stripes that alternate in colour, so the faded bars show what lies under
    // them.
    for (int32_t stripe = 0; stripe < sceneWidth / 10; ++stripe)
        list->AddDraw(new ClsRectDraw(ClsAnimatedValue(stripe * 10), 0, ClsAnimatedValue(stripe * 10 + 10),
                                      sceneHeight, stripe % 2 ? Rgb(200, 40, 40) : Rgb(20, 20, 120),
                                      ClsAnimatedValue(255)));
    auto outer = Container(1, 5, 5, 110, 50);
    // Half opacity is given as 128.5 / 255, which scales back by 255 to 128 plus half a step.
    auto middle = Container(128.5 / 255, 10, 15, 95, 30);
    auto inner = Container(128.5 / 255, 10, 15, 80, 15);
    // Each bar is 200 wide, wider than any container, so every bar is cut to its own container's
    // width.
    const auto bar = [](int32_t top) {
        return new ClsRectDraw(ClsAnimatedValue(0), top, ClsAnimatedValue(200), top + 10, Rgb(255, 255, 255),
                               ClsAnimatedValue(255));
    };
    outer->AddDraw(bar(0));
    middle->AddDraw(bar(0));
    inner->AddDraw(bar(0));
    middle->AddDraw(inner.release());
    outer->AddDraw(middle.release());
    list->AddDraw(outer.release());
    RenderWhole(*list, surface);
    EXPECT_TRUE(MatchesGolden(surface, "graphics/draw-nested-opacity"));
}

// Containers cut their items to their own rectangle, one hangs past the
// surface's corner, and a second render clipped to a band repaints only it.
TEST(DrawGoldenTest, Clipping)
{
    ClsSurface surface;
    ASSERT_TRUE(surface.Create(sceneWidth, sceneHeight));
    // Builds the same scene in a given colour. The box's rounded rectangle starts at (-20, -20),
    // so the box cuts off its rounded corner. The corner container runs past the surface's
    // bottom-right, and the nested container's rectangle spills past its 20 × 20 on every side.
    const auto build = [](const ClsColour& colour) {
        auto list = Container(1, 0, 0, sceneWidth, sceneHeight);
        list->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(sceneWidth), sceneHeight,
                                      Rgb(24, 28, 36), ClsAnimatedValue(255)));
        auto box = Container(1, 10, 10, 40, 30);
        box->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(-20), ClsAnimatedValue(-20), ClsAnimatedValue(30),
                                            ClsAnimatedValue(20), colour, ClsAnimatedValue(255), 12));
        auto corner = Container(1, 90, 40, 50, 50);
        corner->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(50),
                                               ClsAnimatedValue(50), colour, ClsAnimatedValue(255), 16));
        auto nested = Container(1, 30, 20, 20, 20);
        nested->AddDraw(new ClsRectDraw(ClsAnimatedValue(-5), -5, ClsAnimatedValue(40), 40, Rgb(240, 200, 60),
                                        ClsAnimatedValue(255)));
        box->AddDraw(nested.release());
        list->AddDraw(box.release());
        list->AddDraw(corner.release());
        return list;
    };
    // The blue build is rendered whole. The pink build is rendered only in the band from row 20 to
    // row 45, so outside that band the surface must keep its blue.
    RenderWhole(*build(Rgb(77, 166, 255)), surface);
    RenderClipped(*build(Rgb(230, 90, 160)), surface, ClsRect{0, 20, sceneWidth, 45});
    EXPECT_TRUE(MatchesGolden(surface, "graphics/draw-clipping"));
}

} // namespace
