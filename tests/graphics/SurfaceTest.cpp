/*
 * Tests ClsSurface's storage and plain drawing: Create's sizes and refusals, Wrap over memory it
 * does not own, moves, FillRect's blend and clipping, one-pixel lines and child surfaces. Logical
 * pixels times scale give device pixels of four bytes each, and the checks read device pixels
 * through PixelAt.
 */
#include "SurfaceTestSupport.h"

#include <algorithm>
#include <vector>

TEST(SurfaceTest, CreateAllocatesZeroedRowsAndTheRectangle)
{
    ClsSurface surface;
    // At scale 2 a row holds 3 * 2 device pixels of 4 bytes, stride 24, over 2 * 2 device rows,
    // size 96.
    ASSERT_TRUE(surface.Create(3, 2, 2));
    EXPECT_EQ(surface.Bounds(), (ClsRect{0, 0, 3, 2}));
    EXPECT_EQ(surface.stride, 3 * 2 * 4);
    EXPECT_EQ(surface.size, 3 * 2 * 4 * 2 * 2);
    EXPECT_TRUE(surface.owned);
    for (int64_t at = 0; at < surface.size; ++at)
        ASSERT_EQ(surface.pixels[at], 0);

    // An explicit stride replaces the packed one: 64 bytes times 2 rows gives 128.
    ASSERT_TRUE(surface.Create(2, 2, 1, 64));
    EXPECT_EQ(surface.stride, 64);
    EXPECT_EQ(surface.size, 128);
}

// Sizes from a picture header must not wrap around in 32 bits into a short
// allocation: 32768 x 32768 x 4 is exactly 2^32 bytes.
TEST(SurfaceTest, CreateRefusesWhatCannotBeAllocatedSafely)
{
    struct Case
    {
        int32_t width, height, scale;
        uint64_t stride;
    };
    // 16384 x 16384 at scale 2 is also 2^32 bytes; zero, negative and zero-scale sizes are empty;
    // a stride of 39 is shorter than the 40 bytes a ten-pixel row needs, and 42 is refused as
    // well.
    const Case cases[] = {
        {32768, 32768, 1, 0}, {16384, 16384, 2, 0}, {40000, 1, 1, 0}, {1, 40000, 1, 0}, {16384, 16385, 1, 0},
        {0, 10, 1, 0},        {10, -1, 1, 0},       {10, 10, 0, 0},   {10, 10, 1, 39},  {10, 10, 1, 42},
    };
    for (const Case& c : cases)
    {
        ClsSurface surface;
        // Starting from a valid surface shows that a refused Create also drops what was there.
        ASSERT_TRUE(surface.Create(4, 4, 1));
        EXPECT_FALSE(surface.Create(c.width, c.height, c.scale, c.stride)) << c.width << "x" << c.height;
        EXPECT_EQ(surface.pixels, nullptr);
        EXPECT_EQ(surface.Bounds(), ClsRect{});
        EXPECT_FALSE(surface.owned);
    }
}

TEST(SurfaceTest, WrapDescribesForeignMemoryAndDestroyLeavesItAlone)
{
    std::vector<uint8_t> memory(4 * 4 * 4, 7);
    ClsSurface surface;
    // Two by two logical pixels at scale 2 with a 16-byte stride span four rows, 64 bytes in all.
    surface.Wrap(memory.data(), 0, 0, 2, 2, 2, 16);
    EXPECT_FALSE(surface.owned);
    EXPECT_EQ(surface.size, 64);
    surface.FillRect(0, 0, 2, 2, 1, 2, 3, 255);
    surface.Destroy();
    EXPECT_EQ(surface.pixels, nullptr);
    EXPECT_EQ(surface.scale, 1);
    // Bytes 60 to 63 are the last device pixel; the fill stays after Destroy because the surface
    // never owned the memory.
    EXPECT_EQ(memory[60], 1);
    EXPECT_EQ(memory[63], 255);
}

TEST(SurfaceTest, MovingHandsOverOwnership)
{
    ClsSurface first;
    ASSERT_TRUE(first.Create(2, 2));
    uint8_t* pixels = first.pixels;
    ClsSurface second(std::move(first));
    EXPECT_EQ(second.pixels, pixels);
    EXPECT_TRUE(second.owned);
    EXPECT_EQ(first.pixels, nullptr);
    EXPECT_FALSE(first.owned);
}

// Colour c over d at opacity a gives (c * (a + 1) + d * (256 - a)) >> 8, with
// the alpha byte 255 wherever something was drawn.
TEST(SurfaceTest, FillRectFollowsTheBlendRule)
{
    struct Case
    {
        uint8_t colour, under;
        int32_t alpha;
        Rgba expected;
    };
    // Worked case: 255 over 0 at 128 gives (255 * 129) >> 8 = 128. Opacity 300 acts as 255; 0 and
    // -4 draw nothing, keeping the alpha 9.
    const Case cases[] = {
        {255, 0, 128, {128, 128, 128, 255}}, {255, 0, 255, {255, 255, 255, 255}},
        {0, 255, 1, {254, 254, 254, 255}},   {255, 0, 1, {1, 1, 1, 255}},
        {255, 0, 254, {254, 254, 254, 255}}, {200, 100, 300, {200, 200, 200, 255}},
        {200, 100, 0, {100, 100, 100, 9}},   {200, 100, -4, {100, 100, 100, 9}},
    };
    for (const Case& c : cases)
    {
        ClsSurface surface = Painted(2, 2, 1, {c.under, c.under, c.under, 9});
        surface.FillRect(0, 0, 2, 2, c.colour, c.colour, c.colour, c.alpha);
        EXPECT_EQ(PixelAt(surface, 1, 1), c.expected)
            << int(c.colour) << " over " << int(c.under) << " at " << c.alpha;
    }
}

TEST(SurfaceTest, FillRectClipsToTheDrawableRectangleInDevicePixels)
{
    ClsSurface surface = Painted(6, 6, 2, {0, 0, 0, 0});
    surface.left = 1;
    surface.top = 2;
    surface.right = 5;
    surface.bottom = 4;
    // Logical 1..5 by 2..4 at scale 2 is device 2..10 by 4..8, which the far larger fill is cut
    // down to.
    surface.FillRect(-10, -10, 100, 100, 10, 20, 30, 255);
    for (int64_t y = 0; y < 12; ++y)
        for (int64_t x = 0; x < 12; ++x)
        {
            const bool inside = x >= 2 && x < 10 && y >= 4 && y < 8;
            const Rgba expected = inside ? Rgba{10, 20, 30, 255} : Rgba{0, 0, 0, 0};
            EXPECT_EQ(PixelAt(surface, x, y), expected) << x << "," << y;
        }
}

// A one-pixel line at scale 2 covers a band two device pixels thick.
TEST(SurfaceTest, LinesAtScaleTwoCoverTwoDeviceRowsOrColumns)
{
    struct Case
    {
        bool horizontal;
        int32_t at, from, to;
    };
    // Lines from -5 to 50 or 3 to 9 run off the surface and are cut at its edges; the end is
    // exclusive, so 1 to 3 covers device 2 to 5.
    const Case cases[] = {{true, 1, 1, 3}, {true, 3, -5, 50}, {false, 2, 0, 2}, {false, 0, 3, 9}};
    for (const Case& c : cases)
    {
        ClsSurface surface = Painted(4, 4, 2, {0, 0, 0, 0});
        if (c.horizontal)
            surface.DrawHLine(c.at, c.from, c.to, 255, 0, 0, 255);
        else
            surface.DrawVLine(c.at, c.from, c.to, 255, 0, 0, 255);
        for (int64_t y = 0; y < 8; ++y)
            for (int64_t x = 0; x < 8; ++x)
            {
                const int64_t across = c.horizontal ? y : x;
                const int64_t along = c.horizontal ? x : y;
                const bool drawn =
                    across / 2 == c.at && along >= 2 * std::max(c.from, 0) && along < 2 * std::min(c.to, 4);
                EXPECT_EQ(PixelAt(surface, x, y)[0], drawn ? 255 : 0) << x << "," << y;
            }
    }
}

TEST(SurfaceTest, ChildSurfaceDrawsAtItsOriginWithinItsRectangle)
{
    ClsSurface parent = Painted(8, 8, 2, {0, 0, 0, 0});
    // Origin (3, 2) at scale 2 puts the child at device (6, 4), its 2 x 1 rectangle covering 6..10
    // by 4..6; the fill from -1 is clipped to that.
    ClsSurface child = parent.Child(3, 2, {0, 0, 2, 1});
    EXPECT_FALSE(child.owned);
    child.FillRect(-1, -1, 10, 10, 9, 9, 9, 255);
    for (int64_t y = 0; y < 16; ++y)
        for (int64_t x = 0; x < 16; ++x)
        {
            const bool inside = x >= 6 && x < 10 && y >= 4 && y < 6;
            EXPECT_EQ(PixelAt(parent, x, y)[0], inside ? 9 : 0) << x << "," << y;
        }
}
