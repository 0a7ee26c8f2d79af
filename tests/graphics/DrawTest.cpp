/*
 * Checks the display list's rules: how requests for the next frame merge, how container bounds
 * round, how nested opacities multiply, and what a render reports as its next frame delay and
 * dirty area. Renders go through the harness's RenderWhole on small surfaces, and then read pixels
 * or the RenderReport. A delay of 0 means no frame is wanted, -1 means as soon as possible, and a
 * positive delay is in milliseconds. A ManualClock keeps animated items at known times. The last
 * tests cover video frame delays, the gradient's -1 right edge and shared pictures.
 */
#include "support/DrawingHarness.h"
#include "support/ManualClock.h"
#include "DrawTestSupport.h"
#include "graphics/PictureDraw.h"
#include "graphics/ShapeDraw.h"

#include <gtest/gtest.h>

namespace
{

struct DelayCase
{
    // Delay already gathered, delay asked for by the next item, and the expected result.
    int32_t current;
    int32_t request;
    int32_t merged;
};

TEST(DrawTest, MergedFrameDelaysTakeTheSoonerRequest)
{
    // The sooner request wins, so 20 beats 40 and -1 beats any positive delay.
    const DelayCase cases[] = {
        {0, 40, 40}, {40, 20, 20}, {40, -1, -1}, {-1, 40, -1}, {0, -1, -1}, {20, 40, 20},
        // "No request" never cancels a request already made.
        {40, 0, 40}, {-1, 0, -1}, {0, 0, 0},
    };
    for (const DelayCase& c : cases)
    {
        int32_t delay = c.current;
        MergeFrameDelay(delay, c.request);
        EXPECT_EQ(delay, c.merged) << c.current << " and " << c.request;
    }
}

TEST(DrawTest, BoundsAreRoundedHalfAwayFromZero)
{
    // The container's x, y, width and height are 1.5, -1.5, 2.49 and -0.5, and they round to 2,
    // -2, 2 and -1.
    const ClsViewDraw list(ClsAnimatedValue(1), ClsAnimatedValue(1.5), ClsAnimatedValue(-1.5),
                           ClsAnimatedValue(2.49), ClsAnimatedValue(-0.5));
    int32_t x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(list.GetBounds(x, y, width, height));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, -2);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, -1);
    // A plain ClsDraw has no bounds to report.
    EXPECT_FALSE(ClsDraw().GetBounds(x, y, width, height));
}

struct OpacityCase
{
    int32_t outer;
    int32_t inner;
    uint8_t seen;
};

// A white rectangle in two nested containers over black.
uint8_t RedThroughContainers(int32_t outer, int32_t inner)
{
    ClsSurface surface;
    EXPECT_TRUE(surface.Create(4, 4));
    // Adding 0.5 before dividing by 255 makes the opacity scale back to the given step plus half a
    // step.
    auto list = Container((outer + 0.5) / 255, 0, 0, 4, 4);
    auto nested = Container((inner + 0.5) / 255, 0, 0, 4, 4);
    nested->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(4), 4, Rgb(255, 255, 255),
                                    ClsAnimatedValue(255)));
    list->AddDraw(nested.release());
    RenderWhole(*list, surface);
    return surface.pixels[0];
}

TEST(DrawTest, NestedOpacitiesMultiply)
{
    // Opacities multiply: 128 × 128 / 255 ≈ 64.25, which gives 64. An outer opacity of 0 hides the
    // inner container entirely.
    const OpacityCase cases[] = {{255, 255, 255}, {128, 255, 128}, {255, 128, 128}, {128, 128, 64}, {0, 255, 0}};
    for (const OpacityCase& c : cases)
        EXPECT_EQ(RedThroughContainers(c.outer, c.inner), c.seen) << c.outer << " over " << c.inner;
}

TEST(DrawTest, AContainerFadedOutDrawsNothingButReportsItsAnimation)
{
    ManualClock clock;
    ClsSurface surface;
    ASSERT_TRUE(surface.Create(40, 40));
    auto list = Container(1, 0, 0, 40, 40);
    // A fully transparent container whose x moves from 5 to 15 over 100 ms.
    auto faded = std::make_unique<ClsViewDraw>(ClsAnimatedValue(0), Moving(5, 15, 100), ClsAnimatedValue(5),
                                               ClsAnimatedValue(10), ClsAnimatedValue(10));
    faded->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(10), 10, Rgb(255, 255, 255),
                                   ClsAnimatedValue(255)));
    list->AddDraw(faded.release());
    clock.Advance(50);
    const RenderReport report = RenderWhole(*list, surface);
    // Though invisible, the moving container still asks for the next frame as soon as possible,
    // and reports a dirty area that begins at (5, 5).
    EXPECT_EQ(report.nextFrameMs, -1);
    EXPECT_FALSE(report.dirty.IsEmpty());
    EXPECT_EQ(report.dirty.top, 5);
    EXPECT_EQ(report.dirty.left, 5);
    // Nothing was painted, so every byte of the surface is still 0.
    for (int64_t i = 0; i < surface.size; ++i)
        ASSERT_EQ(surface.pixels[i], 0) << "byte " << i;
}

TEST(DrawTest, AContainerOutsideTheSurfaceReportsNothingFromItsItems)
{
    ManualClock clock;
    ClsSurface surface;
    ASSERT_TRUE(surface.Create(40, 40));
    auto list = Container(1, 0, 0, 40, 40);
    // A container wholly to the right of the 40-wide surface, holding a rectangle that fades in.
    auto outside = Container(1, 60, 0, 10, 10);
    outside->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(10), 10, Rgb(255, 255, 255),
                                     Moving(0, 255, 100)));
    list->AddDraw(outside.release());
    const RenderReport report = RenderWhole(*list, surface);
    // An animation inside an off-surface container asks for no frame and dirties nothing.
    EXPECT_EQ(report.nextFrameMs, 0);
    EXPECT_TRUE(report.dirty.IsEmpty());
}

TEST(DrawTest, AnItemAskingForFramesDirtiesItsContainersVisibleArea)
{
    ManualClock clock;
    ClsSurface surface;
    ASSERT_TRUE(surface.Create(40, 40));
    auto list = Container(1, 0, 0, 40, 40);
    // Half of it hangs past the surface's right edge.
    auto view = Container(1, 30, 4, 20, 10);
    view->AddDraw(new ClsRectDraw(ClsAnimatedValue(2), 2, ClsAnimatedValue(4), 4, Rgb(255, 255, 255),
                                  Moving(0, 255, 100)));
    list->AddDraw(view.release());
    const RenderReport report = RenderWhole(*list, surface);
    EXPECT_EQ(report.nextFrameMs, -1);
    // The dirty area is the whole container in left, top, right, bottom form, cut at the surface's
    // right edge to 40, not just the 2 × 2 rectangle that animates.
    EXPECT_EQ(report.dirty, (ClsRect{30, 4, 40, 14}));
}

TEST(DrawTest, AVideoKeepsFramesComingAndAnAnimationAsksSooner)
{
    ManualClock clock;
    ClsSurface surface;
    ASSERT_TRUE(surface.Create(40, 40));
    auto frames = ClsPointer<StillFrames>::FromObject(new StillFrames);
    ASSERT_TRUE(frames->frame.Create(8, 8));
    auto list = Container(1, 0, 0, 40, 40);
    auto* video = new ClsVideoDraw;
    video->frames = frames;
    video->frameDelay = ClsVideoDraw::FrameDelayFor(30);
    list->AddDraw(video);
    // A 30 fps video asks for a frame 33 ms ahead on every render, not just the first.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(RenderWhole(*list, surface).nextFrameMs, 33);

    auto fading = Container(1, 0, 0, 40, 40);
    fading->alpha = Moving(0, 1, 100);
    list->AddDraw(fading.release());
    // A fading container added beside the video asks for -1, which wins the merge.
    EXPECT_EQ(RenderWhole(*list, surface).nextFrameMs, -1);
}

TEST(DrawTest, VideoFrameDelayFollowsTheRate)
{
    // The delay is 1000 / rate, truncated: 30 gives 33.3, which becomes 33, and 60 gives 16. Rates
    // of 0 or below fall back to 40. A rate of 2000 gives 0.5, which is raised to 1. A near-zero
    // rate stops at the largest int32_t.
    const std::pair<double, int32_t> cases[] = {{25, 40}, {30, 33}, {29.97, 33}, {60, 16}, {0, 40},
                                                {-5, 40}, {2000, 1}, {1e-12, 2147483647}};
    for (const auto& [rate, delay] : cases)
        EXPECT_EQ(ClsVideoDraw::FrameDelayFor(rate), delay) << rate;
}

TEST(DrawTest, GradientToMinusOneReachesTheRightEdgeOfAnySurface)
{
    for (const int32_t width : {7, 33})
    {
        ClsSurface surface;
        ASSERT_TRUE(surface.Create(width, 4));
        ClsGradientFillDraw gradient;
        gradient.left = 2;
        gradient.right = -1;
        gradient.bottom = 4;
        gradient.fromColour = Rgb(200, 200, 200);
        gradient.toColour = Rgb(200, 200, 200);
        int32_t delay = 0;
        // Paints straight to the surface at full opacity, passing in a frame delay of 0.
        gradient.Paint(surface, 255, delay);
        // Column 1 is left of the gradient and stays transparent, while columns 2 to width - 1 are
        // filled down to the bottom row.
        EXPECT_EQ(surface.DevicePixel(1, 0)[3], 0);
        EXPECT_EQ(surface.DevicePixel(2, 0)[3], 255);
        EXPECT_EQ(surface.DevicePixel(width - 1, 3)[3], 255);
        // A still gradient leaves the frame delay at no request.
        EXPECT_EQ(delay, 0);
    }
}

TEST(DrawTest, PicturesAreSharedNotCopied)
{
    ClsSurface loaded;
    ASSERT_TRUE(loaded.Create(1920, 1080));
    // The picture's pixel address, kept to check that later items point at the same pixels and
    // hold no copy.
    const uint8_t* pixels = loaded.pixels;
    const auto picture = ClsPointer<const ClsSurface>::FromObject(new ClsSurface(std::move(loaded)));
    {
        // Two rebuilds of the same view.
        ClsSurfaceDraw first(picture, 0, 0, true);
        ClsSurfaceDraw second(picture, 0, 0, true);
        EXPECT_EQ(first.picture.GetConst()->pixels, pixels);
        EXPECT_EQ(second.picture.GetConst()->pixels, pixels);
        // One reference is held by the outer pointer and one by each item.
        EXPECT_EQ(picture.References(), 3);
    }
    // Destroying both items releases their references.
    EXPECT_EQ(picture.References(), 1);
}

} // namespace
