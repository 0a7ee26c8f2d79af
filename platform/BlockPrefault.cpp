#include "platform/BlockPrefault.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// One huge page per request: a stop waits for no more than that.
constexpr uintptr_t kStepBytes = uintptr_t{2} << 20;

} // namespace

void ClsBlockPrefault::Start(void* block, size_t from, size_t bytes)
{
    Stop();
    if (block == nullptr || from > bytes || bytes - from < leastBytes) return;
    // Whole pages inside the range: the pages it shares at its ends belong
    // partly to other blocks or hold what came, which need no help.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<uintptr_t>(block);
    const uintptr_t start = (base + from + page - 1) & ~(page - 1);
    const uintptr_t end = (base + bytes) & ~(page - 1);
    stopping = false;
    filled = 0;
    wanted = ~size_t{0};
    faulted = 0;
    thread = std::thread([this, base, start, end] {
        for (uintptr_t at = start; at < end;)
        {
            const uintptr_t step = std::min(kStepBytes, end - at);
            if (!WaitForReach(at + step - base)) return;
            // A system without the request (before Linux 5.14) refuses it:
            // the filling then faults the pages in itself, as it always can.
            if (madvise(reinterpret_cast<void*>(at), step, MADV_POPULATE_WRITE) != 0) return;
            faulted.fetch_add(step, std::memory_order_relaxed);
            at += step;
        }
    });
}

size_t ClsBlockPrefault::AllowedEnd(size_t filledBytes)
{
    return filledBytes + std::min(filledBytes, aheadBytes);
}

bool ClsBlockPrefault::WaitForReach(size_t end)
{
    if (stopping.load(std::memory_order_relaxed)) return false;
    if (AllowedEnd(filled.load()) >= end) return true;
    // The least filled count that allows end: half of it while that is
    // within aheadBytes of it, else end less aheadBytes.
    const size_t least = std::max(end - end / 2, end > aheadBytes ? end - aheadBytes : 0);
    std::unique_lock<std::mutex> lock(mutex);
    // Published before the count is read again: either this wait sees the
    // owner's newest count, or the owner sees what it waits for and wakes
    // it under the mutex.
    wanted = least;
    reached.wait(lock, [&] { return stopping.load() || filled.load() >= least; });
    wanted = ~size_t{0};
    return !stopping.load();
}

void ClsBlockPrefault::Reach(size_t filledBytes)
{
    if (!thread.joinable()) return;
    filled = filledBytes;
    if (filledBytes < wanted.load()) return;
    std::lock_guard<std::mutex> lock(mutex);
    reached.notify_one();
}

void ClsBlockPrefault::Stop()
{
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    reached.notify_one();
    thread.join();
}
