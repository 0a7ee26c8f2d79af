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

void ClsBlockPrefault::Start(void* block, size_t bytes)
{
    Stop();
    if (block == nullptr || bytes < leastBytes) return;
    // Whole pages inside the block: the pages it shares at its ends belong
    // partly to other blocks, which need no help.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    stopping = false;
    thread = std::thread([this, start, end] {
        for (uintptr_t at = start; at < end && !stopping.load(std::memory_order_relaxed); at += kStepBytes)
        {
            // A system without the request (before Linux 5.14) refuses it:
            // the filling then faults the pages in itself, as it always can.
            if (madvise(reinterpret_cast<void*>(at), std::min(kStepBytes, end - at), MADV_POPULATE_WRITE) != 0)
                return;
        }
    });
}

void ClsBlockPrefault::Stop()
{
    if (!thread.joinable()) return;
    stopping = true;
    thread.join();
}
