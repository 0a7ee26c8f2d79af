#pragma once
#include <atomic>
#include <cstdint>

// A word of flags that any thread raises without taking a lock or blocking
// (so the sound callback may raise them), and that one thread waits for and
// takes. A raised flag stays raised until taken, however often it is raised.
class ClsWakeFlags
{
public:
    void Raise(uint32_t flags);
    // Waits until at least one flag of mask is raised; lowers those of mask
    // and returns them. Flags outside mask stay as they are.
    uint32_t WaitAndTake(uint32_t mask);

private:
    std::atomic<uint32_t> word{0};
};
