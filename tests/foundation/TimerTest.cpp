#include "foundation/Timer.h"

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

namespace
{
constexpr int32_t timerId = 7;

// A loop that spends a while outside its mutex before each message.
class SlowLoop : public ClsMessageLoop
{
public:
    ~SlowLoop() override { Stop(); }

protected:
    void Step() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ClsMessageLoop::Step();
    }
};

// Runs a timer whose first tick does the given work and whose second tick
// stops it; gives the number of ticks delivered once the loop is idle.
int TicksWhenTheSecondStopsTheTimer(ClsMessageLoop& loop, int32_t intervalMs,
                                    const std::function<void()>& firstTick)
{
    ClsTimer timer;
    std::promise<void> secondTick;
    std::atomic<int> ticks{0};
    RecordingTarget owner(
        [&](int32_t, uint64_t)
        {
            const int tick = ++ticks;
            if (tick == 1)
                firstTick();
            else if (tick == 2)
            {
                timer.Stop();
                secondTick.set_value();
            }
        });
    timer.Start(&loop, &owner, timerId, intervalMs);
    secondTick.get_future().wait();
    RecordingTarget idle;
    EXPECT_TRUE(loop.Send(&idle, 0, 0));
    return ticks;
}

// Lets timers run for as long as a probe timer of the given period takes to
// tick that many times on a loop of its own: an event to wait on, where a
// sleep would guess at the speed of the machine.
void LetPeriodsPass(int32_t intervalMs, size_t periods)
{
    ClsMessageLoop loop;
    loop.Start(0);
    RecordingTarget probe;
    ClsTimer timer;
    timer.Start(&loop, &probe, timerId, intervalMs);
    EXPECT_TRUE(WaitUntil([&] { return probe.Count() >= periods; }));
    timer.Stop();
}
} // namespace

TEST(TimerTest, TicksReachTheOwnerWithItsId)
{
    ClsMessageLoop loop;
    loop.Start(0);
    RecordingTarget owner;
    ClsTimer timer;
    timer.Start(&loop, &owner, timerId, 2);
    EXPECT_TRUE(WaitUntil([&] { return owner.Count() >= 3; }));
    timer.Stop();
    for (int32_t message : owner.Received())
        EXPECT_EQ(message, timerId);
}

TEST(TimerTest, SlowHandlerGetsExactlyOneTickAfterwards)
{
    ClsMessageLoop loop;
    loop.Start(0);
    EXPECT_EQ(TicksWhenTheSecondStopsTheTimer(
                  loop, 3, [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }),
              2);
}

TEST(TimerTest, TicksDoNotPileUpWhileTheLoopIsBusy)
{
    SlowLoop loop;
    loop.Start(0);
    RecordingTarget busy;
    // Keeps the loop busy for many periods, with its mutex free between
    // messages, so that the timer could queue a tick in every period.
    const auto keepBusy = [&]
    {
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(loop.Post(&busy, i, 0));
    };
    EXPECT_EQ(TicksWhenTheSecondStopsTheTimer(loop, 1, keepBusy), 2);
    EXPECT_EQ(busy.Count(), 50u);
}

TEST(TimerTest, TimerStoppedInsideItsOwnTickDeliversNoMore)
{
    ClsMessageLoop loop;
    loop.Start(0);
    ClsTimer timer;
    std::atomic<int> ticks{0};
    RecordingTarget owner(
        [&](int32_t, uint64_t)
        {
            ++ticks;
            timer.Stop();
        });
    timer.Start(&loop, &owner, timerId, 2);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 1; }));
    LetPeriodsPass(2, 15);
    RecordingTarget probe;
    ASSERT_TRUE(loop.Send(&probe, 0, 0));
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(TimerTest, DestroyedTimerTakesItsQueuedTickWithIt)
{
    ClsMessageLoop loop;
    RecordingTarget owner;
    auto timer = std::make_unique<ClsTimer>();
    timer->Start(&loop, &owner, timerId, 1);
    ASSERT_TRUE(WaitUntil([&] { return loop.QueuedCount() == 1; }));
    LetPeriodsPass(1, 10);
    EXPECT_EQ(loop.QueuedCount(), 1u) << "one tick at a time";
    timer.reset();
    loop.Start(0);
    RecordingTarget probe;
    ASSERT_TRUE(loop.Send(&probe, 0, 0));
    EXPECT_EQ(owner.Count(), 0u);
}

TEST(TimerTest, RestartWithAnotherPeriodAndLoop)
{
    ClsMessageLoop first, second;
    first.Start(0);
    second.Start(0);
    RecordingTarget owner;
    ClsTimer timer;
    timer.Start(&first, &owner, 1, 2);
    ASSERT_TRUE(WaitUntil([&] { return owner.Count() >= 1; }));
    timer.Stop();
    timer.Start(&second, &owner, 2, 1);
    ASSERT_TRUE(WaitUntil([&] { return owner.Received().back() == 2; }));
    EXPECT_EQ(timer.BoundLoop(), &second);
    EXPECT_EQ(timer.IntervalMs(), 1);
}

TEST(TimerTest, ZeroIntervalNeverTicks)
{
    ClsMessageLoop loop;
    loop.Start(0);
    RecordingTarget owner;
    ClsTimer timer;
    timer.Start(&loop, &owner, timerId, 0);
    LetPeriodsPass(1, 20);
    RecordingTarget probe;
    ASSERT_TRUE(loop.Send(&probe, 0, 0));
    EXPECT_EQ(owner.Count(), 0u);
}
