#include "shell/Surface.h"
#include "shell/SurfacePixels.h"

#include <algorithm>
#include <cstring>

namespace
{
// A source pixel drawn at its own alpha times the caller's opacity.
inline void BlendSourcePixel(uint8_t* at, uint32_t source, uint32_t alpha)
{
    StorePixel(at, BlendWord(LoadPixel(at), source, ((source >> 24) * (alpha + 1)) >> 8));
}
} // namespace

void ClsSurface::Blit(const ClsSurface& source, int32_t x, int32_t y, int32_t alpha, bool opaque)
{
    const uint32_t opacity = ClampOpacity(alpha);
    if (opacity == 0 || !source.HasPixels() || !HasPixels()) return;
    const int64_t s = scale;
    const int64_t S = source.scale;
    const int64_t columnFrom = s * std::max(x, left);
    const int64_t columnTo = s * right;
    const int64_t rowFrom = s * std::max(y, top);
    const int64_t rowTo = s * bottom;
    const int64_t sourceRight = S * source.right;
    const int64_t sourceBottom = S * source.bottom;
    if (opacity == 255 && opaque)
    {
        // Device pixel for device pixel: the source is at this resolution.
        const int64_t sourceColumn = S * source.left + (columnFrom - s * x);
        const int64_t count = std::min(columnTo - columnFrom, sourceRight - sourceColumn);
        if (count <= 0) return;
        for (int64_t row = rowFrom, sourceRow = S * source.top + (rowFrom - s * y);
             row < rowTo && sourceRow < sourceBottom; ++row, ++sourceRow)
            std::memcpy(DevicePixel(columnFrom, row), source.DevicePixel(sourceColumn, sourceRow), size_t(count) * 4);
        return;
    }
    // Nearest neighbour: destination device pixel X takes source column
    // S * source left + (X - s * x) * S / s, kept as a quotient and remainder
    // so that no pixel pays a division.
    const int64_t firstOffset = (columnFrom - s * x) * S;
    for (int64_t row = rowFrom; row < rowTo; ++row)
    {
        const int64_t sourceRow = S * source.top + (row - s * y) * S / s;
        if (sourceRow >= sourceBottom) break;
        const uint8_t* sourceLine = source.DevicePixel(0, sourceRow);
        uint8_t* at = DevicePixel(columnFrom, row);
        if (S == s)
        {
            const int64_t sourceColumn = S * source.left + (columnFrom - s * x);
            const int64_t count = std::min(columnTo - columnFrom, sourceRight - sourceColumn);
            for (int64_t k = 0; k < count; ++k)
                BlendSourcePixel(at + k * 4, LoadPixel(sourceLine + (sourceColumn + k) * 4), opacity);
            continue;
        }
        int64_t sourceColumn = S * source.left + firstOffset / s;
        int64_t remainder = firstOffset % s;
        for (int64_t column = columnFrom; column < columnTo && sourceColumn < sourceRight; ++column, at += 4)
        {
            BlendSourcePixel(at, LoadPixel(sourceLine + sourceColumn * 4), opacity);
            remainder += S;
            sourceColumn += remainder / s;
            remainder %= s;
        }
    }
}
