#include "platform/TickClock.h"

#include <gtest/gtest.h>

TEST(TickClockTest, ManualClockMovesOnlyWhenAdvanced)
{
    UseManualTickClock(1000);
    EXPECT_EQ(TickCountMs(), 1000u);
    EXPECT_EQ(TickCountMs(), 1000u);
    AdvanceTickClock(157);
    EXPECT_EQ(TickCountMs(), 1157u);
    UseSystemTickClock();
}

TEST(TickClockTest, SystemClockNeverGoesBack)
{
    UseSystemTickClock();
    const uint64_t first = TickCountMs();
    EXPECT_GE(TickCountMs(), first);
}
