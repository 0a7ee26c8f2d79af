#include "playback/VideoFrameClock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
constexpr uint64_t startMs = 5000;

// Plays the frames whose deadlines fall within simulatedMs of the start:
// each tick comes when the clock's wait says, late by 0 to 4 ms in turn as a
// loaded machine delivers it, and takes the frames due. Returns the frames
// taken.
uint64_t FramesOver(ClsVideoFrameClock& clock, uint64_t simulatedMs)
{
    uint64_t now = startMs;
    uint64_t frames = 0;
    for (uint64_t tick = 0;; ++tick)
    {
        const auto wait = static_cast<uint64_t>(clock.MsToNextFrame(now));
        if (now + wait > startMs + simulatedMs) return frames;
        now += wait + tick % 5;
        frames += clock.TakeDueFrames(now);
    }
}
} // namespace

// Late ticks and intervals of a fraction of a millisecond neither slow the
// video down nor speed it up: over 10 s it shows rate x 10 frames.
TEST(VideoFrameClockTest, TenSecondsHoldTheirFramesAtAnyRate)
{
    const struct
    {
        double rate;
        uint64_t frames;
    } cases[] = {{30, 300}, {29.97, 299}, {25, 250}, {60, 600}, {23.976, 239}};
    for (const auto& c : cases)
    {
        ClsVideoFrameClock clock;
        clock.Start(startMs, c.rate, 25);
        EXPECT_EQ(FramesOver(clock, 10000), c.frames) << c.rate;
    }
}

// Frame k falls due k / rate after the start, never earlier; the wait that
// ends on its deadline finds it due.
TEST(VideoFrameClockTest, EachFrameFallsDueOnItsDeadline)
{
    ClsVideoFrameClock clock;
    clock.Start(startMs, 30, 25);
    EXPECT_EQ(clock.FramesDue(startMs), 0u);
    EXPECT_EQ(clock.MsToNextFrame(startMs), 34);
    EXPECT_EQ(clock.FramesDue(startMs + 33), 0u);
    EXPECT_EQ(clock.FramesDue(startMs + 34), 1u);
    EXPECT_EQ(clock.MsToNextFrame(startMs + 34), 33);
    EXPECT_EQ(clock.FramesDue(startMs + 100), 3u);
    EXPECT_EQ(clock.MsToNextFrame(startMs + 100), 34);
}

// A step that comes two frames late takes both, so the video keeps time; one
// that comes very late takes a few and drops the rest.
TEST(VideoFrameClockTest, ALateStepCatchesUpAFewFrames)
{
    ClsVideoFrameClock clock;
    clock.Start(startMs, 30, 25);
    EXPECT_EQ(clock.TakeDueFrames(startMs + 34), 1u);
    EXPECT_EQ(clock.TakeDueFrames(startMs + 34), 0u);
    EXPECT_EQ(clock.TakeDueFrames(startMs + 100), 2u);
    EXPECT_EQ(clock.TakeDueFrames(startMs + 2000), ClsVideoFrameClock::maxCatchUpFrames);
    EXPECT_EQ(clock.TakeDueFrames(startMs + 2034), 1u);
}

// Without a stated rate the fallback holds; a clock not started never has a
// frame due.
TEST(VideoFrameClockTest, TheFallbackRateHoldsAndNothingIsDueBeforeTheStart)
{
    ClsVideoFrameClock idle;
    EXPECT_EQ(idle.TakeDueFrames(startMs + 100000), 0u);
    EXPECT_EQ(idle.MsToNextFrame(startMs), ClsVideoFrameClock::maxWaitMs);
    ClsVideoFrameClock clock;
    clock.Start(startMs, 0, 25);
    EXPECT_EQ(clock.MsToNextFrame(startMs), 40);
    EXPECT_EQ(FramesOver(clock, 10000), 250u);
}
