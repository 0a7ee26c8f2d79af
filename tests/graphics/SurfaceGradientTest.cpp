#include "SurfaceTestSupport.h"

#include <algorithm>
#include <vector>

namespace
{
std::vector<uint8_t> Bytes(const ClsSurface& surface)
{
    return std::vector<uint8_t>(surface.pixels, surface.pixels + surface.size);
}
} // namespace

// A ramp from 0 to 255 over 256 rows puts row 128 at 127.5: the dither makes
// about half its pixels 128 and the rest 127, the same way on every call.
TEST(SurfaceGradientTest, DitherSplitsAHalfwayRowAndRepeatsExactly)
{
    ClsSurface surface = Painted(400, 256, 1, {0, 0, 0, 0});
    surface.FillGradient(0, 0, -1, 256, 0, 0, 0, 255, 255, 255, 255);
    int high = 0;
    for (int64_t x = 0; x < 400; ++x)
    {
        const Rgba pixel = PixelAt(surface, x, 128);
        ASSERT_TRUE(pixel[0] == 127 || pixel[0] == 128) << x;
        ASSERT_EQ(pixel[3], 255);
        high += pixel[0] == 128;
    }
    EXPECT_GT(high, 400 * 35 / 100);
    EXPECT_LT(high, 400 * 65 / 100);
    for (int64_t y = 0; y < 256; ++y)
        for (int c = 0; c < 3; ++c)
        {
            uint8_t least = 255, most = 0;
            for (int64_t x = 0; x < 400; ++x)
            {
                least = std::min(least, PixelAt(surface, x, y)[c]);
                most = std::max(most, PixelAt(surface, x, y)[c]);
            }
            ASSERT_LE(most - least, 1) << "row " << y;
        }
    const std::vector<uint8_t> first = Bytes(surface);
    surface.FillGradient(0, 0, -1, 256, 0, 0, 0, 255, 255, 255, 255);
    EXPECT_EQ(Bytes(surface), first);
}

// A channel at 255 must stay there when the dither moves the others up: it
// used to wrap to 0 and speckle a white-to-cyan background while it faded.
// (The float ramp may put a steady 255 a hair below, so one level less is
// within the rule.)
TEST(SurfaceGradientTest, DitherNeverWrapsAFullChannel)
{
    for (const int32_t alpha : {255, 200, 1})
    {
        ClsSurface surface = Painted(64, 100, 2, {0, 0, 0, 255});
        surface.FillGradient(0, 0, 64, 100, 255, 255, 255, 0, 255, 255, alpha);
        const uint8_t full = uint8_t((255 * (alpha + 1)) >> 8);
        for (int64_t y = 0; y < 200; ++y)
            for (int64_t x = 0; x < 128; ++x)
            {
                const Rgba pixel = PixelAt(surface, x, y);
                ASSERT_GE(pixel[1], full - 1) << "alpha " << alpha << " at " << x << "," << y;
                ASSERT_GE(pixel[2], full - 1) << "alpha " << alpha << " at " << x << "," << y;
            }
    }
}

// The ramp runs between the gradient's own edges: a clipped part of it has
// the pixels of the same rows of the whole one, and -1 stops at the edge of
// the surface it is drawn on.
TEST(SurfaceGradientTest, ClippedGradientKeepsTheWholeRampAndStopsAtTheChildEdge)
{
    ClsSurface whole = Painted(10, 40, 1, {0, 0, 0, 0});
    whole.FillGradient(0, 0, 10, 40, 10, 20, 30, 90, 200, 0, 255);
    ClsSurface clipped = Painted(10, 40, 1, {0, 0, 0, 0});
    ClsSurface child = clipped.Child(0, 0, {0, 0, 6, 40});
    child.FillGradient(0, 0, -1, 40, 10, 20, 30, 90, 200, 0, 255);
    for (int64_t x = 0; x < 10; ++x)
        EXPECT_EQ(PixelAt(clipped, x, 0)[3], x < 6 ? 255 : 0) << x;
    // Rows: the first pixels of the call take the same dither states.
    ClsSurface lower = Painted(10, 40, 1, {0, 0, 0, 0});
    lower.top = 20;
    lower.FillGradient(0, 0, 10, 40, 10, 20, 30, 90, 200, 0, 255);
    for (int64_t y = 20; y < 40; ++y)
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(PixelAt(lower, 0, y)[c] - PixelAt(whole, 0, y)[c]), 1) << y;
    EXPECT_EQ(PixelAt(lower, 0, 19)[3], 0);
}

// A repaint of part of a gradient, through a dirty rectangle or a narrowed
// child, gives exactly the pixels of the whole one: a band drawn over a
// gradient background used to re-dither it by one level at every frame.
TEST(SurfaceGradientTest, PartialRepaintGivesThePixelsOfTheWhole)
{
    for (const int32_t alpha : {255, 180})
    {
        ClsSurface whole = Painted(90, 70, 2, {30, 60, 90, 255});
        whole.FillGradient(5, 3, 85, 67, 10, 200, 30, 250, 20, 140, alpha);
        ClsSurface parts = Painted(90, 70, 2, {30, 60, 90, 255});
        for (const ClsRect& piece : {ClsRect{0, 0, 90, 20}, ClsRect{0, 20, 37, 70}, ClsRect{37, 20, 90, 70}})
        {
            ClsSurface child = parts.Child(0, 0, piece);
            child.FillGradient(5, 3, 85, 67, 10, 200, 30, 250, 20, 140, alpha);
        }
        EXPECT_EQ(Bytes(parts), Bytes(whole)) << "alpha " << alpha;
    }
}
