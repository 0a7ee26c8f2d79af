#pragma once
#include <chrono>

// Wall seconds since a moment, for the benchmarks that set their own time
// beside a peer's.
inline double SecondsSince(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
