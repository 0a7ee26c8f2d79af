#include "platform/WakeFlags.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
long Futex(std::atomic<uint32_t>& word, int operation, uint32_t value)
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), operation, value, nullptr, nullptr, 0);
}
}

void ClsWakeFlags::Raise(uint32_t flags)
{
    word.fetch_or(flags, std::memory_order_release);
    Futex(word, FUTEX_WAKE_PRIVATE, INT_MAX);
}

uint32_t ClsWakeFlags::WaitAndTake(uint32_t mask)
{
    uint32_t seen = word.load(std::memory_order_acquire);
    while (true)
    {
        if (seen & mask)
        {
            if (word.compare_exchange_weak(seen, seen & ~mask, std::memory_order_acq_rel)) return seen & mask;
            continue;
        }
        // Sleeps only while the word still holds what was seen, so a raise
        // between the load and the sleep is never missed.
        Futex(word, FUTEX_WAIT_PRIVATE, seen);
        seen = word.load(std::memory_order_acquire);
    }
}
