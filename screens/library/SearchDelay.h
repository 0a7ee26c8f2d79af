#pragma once

#include "foundation/MessageLoop.h"
#include "foundation/Timer.h"

#include <cstdint>

// The delay of a list's typed search and the list's messages to itself, on
// the application's core loop. The timer's thread ticks in real time; the
// search counts as due by the program's tick clock, so a tick that comes
// early, or one queued before a restart, is not taken. Core thread only.
class ClsSearchDelay
{
public:
    // (Re)starts the delay: owner receives message after delayMs.
    void Restart(ClsMessageTarget* owner, int32_t message, int32_t delayMs);
    void Stop() { timer.Stop(); }
    // Whether a tick of the delay may act now; stops the timer when it may.
    bool TakeDue();
    // Queues message for owner on the core loop, to run when the loop comes
    // to it (at once when there is no loop).
    static void Post(ClsMessageTarget* owner, int32_t message);

private:
    ClsTimer timer;
    uint64_t dueMs = 0;
};
