#pragma once

#include <cstdint>
#include <cstring>
#include <cwchar>

// Word-at-a-time helpers shared by the surface's drawing sources. A pixel read
// as one little-endian word is 0xAABBGGRR.

inline uint32_t LoadPixel(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

inline void StorePixel(uint8_t* at, uint32_t word)
{
    std::memcpy(at, &word, 4);
}

// count pixels from `at` (on a whole pixel) set to one word: what the C
// library's wide-character fill writes, with the widest stores the machine
// has (wchar_t is 4 bytes on Linux).
inline void FillPixels(uint8_t* at, int64_t count, uint32_t word)
{
    static_assert(sizeof(wchar_t) == 4);
    std::wmemset(reinterpret_cast<wchar_t*>(at), wchar_t(word), size_t(count));
}

inline uint32_t OpaqueWord(uint8_t red, uint8_t green, uint8_t blue)
{
    return 0xFF000000u | uint32_t(blue) << 16 | uint32_t(green) << 8 | red;
}

// The standard blend of source over destination at opacity a (0..255) on all
// three colour bytes at once, alpha byte 255. Red and blue share one multiply:
// each 16-bit lane holds at most 255 * 257 = 65535, so no lane carries into
// the next.
inline uint32_t BlendWord(uint32_t destination, uint32_t source, uint32_t a)
{
    const uint32_t keep = 256 - a;
    const uint32_t take = a + 1;
    const uint32_t redBlue =
        (((source & 0xFF00FFu) * take + (destination & 0xFF00FFu) * keep) >> 8) & 0xFF00FFu;
    const uint32_t green = (((source & 0xFF00u) * take + (destination & 0xFF00u) * keep) >> 8) & 0xFF00u;
    return 0xFF000000u | redBlue | green;
}

// Caller opacity as the drawing operations take it: 0 (nothing to draw) up
// to 255.
inline uint32_t ClampOpacity(int32_t alpha)
{
    return alpha <= 0 ? 0u : alpha >= 255 ? 255u : uint32_t(alpha);
}
