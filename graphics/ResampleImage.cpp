#include "graphics/ResampleImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// The source pixels under one destination column (or row), in 8.8 fixed
// point: `count` pixels from `first`, the first and the last covered only in
// part.
struct Span
{
    int32_t first;
    int32_t count;
    uint32_t firstShare;
    uint32_t lastShare;

    uint32_t Share(int32_t k) const
    {
        if (count == 1) return 256;
        return k == 0 ? firstShare : k == count - 1 ? lastShare : 256;
    }
};

Span AreaSpan(int64_t index, int32_t sourceSize, int32_t destinationSize)
{
    const int64_t end = int64_t(sourceSize) * 256 - 1;
    const int64_t from = index * sourceSize * 256 / destinationSize;
    const int64_t to = sourceSize < destinationSize
                           ? std::min(from + 256, end)
                           : std::min((index + 1) * sourceSize * 256 / destinationSize, end);
    return {int32_t(from >> 8), int32_t((to >> 8) - (from >> 8) + 1), uint32_t(256 - (from & 255)),
            uint32_t(to & 255)};
}

// Bilinear position of one destination column (or row): the source pixel
// and the 8-bit fraction towards its neighbour. A source one pixel across has
// no neighbour; it then blends with itself.
struct Tap
{
    int32_t first;
    int32_t next;
    uint32_t fraction;
};

Tap BilinearTap(int64_t index, int32_t sourceSize, int32_t destinationSize)
{
    const double step = double(sourceSize) * 256 / destinationSize;
    const int64_t limit = std::max<int64_t>(0, int64_t(sourceSize) * 256 - 257);
    const int64_t at = std::min(int64_t(double(index) * step), limit);
    const int32_t first = int32_t(at >> 8);
    return {first, std::min(first + 1, sourceSize - 1), uint32_t(at & 255)};
}

// How far each weight is shifted right to keep the weighted sums of a large
// reduction small.
int WeightShift(int32_t sw, int32_t sh, int32_t dw, int32_t dh)
{
    const float d =
        (float(sw) / float(dw) + 1) * (float(sh) / float(dh) + 1) * 256.0f * 256.0f * 256.0f / 4294967040.0f;
    if (d <= 1) return 0;
    return std::min(15, int(std::ceil(std::log(d) / std::log(2.0f))));
}

struct Image
{
    const uint8_t* pixels;
    int64_t stride;
    const uint8_t* At(int64_t x, int64_t y) const { return pixels + y * stride + x * 4; }
};

void Bilinear(const Image& source, int32_t sw, int32_t sh, uint8_t* destination, int32_t dw, int32_t dh,
              int64_t destinationStride, int shift, Tap* columns)
{
    for (int32_t j = 0; j < dw; ++j)
        columns[j] = BilinearTap(j, sw, dw);
    for (int32_t i = 0; i < dh; ++i)
    {
        const Tap row = BilinearTap(i, sh, dh);
        uint8_t* out = destination + i * destinationStride;
        for (int32_t j = 0; j < dw; ++j, out += 4)
        {
            const Tap& column = columns[j];
            const uint32_t fx = column.fraction;
            const uint32_t fy = row.fraction;
            const uint32_t w00 = ((256 - fy) * (256 - fx)) >> shift;
            const uint32_t w01 = ((256 - fy) * fx) >> shift;
            const uint32_t w10 = (fy * (256 - fx)) >> shift;
            const uint32_t w11 = (fy * fx) >> shift;
            const uint8_t* p00 = source.At(column.first, row.first);
            const uint8_t* p01 = source.At(column.next, row.first);
            const uint8_t* p10 = source.At(column.first, row.next);
            const uint8_t* p11 = source.At(column.next, row.next);
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t((w00 * p00[c] + w01 * p01[c] + w10 * p10[c] + w11 * p11[c]) >> 16);
            out[3] = 0;
        }
    }
}

// sum / weight for one channel without a hardware division: the quotient
// through the double reciprocal is off by at most one, which one multiply
// each way corrects.
inline uint8_t Average(uint64_t sum, uint64_t weight, double inverse)
{
    uint64_t quotient = uint64_t(double(sum) * inverse);
    if (quotient * weight > sum)
        --quotient;
    else if ((quotient + 1) * weight <= sum)
        ++quotient;
    return uint8_t(quotient);
}

void WriteAverage(uint8_t* out, const uint64_t (&sum)[3], uint64_t weight)
{
    // Every span holds a pixel of weight 1 or more; the test only keeps a
    // division by zero impossible.
    const double inverse = weight ? 1.0 / double(weight) : 0.0;
    for (int c = 0; c < 3; ++c)
        out[c] = weight ? Average(sum[c], weight, inverse) : 0;
    out[3] = 0;
}

// Weights of (row share * column share) >> shift, pixel by pixel.
void ShiftedAverage(const Image& source, uint8_t* destination, int32_t dw, int32_t dh,
                    int64_t destinationStride, int shift, int32_t sh, const Span* columns)
{
    for (int32_t i = 0; i < dh; ++i)
    {
        const Span rows = AreaSpan(i, sh, dh);
        uint8_t* out = destination + i * destinationStride;
        for (int32_t j = 0; j < dw; ++j, out += 4)
        {
            const Span& span = columns[j];
            uint64_t sum[3] = {0, 0, 0};
            uint64_t weights = 0;
            for (int32_t k = 0; k < rows.count; ++k)
            {
                const uint32_t rowShare = rows.Share(k);
                const uint8_t* p = source.At(span.first, rows.first + k);
                for (int32_t m = 0; m < span.count; ++m, p += 4)
                {
                    const uint32_t w = (rowShare * span.Share(m)) >> shift;
                    weights += w;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += uint64_t(w) * p[c];
                }
            }
            WriteAverage(out, sum, weights);
        }
    }
}

// Unshifted weights are row share times column share, so each destination
// row first sums its source rows down every column (one long loop the
// compiler turns into vector code) and then each pixel sums a few columns.
void SeparableAverage(const Image& source, int32_t sw, uint8_t* destination, int32_t dw, int32_t dh,
                      int64_t destinationStride, int32_t sh, const Span* columns, uint32_t* columnSums)
{
    const int64_t rowBytes = int64_t(sw) * 4;
    for (int32_t i = 0; i < dh; ++i)
    {
        const Span rows = AreaSpan(i, sh, dh);
        uint64_t rowWeight = 0;
        for (int32_t k = 0; k < rows.count; ++k)
        {
            const uint32_t share = rows.Share(k);
            const uint8_t* row = source.At(0, rows.first + k);
            rowWeight += share;
            if (k == 0)
                for (int64_t b = 0; b < rowBytes; ++b)
                    columnSums[b] = row[b] * share;
            else
                for (int64_t b = 0; b < rowBytes; ++b)
                    columnSums[b] += row[b] * share;
        }
        uint8_t* out = destination + i * destinationStride;
        for (int32_t j = 0; j < dw; ++j, out += 4)
        {
            const Span& span = columns[j];
            uint64_t sum[3] = {0, 0, 0};
            uint64_t columnWeight = 0;
            const uint32_t* p = columnSums + int64_t(span.first) * 4;
            for (int32_t m = 0; m < span.count; ++m, p += 4)
            {
                const uint64_t share = span.Share(m);
                columnWeight += share;
                for (int c = 0; c < 3; ++c)
                    sum[c] += share * p[c];
            }
            WriteAverage(out, sum, rowWeight * columnWeight);
        }
    }
}
} // namespace

bool ResampleImage(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
                   int32_t destinationWidth, int32_t destinationHeight, int64_t sourceStride,
                   int64_t destinationStride)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return false;
    const Image image{source, sourceStride ? sourceStride : int64_t(sourceWidth) * 4};
    if (destinationStride == 0) destinationStride = int64_t(destinationWidth) * 4;
    const int shift = WeightShift(sourceWidth, sourceHeight, destinationWidth, destinationHeight);
    if (sourceWidth < destinationWidth && sourceHeight < destinationHeight)
    {
        Tap* columns = static_cast<Tap*>(std::malloc(sizeof(Tap) * size_t(destinationWidth)));
        if (!columns) return false;
        Bilinear(image, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight,
                 destinationStride, shift, columns);
        std::free(columns);
        return true;
    }
    Span* columns = static_cast<Span*>(std::malloc(sizeof(Span) * size_t(destinationWidth)));
    uint32_t* columnSums =
        shift == 0 ? static_cast<uint32_t*>(std::malloc(size_t(sourceWidth) * 16)) : nullptr;
    if (!columns || (shift == 0 && !columnSums))
    {
        std::free(columns);
        std::free(columnSums);
        return false;
    }
    for (int32_t j = 0; j < destinationWidth; ++j)
        columns[j] = AreaSpan(j, sourceWidth, destinationWidth);
    if (shift == 0)
        SeparableAverage(image, sourceWidth, destination, destinationWidth, destinationHeight,
                         destinationStride, sourceHeight, columns, columnSums);
    else
        ShiftedAverage(image, destination, destinationWidth, destinationHeight, destinationStride, shift,
                       sourceHeight, columns);
    std::free(columns);
    std::free(columnSums);
    return true;
}
