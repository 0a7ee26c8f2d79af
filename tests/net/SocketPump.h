#pragma once
#include <cstdint>
#include <functional>

// The network tests' stand-in for the core loop: runs the socket poll on
// the calling thread until done() holds; false when it still does not
// after limitMs of real time.
bool PumpSocketsUntil(const std::function<bool()>& done, int32_t limitMs = 10000);
