#include "platform/Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

void CopyPastCache(void* to, const void* from, size_t bytes)
{
#if defined(__SSE2__)
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
    constexpr size_t kStore = sizeof(__m128i);
    // Streaming stores want an aligned target: the bytes before the first
    // boundary, and those after the last whole store, go by memcpy.
    const size_t head = std::min(bytes, (kStore - reinterpret_cast<uintptr_t>(out) % kStore) % kStore);
    memcpy(out, in, head);
    out += head;
    in += head;
    bytes -= head;
    for (; bytes >= kStore; bytes -= kStore, out += kStore, in += kStore)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    memcpy(out, in, bytes);
    // Streamed stores are weakly ordered: the copy is whole before anything
    // after it, as memcpy's would be.
    _mm_sfence();
#else
    memcpy(to, from, bytes);
#endif
}
