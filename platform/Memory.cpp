#include "platform/Memory.h"

#include <cstdint>
#include <sys/mman.h>

void AdviseLargeBlock(void* block, size_t bytes)
{
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const auto start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (block == nullptr || end <= start) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
