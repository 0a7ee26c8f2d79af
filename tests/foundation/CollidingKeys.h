#pragma once
// Keys chosen beforehand to share one plain hash, as a hostile catalogue or
// answer would send them, and the measure of what they do to a map.
#include "foundation/Map.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Distinct texts of 32 bytes with one djb2 hash: each is 16 pairs of "a~" or
// "b]", which djb2 takes alike (33 * 'a' + '~' == 33 * 'b' + ']'). Up to 65,536.
inline std::vector<std::string> CollidingTexts(int count)
{
    std::vector<std::string> texts;
    for (int n = 0; n < count; ++n)
    {
        std::string text;
        for (int bit = 0; bit < 16; ++bit)
            text += (n >> bit & 1) ? "b]" : "a~";
        texts.push_back(text);
    }
    return texts;
}

// Distinct texts of the same length chosen with no thought of their hash.
inline std::vector<std::string> PlainTexts(int count)
{
    std::vector<std::string> texts;
    for (int n = 0; n < count; ++n)
    {
        std::string text = "key " + std::to_string(n);
        text.resize(32, '.');
        texts.push_back(text);
    }
    return texts;
}

// Distinct 32-bit numbers 65,536 apart: their low bits are all alike, so they
// share a bucket of any map of up to 65,536 buckets. Up to 65,536.
inline std::vector<int32_t> CollidingNumbers(int count)
{
    std::vector<int32_t> numbers;
    for (int n = 0; n < count; ++n)
        numbers.push_back(static_cast<int32_t>(static_cast<uint32_t>(n) << 16));
    return numbers;
}

// The most nodes of the map in one bucket, found by a walk.
template <typename K, typename V> uint64_t LongestChain(const ClsMap<K, V>& map)
{
    std::vector<uint64_t> lengths(map.BucketCount());
    uint64_t longest = 0;
    for (auto* node = map.First(); node; node = map.Next(node))
        longest = std::max(longest, ++lengths[node->bucketIndex]);
    return longest;
}
