#include "tests/support/AllocationCounter.h"

#include "tests/support/Sanitizers.h"

#include <atomic>
#include <cstddef>
#include <dlfcn.h>
#include <new>

#if defined(LUMIVOX_TEST_ASAN) || defined(LUMIVOX_TEST_TSAN)
// Both sanitizers' runtimes have these, but GCC ships no header for them.
extern "C"
{
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

#if defined(LUMIVOX_TEST_ASAN)
#include <link.h>
#include <sanitizer/lsan_interface.h>
#include <sys/auxv.h>
#endif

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

// The hooks run inside the sanitizer's allocator, on every thread: they
// only add and compare. A block freed that was taken before the hooks were
// installed takes its bytes off too, so only differences are meaningful.
#if defined(LUMIVOX_TEST_ASAN) || defined(LUMIVOX_TEST_TSAN)
namespace
{
std::atomic<int64_t> heapBytes{0};
std::atomic<int64_t> heapPeak{0};
int64_t heapAtStart = 0;

void RaisePeak(int64_t bytes)
{
    int64_t peak = heapPeak.load(std::memory_order_relaxed);
    while (bytes > peak && !heapPeak.compare_exchange_weak(peak, bytes, std::memory_order_relaxed))
    {
    }
}

void OnMalloc(const volatile void*, size_t size)
{
    RaisePeak(heapBytes.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size));
}

void OnFree(const volatile void* block)
{
    heapBytes.fetch_sub(int64_t(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}
}

bool StartHeapPeak()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    heapAtStart = heapBytes.load();
    heapPeak.store(heapAtStart);
    return installed;
}

int64_t HeapPeakSinceStart()
{
    return heapPeak.load() - heapAtStart;
}
#else
bool StartHeapPeak()
{
    return false;
}

int64_t HeapPeakSinceStart()
{
    return 0;
}
#endif

// Replacing malloc hands the dynamic linker's own lasting blocks (its start,
// and every library it loads later) to the sanitizer's allocator. The leak
// checker would report them at the end of every test process and have to
// symbolise each to suppress it, half a second of CPU a process: they are
// left out of the check by their caller instead, once the sanitizer is ready
// for it (this program's first constructor: every library's came before).
#if defined(LUMIVOX_TEST_ASAN)
namespace
{
bool sanitizerReady = false;
__attribute__((constructor(101))) void MarkSanitizerReady()
{
    sanitizerReady = true;
}

uintptr_t linkerBegin = 0;
uintptr_t linkerEnd = 0;
bool linkerRead = false;

// The dynamic linker's loaded extent, from its own program headers.
__attribute__((no_sanitize("address"))) bool FromTheDynamicLinker(const void* caller)
{
    if (!linkerRead)
    {
        const uintptr_t base = getauxval(AT_BASE);
        if (base)
        {
            const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
            const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(base + header->e_phoff);
            for (int i = 0; i < header->e_phnum; ++i)
                if (segments[i].p_type == PT_LOAD && base + segments[i].p_vaddr + segments[i].p_memsz > linkerEnd)
                    linkerEnd = base + segments[i].p_vaddr + segments[i].p_memsz;
            linkerBegin = base;
        }
        linkerRead = true;
    }
    const auto at = reinterpret_cast<uintptr_t>(caller);
    return at >= linkerBegin && at < linkerEnd;
}

__attribute__((no_sanitize("address"))) void* Checked(void* block, const void* caller)
{
    if (block && sanitizerReady && FromTheDynamicLinker(caller)) __lsan_ignore_object(block);
    return block;
}
}
#else
namespace
{
inline void* Checked(void* block, const void*)
{
    return block;
}
}
#endif

// Not instrumented, as the sanitizers' runtimes allocate through these
// before they are ready to trace anything.
extern "C" __attribute__((no_sanitize("address", "thread"))) void* malloc(size_t size)
{
    Count();
    void* const allocated = __interceptor_malloc ? __interceptor_malloc(size) : __libc_malloc(size);
    return Checked(allocated, __builtin_return_address(0));
}

extern "C" __attribute__((no_sanitize("address", "thread"))) void* calloc(size_t count, size_t size)
{
    Count();
    void* const allocated = __interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
    return Checked(allocated, __builtin_return_address(0));
}

extern "C" __attribute__((no_sanitize("address", "thread"))) void* realloc(void* block, size_t size)
{
    Count();
    void* const allocated = __interceptor_realloc ? __interceptor_realloc(block, size) : __libc_realloc(block, size);
    return Checked(allocated, __builtin_return_address(0));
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
