#include "graphics/Surface.h"
#include "graphics/SurfacePixels.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// A source pixel drawn at its own alpha times the caller's opacity.
inline void BlendSourcePixel(uint8_t* at, uint32_t source, uint32_t alpha)
{
    StorePixel(at, BlendWord(LoadPixel(at), source, ((source >> 24) * (alpha + 1)) >> 8));
}

// A row of source pixels blended in place, four at a time where the machine
// has 16-byte vectors: each colour byte in a 16-bit lane, the weights
// a' + 1 and 256 - a' beside it, the same sums as BlendWord (at most 65535).
void BlendSourceRow(uint8_t* at, const uint8_t* source, int64_t count, uint32_t alpha)
{
    int64_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i opacity = _mm_set1_epi32(int(alpha + 1));
    const __m128i one = _mm_set1_epi16(1);
    const __m128i full = _mm_set1_epi16(256);
    const __m128i alphaBytes = _mm_set1_epi32(int(0xFF000000u));
    for (; k + 4 <= count; k += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k * 4));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k * 4));
        // a' = (sa * (alpha + 1)) >> 8 in each 32-bit lane, then copied into
        // both of its 16-bit halves and spread over each pixel's four lanes.
        const __m128i a = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(s, 24), opacity), 8);
        const __m128i pairs = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        const __m128i aLow = _mm_unpacklo_epi32(pairs, pairs);
        const __m128i aHigh = _mm_unpackhi_epi32(pairs, pairs);
        const __m128i low = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), _mm_add_epi16(aLow, one)),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, aLow))),
            8);
        const __m128i high = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), _mm_add_epi16(aHigh, one)),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, aHigh))),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k * 4),
                         _mm_or_si128(_mm_packus_epi16(low, high), alphaBytes));
    }
#endif
    for (; k < count; ++k)
        BlendSourcePixel(at + k * 4, LoadPixel(source + k * 4), alpha);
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
            std::memcpy(DevicePixel(columnFrom, row), source.DevicePixel(sourceColumn, sourceRow),
                        size_t(count) * 4);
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
            if (count > 0) BlendSourceRow(at, sourceLine + sourceColumn * 4, count, opacity);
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
