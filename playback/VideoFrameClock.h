#pragma once
#include "foundation/Timer.h"

#include <cstdint>

// Frame deadlines counted from the video's start: frame k (k >= 1) is due
// k / rate seconds after it. A late tick therefore never pushes the later
// frames back, and a fraction of a millisecond in the interval is never
// rounded away.
class ClsVideoFrameClock
{
public:
    // A step never catches up more frames than this; past it the frames
    // that fell due meanwhile are dropped.
    static constexpr uint64_t maxCatchUpFrames = 4;
    // A wait never lasts longer: a rate of next to nothing still ticks.
    static constexpr int32_t maxWaitMs = 3600000;

    // Frame 0 shows at nowMs; a rate not above 0 counts as fallbackRate.
    void Start(uint64_t nowMs, double framesPerSecond, double fallbackRate);
    // The frames whose deadline has passed by nowMs.
    uint64_t FramesDue(uint64_t nowMs) const;
    // Milliseconds from nowMs to the next frame's deadline, rounded up so
    // that a clock read at the wake finds the frame due.
    int32_t MsToNextFrame(uint64_t nowMs) const;
    // The frames that fell due since the last call (at most
    // maxCatchUpFrames); the next call counts from nowMs's frames on.
    uint64_t TakeDueFrames(uint64_t nowMs);

private:
    // The deadline of frame k in milliseconds after the start.
    double Deadline(uint64_t frame) const { return static_cast<double>(frame) * 1000.0 / rate; }

    uint64_t startMs = 0;
    // 0 until started: nothing falls due.
    double rate = 0.0;
    uint64_t taken = 0;
};

// A timer whose ticks fall on the frame clock's deadlines rather than one
// interval after the tick before. Its clock is set while the timer is
// stopped; the timer's thread only reads it.
class ClsVideoFrameTimer : public ClsTimer
{
public:
    ~ClsVideoFrameTimer() override { Stop(); }

    ClsVideoFrameClock clock;

protected:
    int32_t NextWaitMs() override;
};
