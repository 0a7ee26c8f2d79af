#pragma once
#include <cstdint>

// Allocations made by the calling thread since it started: malloc, calloc,
// realloc and every form of operator new. Programs that link the test
// support library and call this count every allocation of every thread
// (the sanitizers' allocators stay underneath), so a test or benchmark can
// prove that a real-time thread allocates nothing.
uint64_t AllocationsOnThisThread();

// The heap's peak, every thread's blocks together, through the sanitizer's
// allocation hooks: StartHeapPeak begins a watch (false when no sanitizer
// runs to report blocks), and HeapPeakSinceStart is the most bytes held at
// once since then beyond what was held at the start.
bool StartHeapPeak();
int64_t HeapPeakSinceStart();
