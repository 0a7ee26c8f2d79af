#pragma once
#include <cstdint>

// The one millisecond clock that every animation, click count, busy indicator
// and view timer reads. In the program it is the monotonic clock; a test
// switches it to a hand-advanced clock so that nothing it checks depends on
// how fast the machine is. Safe to read from any thread.
uint64_t TickCountMs();

// Tests only: from now on the clock stands at startMs and moves only when
// advanced. UseSystemTickClock returns to the monotonic clock.
void UseManualTickClock(uint64_t startMs);
void AdvanceTickClock(uint64_t milliseconds);
void UseSystemTickClock();
