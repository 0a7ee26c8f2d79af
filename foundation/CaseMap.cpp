#include "foundation/CaseMap.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace
{

// Every step-th code point from first to last maps to itself + delta.
struct ClsCaseRange
{
    uint32_t first;
    uint32_t last;
    int32_t delta;
    uint32_t step;
};

#include "foundation/CaseMapTable.inc"

template <size_t N> uint32_t MapCodePoint(const ClsCaseRange (&table)[N], uint32_t cp)
{
    const ClsCaseRange* end = table + N;
    const ClsCaseRange* range = std::upper_bound(
        table, end, cp, [](uint32_t value, const ClsCaseRange& r) { return value < r.first; });
    if (range == table) return cp;
    --range;
    if (cp > range->last || (cp - range->first) % range->step != 0) return cp;
    return static_cast<uint32_t>(static_cast<int64_t>(cp) + range->delta);
}

// Length of the sequence a lead byte starts; 0 where the table has nothing to
// offer (ASCII, continuation bytes, 0xC0, leads of code points from U+40000).
int SequenceLength(uint8_t lead)
{
    if (lead <= 0xC0) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return lead == 0xF0 ? 4 : 0;
}

// Decodes a complete, shortest-form sequence; false when it is cut short by
// the NUL (*truncated set), malformed or overlong.
bool DecodeSequence(const uint8_t* p, int length, uint32_t& cp, bool& truncated)
{
    static const uint32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    cp = p[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i)
    {
        if (p[i] == 0)
        {
            truncated = true;
            return false;
        }
        if ((p[i] & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return cp >= kLowest[length];
}

void EncodeSameLength(uint8_t* p, int length, uint32_t cp)
{
    for (int i = length - 1; i > 0; --i, cp >>= 6)
        p[i] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    p[0] = static_cast<uint8_t>((0xFF00 >> length) | cp);
}

template <size_t N>
char* MapInPlace(char* text, const ClsCaseRange (&table)[N], char asciiFirst, int asciiDelta)
{
    if (!text) return text;
    uint8_t* p = reinterpret_cast<uint8_t*>(text);
    while (*p)
    {
        if (static_cast<uint8_t>(*p - asciiFirst) < 26)
        {
            *p = static_cast<uint8_t>(*p + asciiDelta);
            ++p;
            continue;
        }
        const int length = SequenceLength(*p);
        uint32_t cp = 0;
        bool truncated = false;
        if (length == 0 || !DecodeSequence(p, length, cp, truncated))
        {
            if (truncated) break;
            ++p;
            continue;
        }
        const uint32_t mapped = MapCodePoint(table, cp);
        if (mapped != cp) EncodeSameLength(p, length, mapped);
        p += length;
    }
    return text;
}

} // namespace

char* Utf8ToLowerInPlace(char* text)
{
    return MapInPlace(text, kLowerRanges, 'A', 0x20);
}

char* Utf8ToUpperInPlace(char* text)
{
    return MapInPlace(text, kUpperRanges, 'a', -0x20);
}
