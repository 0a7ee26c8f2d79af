#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <dlfcn.h>
#include <new>

// malloc, calloc and realloc are replaced here and passed on to the
// sanitizer's interceptors when a sanitizer runs, else to the C library. The
// forms of operator new are replaced and passed on to the next definition
// (the sanitizer's, or the C++ library's, which calls malloc: the nested
// count is suppressed).

extern "C"
{
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __interceptor_malloc(size_t size) __attribute__((weak));
void* __interceptor_calloc(size_t count, size_t size) __attribute__((weak));
void* __interceptor_realloc(void* block, size_t size) __attribute__((weak));
}

namespace
{
// Plain data with no constructor: readable from inside malloc on any thread
// without allocating.
thread_local uint64_t allocations = 0;
thread_local bool insideNew = false;

__attribute__((always_inline)) inline void Count()
{
    if (!insideNew) ++allocations;
}

// One allocation through the next definition of an operator new, looked
// up once per form.
template <class Function, class... Arguments>
void* CountedNew(std::atomic<Function*>& next, const char* name, Arguments... arguments)
{
    Count();
    Function* function = next.load(std::memory_order_acquire);
    if (!function)
    {
        function = reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
        next.store(function, std::memory_order_release);
    }
    insideNew = true;
    struct Leave
    {
        ~Leave() { insideNew = false; }
    } leave;
    return function(arguments...);
}
}

uint64_t AllocationsOnThisThread()
{
    return allocations;
}

// Not instrumented, as the sanitizers' runtimes allocate through these
// before they are ready to trace anything; and passed on as tail calls, so
// that the allocator underneath sees the real caller: the leak checker
// recognises the dynamic linker's own lasting allocations by it.
// Clang makes tail calls whenever it optimises; GCC is told to.
#if defined(__clang__)
#define LUMIVOX_TAIL_CALL __attribute__((no_sanitize("address", "thread")))
#else
#define LUMIVOX_TAIL_CALL __attribute__((optimize("optimize-sibling-calls"), no_sanitize("address", "thread")))
#endif

extern "C" LUMIVOX_TAIL_CALL void* malloc(size_t size)
{
    Count();
    return __interceptor_malloc ? __interceptor_malloc(size) : __libc_malloc(size);
}

extern "C" LUMIVOX_TAIL_CALL void* calloc(size_t count, size_t size)
{
    Count();
    return __interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

extern "C" LUMIVOX_TAIL_CALL void* realloc(void* block, size_t size)
{
    Count();
    return __interceptor_realloc ? __interceptor_realloc(block, size) : __libc_realloc(block, size);
}

void* operator new(size_t size)
{
    static std::atomic<void*(*)(size_t)> next{nullptr};
    return CountedNew<void*(size_t)>(next, "_Znwm", size);
}

void* operator new[](size_t size)
{
    static std::atomic<void*(*)(size_t)> next{nullptr};
    return CountedNew<void*(size_t)>(next, "_Znam", size);
}

void* operator new(size_t size, const std::nothrow_t& tag) noexcept
{
    static std::atomic<void*(*)(size_t, const std::nothrow_t&)> next{nullptr};
    return CountedNew<void*(size_t, const std::nothrow_t&)>(next, "_ZnwmRKSt9nothrow_t", size, tag);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    static std::atomic<void*(*)(size_t, const std::nothrow_t&)> next{nullptr};
    return CountedNew<void*(size_t, const std::nothrow_t&)>(next, "_ZnamRKSt9nothrow_t", size, tag);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    static std::atomic<void*(*)(size_t, std::align_val_t)> next{nullptr};
    return CountedNew<void*(size_t, std::align_val_t)>(next, "_ZnwmSt11align_val_t", size, alignment);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    static std::atomic<void*(*)(size_t, std::align_val_t)> next{nullptr};
    return CountedNew<void*(size_t, std::align_val_t)>(next, "_ZnamSt11align_val_t", size, alignment);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    static std::atomic<void*(*)(size_t, std::align_val_t, const std::nothrow_t&)> next{nullptr};
    return CountedNew<void*(size_t, std::align_val_t, const std::nothrow_t&)>(next, "_ZnwmSt11align_val_tRKSt9nothrow_t", size, alignment, tag);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    static std::atomic<void*(*)(size_t, std::align_val_t, const std::nothrow_t&)> next{nullptr};
    return CountedNew<void*(size_t, std::align_val_t, const std::nothrow_t&)>(next, "_ZnamSt11align_val_tRKSt9nothrow_t", size, alignment, tag);
}
