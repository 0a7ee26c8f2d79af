#include "graphics/ResampleImage.h"

#include "SurfaceTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
std::vector<uint8_t> Image(int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t at = 0; at < pixels.size(); ++at)
        pixels[at] = uint8_t(at * 37 + 11);
    return pixels;
}
} // namespace

TEST(ResampleImageTest, SameSizeKeepsColoursAndZeroesTheFourthByte)
{
    const std::vector<uint8_t> source = Image(7, 5);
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
    const Case cases[] = {
        {2, 2, {0, 100, 200, 40}, 1, 1, {84}},
        {3, 1, {30, 60, 90}, 2, 1, {40, 79}},
        {4, 1, {10, 20, 30, 40}, 2, 1, {15, 34}},
        {2,
         2,
         {0, 255, 0, 255},
         4,
         4,
         {0, 127, 254, 254, 0, 127, 254, 254, 0, 127, 254, 254, 0, 127, 254, 254}},
        {1, 1, {90}, 3, 2, {90, 90, 90, 90, 90, 90}},
        {1, 2, {0, 200}, 3, 2, {0, 0, 0, 200, 200, 200}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> source(size_t(c.sw) * size_t(c.sh) * 4, 0);
        for (size_t k = 0; k < c.reds.size(); ++k)
            source[k * 4] = c.reds[k];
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
    EXPECT_EQ(pixel[3], 4);
}

// A source one pixel across (or down) grows from that pixel alone: black
// pixels lie right before and after it in memory, so any weight given to a
// neighbour outside the picture darkens the white result.
TEST(ResampleImageTest, GrowingFromOnePixelAcrossReadsNothingOutsideTheSource)
{
    const int32_t cases[][4] = {{1, 1, 3, 2}, {1, 2, 3, 5}, {2, 1, 4, 3}, {1, 3, 2, 7}};
    constexpr size_t guard = 8 * 4;
    for (const auto& c : cases)
    {
        const size_t size = size_t(c[0]) * size_t(c[1]) * 4;
        std::vector<uint8_t> memory(guard + size + guard, 0);
        std::fill(memory.begin() + guard, memory.begin() + guard + size, 255);
        std::vector<uint8_t> destination(size_t(c[2]) * size_t(c[3]) * 4, 1);
        ASSERT_TRUE(ResampleImage(memory.data() + guard, c[0], c[1], destination.data(), c[2], c[3]));
        for (size_t at = 0; at < destination.size(); ++at)
            ASSERT_EQ(destination[at], at % 4 == 3 ? 0 : 255)
                << c[0] << "x" << c[1] << " -> " << c[2] << "x" << c[3] << " at byte " << at;
    }
}

TEST(SurfaceScaleFromTest, ResamplesTheWholeSourceAndMakesItOpaque)
{
    ClsSurface source = Painted(4, 2, 1, {40, 80, 120, 0});
    SetPixel(source, 0, 0, {240, 80, 120, 0});
    ClsSurface picture;
    ASSERT_TRUE(picture.ScaleFrom(source, 1, 1, 2));
    EXPECT_EQ(picture.Bounds(), (ClsRect{0, 0, 1, 1}));
    EXPECT_EQ(picture.scale, 2);
    // Two device columns over four source ones: the first averages 240 and 40.
    EXPECT_EQ(PixelAt(picture, 0, 0), (Rgba{140, 80, 120, 255}));
    EXPECT_EQ(PixelAt(picture, 1, 1), (Rgba{40, 80, 120, 255}));
}

TEST(SurfaceScaleFromTest, EmptySourceOrSizeLeavesTheSurfaceAsItWas)
{
    ClsSurface empty;
    ClsSurface source = Painted(2, 2, 1, {1, 1, 1, 1});
    ClsSurface picture = Painted(3, 3, 1, {5, 5, 5, 5});
    uint8_t* pixels = picture.pixels;
    EXPECT_FALSE(picture.ScaleFrom(empty, 2, 2, 1));
    EXPECT_FALSE(picture.ScaleFrom(source, 0, 2, 1));
    EXPECT_FALSE(picture.ScaleFrom(source, 2, 2, 0));
    EXPECT_EQ(picture.pixels, pixels);
    EXPECT_EQ(PixelAt(picture, 2, 2), (Rgba{5, 5, 5, 5}));
}

namespace
{
// The area average written straight from its definition: each source pixel
// under a destination pixel weighs (row share * column share) >> shift, the
// shift keeping the sums of large reductions small.
std::vector<uint8_t> AreaAverageByDefinition(const std::vector<uint8_t>& source, int64_t sw, int64_t sh,
                                             int64_t dw, int64_t dh)
{
    const float d = (float(sw) / float(dw) + 1) * (float(sh) / float(dh) + 1) * 16777216.0f / 4294967040.0f;
    const int shift = d <= 1 ? 0 : std::min(15, int(std::ceil(std::log(d) / std::log(2.0f))));
    auto shares = [](int64_t index, int64_t size, int64_t destinationSize)
    {
        const int64_t from = index * size * 256 / destinationSize;
        const int64_t to = std::min(
            size < destinationSize ? from + 256 : (index + 1) * size * 256 / destinationSize, size * 256 - 1);
        std::vector<std::pair<int64_t, uint64_t>> list;
        for (int64_t p = from >> 8; p <= to >> 8; ++p)
        {
            const bool first = p == from >> 8, last = p == to >> 8;
            list.push_back({p, first && last ? 256 : first ? 256 - (from & 255) : last ? (to & 255) : 256});
        }
        return list;
    };
    std::vector<uint8_t> out(size_t(dw * dh * 4), 0);
    for (int64_t i = 0; i < dh; ++i)
        for (int64_t j = 0; j < dw; ++j)
        {
            uint64_t sum[3] = {0, 0, 0}, weights = 0;
            for (const auto& [y, rowShare] : shares(i, sh, dh))
                for (const auto& [x, columnShare] : shares(j, sw, dw))
                {
                    const uint64_t w = (rowShare * columnShare) >> shift;
                    weights += w;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * source[size_t((y * sw + x) * 4 + c)];
                }
            for (int c = 0; c < 3; ++c)
                out[size_t((i * dw + j) * 4 + c)] = uint8_t(sum[c] / weights);
        }
    return out;
}
} // namespace

// Small and large reductions, and those that grow one way only, all give the
// bytes of the definition.
TEST(ResampleImageTest, AreaAverageMatchesItsDefinition)
{
    const int32_t cases[][4] = {{37, 23, 10, 7}, {100, 60, 3, 2}, {300, 5, 7, 5},
                                {5, 40, 9, 3},   {64, 64, 2, 2},  {1000, 3, 1, 1}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> source = Image(c[0], c[1]);
        std::vector<uint8_t> destination(size_t(c[2]) * size_t(c[3]) * 4, 1);
        ASSERT_TRUE(ResampleImage(source.data(), c[0], c[1], destination.data(), c[2], c[3]));
        EXPECT_EQ(destination, AreaAverageByDefinition(source, c[0], c[1], c[2], c[3]))
            << c[0] << "x" << c[1] << " -> " << c[2] << "x" << c[3];
    }
}

// A source whose rows are longer than its pixels (a wider stride) is read row
// by row, not as if it were packed.
TEST(SurfaceScaleFromTest, ReadsSourcesWithAWiderStride)
{
    ClsSurface source;
    ASSERT_TRUE(source.Create(2, 3, 1, 64));
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 2; ++x)
            SetPixel(source, x, y, {uint8_t(10 * y + x), 7, 9, 0});
    ClsSurface copy;
    ASSERT_TRUE(copy.ScaleFrom(source, 2, 3, 1));
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 2; ++x)
            EXPECT_EQ(PixelAt(copy, x, y), (Rgba{uint8_t(10 * y + x), 7, 9, 255})) << x << "," << y;
}
