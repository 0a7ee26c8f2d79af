#pragma once

#include <atomic>
#include <cstdint>

// Copies of an array, list or map of at least this many elements are logged:
// they are usually a mistake. Tests lower it to reach it without copying a
// hundred million elements.
inline std::atomic<uint64_t> copyWarningCount{100000000};

inline bool IsCopyWarned(uint64_t count)
{
    return count >= copyWarningCount.load(std::memory_order_relaxed);
}
