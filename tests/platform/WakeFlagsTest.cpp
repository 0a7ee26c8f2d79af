#include "platform/WakeFlags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(WakeFlagsTest, TakesOnlyTheFlagsAskedFor)
{
    ClsWakeFlags flags;
    flags.Raise(1 | 4);
    flags.Raise(4);
    EXPECT_EQ(flags.WaitAndTake(4 | 8), 4u);
    EXPECT_EQ(flags.WaitAndTake(1 | 2), 1u);
    flags.Raise(2);
    EXPECT_EQ(flags.WaitAndTake(2 | 4), 2u);
}

TEST(WakeFlagsTest, AWaiterWakesForItsFlagAndLeavesTheOthers)
{
    ClsWakeFlags flags;
    std::atomic<uint32_t> taken{0};
    std::thread waiter([&] { taken = flags.WaitAndTake(1); });
    flags.Raise(2);
    flags.Raise(1);
    waiter.join();
    EXPECT_EQ(taken.load(), 1u);
    EXPECT_EQ(flags.WaitAndTake(2), 2u);
}

TEST(WakeFlagsTest, NoRaiseIsLostBetweenThreads)
{
    // Each raise follows a step of the count; the waiter must see every
    // step, taking as many wakes as it needs.
    ClsWakeFlags flags;
    std::atomic<uint64_t> count{0};
    constexpr uint64_t steps = 20000;
    std::thread raiser([&] {
        for (uint64_t i = 0; i < steps; ++i)
        {
            count.fetch_add(1);
            flags.Raise(1);
        }
    });
    while (count.load() < steps)
        ASSERT_EQ(flags.WaitAndTake(1), 1u);
    raiser.join();
}
