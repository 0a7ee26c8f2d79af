#pragma once
#include "foundation/MessageLoop.h"
#include "platform/ReadinessWatcher.h"

#include <vector>

// The readiness wake-up of the core loop: a watcher thread that, as soon as
// a socket one of our steps waits on is ready (or a host lookup finished),
// posts one "poll now" message to the loop, whose handler runs PollSockets.
// Messages coalesce: at most one is queued at a time. The application's
// timer tick still polls as well.
[[nodiscard]] bool StartSocketWakeUp(ClsMessageLoop& loop);
void StopSocketWakeUp();

// Called by PollSockets with the waits left after its callbacks.
void WatchSocketWaits(std::vector<ClsSocketPoll> waits);
// Any thread: asks for a poll now (a host lookup finished).
void WakeSocketPoll();
