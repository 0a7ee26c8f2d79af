/*
 * A single flag chooses between the monotonic clock and a value set and advanced by hand, both
 * held in atomics so any thread can read.
 */
#include "platform/TickClock.h"

#include <atomic>
#include <time.h>

namespace
{
std::atomic<bool> manual{false};
std::atomic<uint64_t> manualNow{0};

uint64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Example: 2 s and 750000000 ns give 2000 + 750 = 2750 ms.
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}
} // namespace

uint64_t TickCountMs()
{
    return manual.load(std::memory_order_acquire) ? manualNow.load(std::memory_order_acquire) : MonotonicMs();
}

void UseManualTickClock(uint64_t startMs)
{
    // The start value is stored before the flag, so a reader that sees the flag raised also sees
    // startMs.
    manualNow.store(startMs, std::memory_order_release);
    manual.store(true, std::memory_order_release);
}

void AdvanceTickClock(uint64_t milliseconds)
{
    manualNow.fetch_add(milliseconds, std::memory_order_acq_rel);
}

void UseSystemTickClock()
{
    manual.store(false, std::memory_order_release);
}
