#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Every target alignment against lengths around the store size: the bytes
// before the first aligned store, the stores and the tail after them all
// land, and nothing beside the target is written.
TEST(CopyPastCacheTest, CopiesEveryByteAtEveryAlignment)
{
    const std::vector<size_t> lengths = {0, 1, 15, 16, 17, 31, 33, 100, 16384, 16384 + 7};
    std::vector<uint8_t> source(16384 + 64);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 31 + 7);
    for (size_t offset = 0; offset < 16; ++offset)
        for (const size_t length : lengths)
        {
            std::vector<uint8_t> target(length + 64, 0xEE);
            CopyPastCache(target.data() + offset, source.data() + 3, length);
            for (size_t i = 0; i < target.size(); ++i)
            {
                const bool inside = i >= offset && i < offset + length;
                ASSERT_EQ(target[i], inside ? source[3 + i - offset] : 0xEE)
                    << "offset " << offset << ", length " << length << ", byte " << i;
            }
        }
}
