/*
 * Checks ResampleImage, which scales a four-byte-per-pixel buffer to another size, and
 * ClsSurface::ScaleFrom, which fills a surface from another at a given logical size and scale.
 * Image gives bytes that differ from their neighbours, so a misplaced copy shows. The cases table
 * sets one colour byte per pixel, leaves the rest 0 and reads back only that byte. Sizes of zero
 * or below are refused without writing.
 */
#include "shell/ResampleImage.h"

#include "SurfaceTestSupport.h"

#include <vector>

namespace
{
std::vector<uint8_t> Image(int32_t width, int32_t height)
{
    // Byte at is at*37+11 kept to 8 bits (11, 48, 85, 122, ... wrapping past 255), so neighbouring
    // bytes always differ by 37 mod 256.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t at = 0; at < pixels.size(); ++at)
        pixels[at] = uint8_t(at * 37 + 11);
    return pixels;
}
} // namespace

TEST(ResampleImageTest, SameSizeKeepsColoursAndZeroesTheFourthByte)
{
    const std::vector<uint8_t> source = Image(7, 5);
    // Filled with 99 so an untouched byte would show; each pixel's fourth byte must come out 0 and
    // the others equal to the source.
    std::vector<uint8_t> destination(source.size(), 99);
    ASSERT_TRUE(ResampleImage(source.data(), 7, 5, destination.data(), 7, 5));
    for (size_t at = 0; at < source.size(); ++at)
        ASSERT_EQ(destination[at], at % 4 == 3 ? 0 : source[at]) << at;
}

// Shrinking averages the area under each destination pixel, weighted by how
// much of each source pixel it covers (the last source pixel counts 255/256);
// growing both ways is bilinear.
TEST(ResampleImageTest, AveragesWhenShrinkingAndInterpolatesWhenGrowing)
{
    struct Case
    {
        int32_t sw, sh;
        std::vector<uint8_t> reds;
        int32_t dw, dh;
        std::vector<uint8_t> expected;
    };
    // For 3x1 to 2x1, each destination pixel spans 1.5 source pixels: the first takes 30 whole and
    // half of 60, (30 + 30) / 1.5 = 40. For 4x1 to 2x1, the first averages 10 and 20 to 15.
    const Case cases[] = {
        {2, 2, {0, 100, 200, 40}, 1, 1, {84}},
        {3, 1, {30, 60, 90}, 2, 1, {40, 79}},
        {4, 1, {10, 20, 30, 40}, 2, 1, {15, 34}},
        {2, 2, {0, 255, 0, 255}, 4, 4, {0, 127, 254, 254, 0, 127, 254, 254, 0, 127, 254, 254, 0, 127, 254, 254}},
        {1, 1, {90}, 3, 2, {90, 90, 90, 90, 90, 90}},
        {1, 2, {0, 200}, 3, 2, {0, 0, 0, 200, 200, 200}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> source(size_t(c.sw) * size_t(c.sh) * 4, 0);
        for (size_t k = 0; k < c.reds.size(); ++k)
            source[k * 4] = c.reds[k];
        // Starts at 1 so a pixel left unwritten does not pass as 0.
        std::vector<uint8_t> destination(size_t(c.dw) * size_t(c.dh) * 4, 1);
        ASSERT_TRUE(ResampleImage(source.data(), c.sw, c.sh, destination.data(), c.dw, c.dh));
        std::vector<uint8_t> reds;
        for (size_t at = 0; at < destination.size(); at += 4)
            reds.push_back(destination[at]);
        EXPECT_EQ(reds, c.expected) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}

TEST(ResampleImageTest, RefusesEmptySizes)
{
    uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_FALSE(ResampleImage(pixel, 0, 1, pixel, 1, 1));
    EXPECT_FALSE(ResampleImage(pixel, 1, 1, pixel, 1, -1));
    // The fourth byte still 4 shows that neither refused call wrote anything.
    EXPECT_EQ(pixel[3], 4);
}

TEST(SurfaceScaleFromTest, ResamplesTheWholeSourceAndMakesItOpaque)
{
    ClsSurface source = Painted(4, 2, 1, {40, 80, 120, 0});
    SetPixel(source, 0, 0, {240, 80, 120, 0});
    ClsSurface picture;
    // Logical 1x1 at scale 2 is 2x2 device pixels; Bounds is in logical units.
    ASSERT_TRUE(picture.ScaleFrom(source, 1, 1, 2));
    EXPECT_EQ(picture.Bounds(), (ClsRect{0, 0, 1, 1}));
    EXPECT_EQ(picture.scale, 2);
    // Two device columns over four source ones: the first averages 240 and 40.
    EXPECT_EQ(PixelAt(picture, 0, 0), (Rgba{140, 80, 120, 255}));
    // Source alpha 0 still comes out as 255.
    EXPECT_EQ(PixelAt(picture, 1, 1), (Rgba{40, 80, 120, 255}));
}

TEST(SurfaceScaleFromTest, EmptySourceOrSizeLeavesTheSurfaceAsItWas)
{
    ClsSurface empty;
    ClsSurface source = Painted(2, 2, 1, {1, 1, 1, 1});
    ClsSurface picture = Painted(3, 3, 1, {5, 5, 5, 5});
    uint8_t* pixels = picture.pixels;
    // Empty source, zero width and zero scale are each refused, and the pixel buffer pointer and
    // contents stay as they were.
    EXPECT_FALSE(picture.ScaleFrom(empty, 2, 2, 1));
    EXPECT_FALSE(picture.ScaleFrom(source, 0, 2, 1));
    EXPECT_FALSE(picture.ScaleFrom(source, 2, 2, 0));
    EXPECT_EQ(picture.pixels, pixels);
    EXPECT_EQ(PixelAt(picture, 2, 2), (Rgba{5, 5, 5, 5}));
}
