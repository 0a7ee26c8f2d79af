#pragma once

// The sanitizer a test program runs under, whichever compiler built it: GCC
// names it with a macro, clang 14 answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define LUMIVOX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVOX_TEST_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define LUMIVOX_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMIVOX_TEST_TSAN 1
#endif
#endif

// Whether the program runs under a sanitizer, where long loops of processes
// run a sample or are left to the release build.
#if defined(LUMIVOX_TEST_ASAN) || defined(LUMIVOX_TEST_TSAN)
inline constexpr bool testSanitized = true;
#else
inline constexpr bool testSanitized = false;
#endif
