/*
 * Counts frame deadlines from one start time and rate: Start sets the clock while the timer is
 * stopped, MsToNextFrame gives the timer each wait, and TakeDueFrames hands each step the frames
 * due since the last.
 */
#include "playback/VideoFrameClock.h"

#include "platform/TickClock.h"

#include <algorithm>
#include <cmath>

namespace
{
// Deadlines are sums of fractions: a frame that lands on a millisecond
// exactly must not miss it by a rounding error.
constexpr double slack = 1e-6;
} // namespace

void ClsVideoFrameClock::Start(uint64_t nowMs, double framesPerSecond, double fallbackRate)
{
    startMs = nowMs;
    rate = framesPerSecond > 0 ? framesPerSecond : fallbackRate;
    taken = 0;
}

uint64_t ClsVideoFrameClock::FramesDue(uint64_t nowMs) const
{
    if (rate <= 0 || nowMs <= startMs) return 0;
    return static_cast<uint64_t>(std::floor(static_cast<double>(nowMs - startMs) * rate / 1000.0 + slack));
}

int32_t ClsVideoFrameClock::MsToNextFrame(uint64_t nowMs) const
{
    if (rate <= 0) return maxWaitMs;
    // At 30 fps and 100 ms elapsed, 3 frames are due; frame 4's deadline of 133.3 ms rounds up to
    // 134, so the wait is 34 ms.
    const double next = std::ceil(Deadline(FramesDue(nowMs) + 1) - slack);
    const double elapsed = nowMs > startMs ? static_cast<double>(nowMs - startMs) : 0.0;
    return static_cast<int32_t>(std::clamp(next - elapsed, 1.0, static_cast<double>(maxWaitMs)));
}

uint64_t ClsVideoFrameClock::TakeDueFrames(uint64_t nowMs)
{
    const uint64_t due = FramesDue(nowMs);
    if (due <= taken) return 0;
    // Frames past the cap are dropped, because taken jumps to due.
    const uint64_t frames = std::min(due - taken, maxCatchUpFrames);
    taken = due;
    return frames;
}

int32_t ClsVideoFrameTimer::NextWaitMs()
{
    return clock.MsToNextFrame(TickCountMs());
}
