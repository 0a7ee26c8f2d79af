#pragma once
#include "playback/MultiPlayer.h"
#include "tests/support/MemoryWaveDevice.h"

#include <cstdint>
#include <functional>

// Looks at the condition every tenth of a millisecond, up to five seconds:
// for a condition that the caller's own thread moves on as it looks (one
// that runs a message loop until idle), which no notice could tell of.
bool WaitUntil(const std::function<bool()>& condition);

// Lets the device take count buffers one at a time, each once the fill
// threads have topped their rings up, as a device playing in real time gives
// them the time to; after each buffer, once the output has rendered the next
// and the fillers have topped up again, afterBuffer (when set) runs. So the
// rings and the clock stand where the buffers played say, whenever the
// threads got to run.
[[nodiscard]] bool PlayPaced(ClsMultiPlayer& player, ClsMemoryWaveDevice& device, uint64_t count,
                             const std::function<void()>& afterBuffer = nullptr);
