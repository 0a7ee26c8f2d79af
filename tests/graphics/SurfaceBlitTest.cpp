/*
 * Tests ClsSurface::Blit, which draws a source onto a target at a logical position with an opacity
 * and an opaque flag. Numbered sources hold each device pixel's own coordinates in red and green,
 * so every check can recompute which source pixel belongs where, and targets start in the
 * untouched colour so a stray write shows.
 */
#include "SurfaceTestSupport.h"

namespace
{
// A source whose every pixel tells where it came from.
ClsSurface Numbered(int32_t width, int32_t height, int32_t scale, uint8_t alpha)
{
    ClsSurface source = Painted(width, height, scale, {0, 0, 0, 0});
    // Loops over device pixels, so at scale 2 every device pixel gets its own coordinates; sources
    // stay small enough that the uint8_t casts do not wrap.
    for (int64_t y = 0; y < int64_t(height) * scale; ++y)
        for (int64_t x = 0; x < int64_t(width) * scale; ++x)
            SetPixel(source, x, y, {uint8_t(x), uint8_t(y), 77, alpha});
    return source;
}

// A colour no test draws, so a changed pixel cannot pass as untouched.
const Rgba untouched = {1, 2, 3, 4};
} // namespace

TEST(SurfaceBlitTest, OpaqueBlitCopiesSourceBytesExactly)
{
    ClsSurface source = Numbered(3, 2, 1, 17);
    ClsSurface target = Painted(5, 5, 1, untouched);
    // The opaque path copies bytes as they are: the source alpha 17 survives instead of becoming
    // 255.
    target.Blit(source, 1, 2, 255, true);
    for (int64_t y = 0; y < 2; ++y)
        for (int64_t x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(target, x + 1, y + 2), (Rgba{uint8_t(x), uint8_t(y), 77, 17}));
    EXPECT_EQ(PixelAt(target, 0, 2), untouched);
    EXPECT_EQ(PixelAt(target, 4, 2), untouched);
}

// Wherever the source sticks out of the destination rectangle, the part
// inside starts at the source pixel that belongs there; the copying and the
// blending paths agree.
TEST(SurfaceBlitTest, ClipsOnEverySide)
{
    const ClsRect rectangle{1, 1, 5, 4};
    // Positions stick out on every side and corner; {6, 1} and {-4, 1} miss the rectangle
    // altogether, so nothing may change.
    const int32_t places[][2] = {{-2, 0}, {3, 2}, {2, -1}, {1, 3}, {-3, -2}, {4, 3}, {1, 1}, {6, 1}, {-4, 1}};
    ClsSurface source = Numbered(4, 3, 1, 255);
    for (const bool opaque : {true, false})
        for (const auto& place : places)
        {
            ClsSurface target = Painted(6, 5, 1, untouched);
            // Narrowing the drawable rectangle to 1..5 by 1..4 leaves a frame of pixels the blit
            // must not touch even where the source covers them.
            target.left = rectangle.left;
            target.top = rectangle.top;
            target.right = rectangle.right;
            target.bottom = rectangle.bottom;
            target.Blit(source, place[0], place[1], 255, opaque);
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t x = 0; x < 6; ++x)
                {
                    // sx and sy name the source pixel that should land on (x, y); placed at (-2,
                    // 0), target x 1 takes source column 3.
                    const int32_t sx = x - place[0], sy = y - place[1];
                    const bool inside = x >= rectangle.left && x < rectangle.right && y >= rectangle.top &&
                                        y < rectangle.bottom && sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                    const Rgba expected = inside ? Rgba{uint8_t(sx), uint8_t(sy), 77, 255} : untouched;
                    EXPECT_EQ(PixelAt(target, x, y), expected)
                        << (opaque ? "opaque" : "blended") << " at " << place[0] << "," << place[1]
                        << " pixel " << x << "," << y;
                }
        }
}

// Each pixel blends at its own alpha times the caller's: a' = (sa * (alpha +
// 1)) >> 8, then the standard blend, alpha byte 255.
TEST(SurfaceBlitTest, BlendsAtSourceAlphaTimesOpacity)
{
    struct Case
    {
        uint8_t sourceAlpha;
        int32_t alpha;
        bool opaque;
        Rgba expected;
    };
    // Worked case: a' = (128 * 256) >> 8 = 128, red (200 * 129 + 10 * 128) >> 8 = 105. Opacity 0
    // leaves the pixel alone, alpha 4 included, while a transparent source at full opacity still
    // sets alpha 255; the opaque path copies even a half-transparent source.
    const Case cases[] = {
        {128, 255, false, {105, 55, 5, 255}}, {128, 127, false, {58, 32, 7, 255}},
        {0, 255, false, {10, 10, 10, 255}},   {255, 255, true, {200, 100, 0, 255}},
        {128, 255, true, {200, 100, 0, 128}}, {255, 0, false, {10, 10, 10, 4}},
    };
    for (const Case& c : cases)
    {
        ClsSurface source = Painted(1, 1, 1, {200, 100, 0, c.sourceAlpha});
        ClsSurface target = Painted(1, 1, 1, {10, 10, 10, 4});
        target.Blit(source, 0, 0, c.alpha, c.opaque);
        EXPECT_EQ(PixelAt(target, 0, 0), c.expected) << int(c.sourceAlpha) << " at " << c.alpha;
    }
}

// Between scales each destination device pixel takes the nearest source one.
TEST(SurfaceBlitTest, ScalesNearestNeighbourBetweenScales)
{
    struct Case
    {
        int32_t sourceScale, targetScale;
    };
    for (const Case c : {Case{1, 2}, Case{2, 1}, Case{2, 2}})
    {
        ClsSurface source = Numbered(3, 3, c.sourceScale, 255);
        ClsSurface target = Painted(4, 4, c.targetScale, untouched);
        target.Blit(source, 1, 1, 255, false);
        for (int64_t y = 0; y < 4 * c.targetScale; ++y)
            for (int64_t x = 0; x < 4 * c.targetScale; ++x)
            {
                const int64_t dx = x - c.targetScale, dy = y - c.targetScale;
                // The three-pixel source ends exactly at the target's far edge, so everything
                // right of and below the origin is covered; at 1 -> 2, dx 3 takes source column 3
                // * 1 / 2 = 1.
                const bool inside = dx >= 0 && dy >= 0;
                const Rgba expected = inside ? Rgba{uint8_t(dx * c.sourceScale / c.targetScale),
                                                    uint8_t(dy * c.sourceScale / c.targetScale), 77, 255}
                                             : untouched;
                EXPECT_EQ(PixelAt(target, x, y), expected)
                    << c.sourceScale << "->" << c.targetScale << " at " << x << "," << y;
            }
    }
}

// Long rows blend many pixels at once; every one must still follow the rule.
TEST(SurfaceBlitTest, LongRowsFollowTheRuleForEveryAlpha)
{
    // 61 pixels placed at x = 2 cover target columns 2 to 62, leaving 0, 1 and 63 to show nothing
    // spills past either end.
    ClsSurface source = Painted(61, 5, 1, {0, 0, 0, 0});
    ClsSurface target = Painted(64, 5, 1, {0, 0, 0, 0});
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x = 0; x < 64; ++x)
        {
            const uint8_t v = uint8_t(x * 53 + y * 101);
            // The alpha changes along each row, so neighbouring pixels blend at different weights.
            if (x < 61)
                SetPixel(source, x, y,
                         {v, uint8_t(255 - v), uint8_t(v * 3), uint8_t((x * 5 + y * 61) % 256)});
            // The target alpha 3 shows whether blended pixels get alpha 255.
            SetPixel(target, x, y, {uint8_t(v * 7), uint8_t(v + 90), 255, 3});
        }
    for (const int32_t alpha : {255, 200, 1})
    {
        ClsSurface result = Painted(64, 5, 1, {0, 0, 0, 0});
        // Each opacity starts from a copy, so target stays the reference for the expected bytes.
        std::memcpy(result.pixels, target.pixels, size_t(target.size));
        result.Blit(source, 2, 0, alpha, false);
        for (int64_t y = 0; y < 5; ++y)
            for (int64_t x = 0; x < 64; ++x)
            {
                Rgba expected = PixelAt(target, x, y);
                if (x >= 2 && x < 63)
                {
                    const Rgba s = PixelAt(source, x - 2, y);
                    const uint32_t a = (uint32_t(s[3]) * uint32_t(alpha + 1)) >> 8;
                    for (int c = 0; c < 3; ++c)
                        expected[c] = BlendByte(s[c], expected[c], a);
                    expected[3] = 255;
                }
                ASSERT_EQ(PixelAt(result, x, y), expected) << "opacity " << alpha << " at " << x << "," << y;
            }
    }
}
