#pragma once
#include "foundation/MessageLoop.h"
#include "platform/ReadinessWatcher.h"

#include <vector>

// The readiness wake-up of the core loop: a watcher thread that, as soon as
// a socket one of our steps waits on is ready (or a host lookup finished),
// posts one "poll now" message to the loop, whose handler runs PollSockets.
// Messages coalesce: at most one is queued at a time. The watcher also
// asks for a poll when the nearest deadline of a wait has passed, and a
// wait begun outside a poll pokes it, so no timer needs to tick while the
// wake-up runs.
[[nodiscard]] bool StartSocketWakeUp(ClsMessageLoop& loop);
void StopSocketWakeUp();

// Called by PollSockets with the waits left after its callbacks and the
// time until the nearest of their deadlines (< 0 for none).
void WatchSocketWaits(std::vector<ClsSocketPoll> waits, int32_t deadlineMs);
// Any thread: asks for a poll now (a host lookup finished).
void WakeSocketPoll();
