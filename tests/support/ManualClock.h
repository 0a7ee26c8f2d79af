#pragma once

#include "platform/TickClock.h"

#include <cstdint>

// Puts the millisecond tick on a hand-advanced clock for the life of the
// object, so that animations move only when the test says.
class ManualClock
{
public:
    explicit ManualClock(uint64_t startMs = 1000000) { UseManualTickClock(startMs); }
    ~ManualClock() { UseSystemTickClock(); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void Advance(uint64_t milliseconds) { AdvanceTickClock(milliseconds); }
    uint64_t Now() const { return TickCountMs(); }
};
