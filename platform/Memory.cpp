#include "platform/Memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void AdviseLargeBlock(void* block, size_t bytes)
{
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (block == nullptr || bytes < kHugePage) return;
    const auto start = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
