/*
 * Checks ClsAnimatedValue against a ManualClock that is created first in each test and moved
 * forward by hand, so every Update reads an exact elapsed time. The tests cover each easing curve,
 * the true/false result of Update, queued segments, derived and copied values, and NotEquals.
 * Values move only when Update is called: AnimateTo queues a segment, and the tests then advance
 * the clock and call Update before reading value.
 */
#include "graphics/AnimatedValue.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(AnimatedValueTest, EasingsAtTheirMidpoints)
{
    // One easing code, the value expected halfway through a 1000 ms move from 0 to 100, and how
    // far off it may be.
    struct Case
    {
        int32_t easing;
        double expected, tolerance;
    };
    // Exponential out at t = 0.5 is 1 - 1.2^-5 + 0.5 * 1.2^-10 of the way.
    const Case cases[] = {{ClsAnimatedValue::easeLinear, 50.0, 1e-9},
                          {ClsAnimatedValue::easeExponentialOut, 67.9, 0.05},
                          {ClsAnimatedValue::easeExponentialInOut, 50.0, 1e-9},
                          {1, 0.0, 0.0}};
    for (const Case& c : cases)
    {
        // A fresh clock per case, so each AnimateTo starts at the same time.
        ManualClock clock;
        ClsAnimatedValue value;
        value.AnimateTo(100, 1000, c.easing, 1.2);
        clock.Advance(500);
        EXPECT_TRUE(value.Update());
        EXPECT_NEAR(value.value, c.expected, c.tolerance) << "easing " << c.easing;
    }
}

TEST(AnimatedValueTest, CurvesStartAtTheSourceAndEndExactlyOnTheTarget)
{
    // Each curve moves from 10 toward -3.25: the first Update, before any time passes, reports a
    // change but leaves the value at 10. One millisecond later it must already be below 10, and at
    // 400 ms it must equal the target exactly, not just nearly.
    for (const int32_t easing : {0, 2, 3})
    {
        ManualClock clock;
        ClsAnimatedValue value(10);
        value.AnimateTo(-3.25, 400, easing, 1.2);
        EXPECT_TRUE(value.Update());
        EXPECT_DOUBLE_EQ(value.value, 10);
        clock.Advance(1);
        value.Update();
        EXPECT_LT(value.value, 10);
        clock.Advance(399);
        EXPECT_TRUE(value.Update());
        EXPECT_EQ(value.value, -3.25) << "easing " << easing;
        EXPECT_FALSE(value.IsAnimating());
    }
}

// Update answers true once when the last segment ends, then false, and an
// idle value stays where it is.
TEST(AnimatedValueTest, UpdateReportsTheEndOnce)
{
    ManualClock clock;
    ClsAnimatedValue value(5);
    // An idle value reports no change and keeps its value.
    EXPECT_FALSE(value.Update());
    EXPECT_EQ(value.value, 5);
    value.AnimateTo(8, 100, ClsAnimatedValue::easeLinear, 1.2);
    // Advancing past the segment's end lands the value on its target rather than overshooting it.
    clock.Advance(150);
    EXPECT_TRUE(value.Update());
    EXPECT_EQ(value.value, 8);
    EXPECT_FALSE(value.Update());
    EXPECT_EQ(value.value, 8);
    // Even an Update that changes nothing records the current time in lastTick.
    EXPECT_EQ(value.lastTick, clock.Now());
}

// A second move that would end sooner than the running one is stretched to
// end with it, and the value arrives at the second target.
TEST(AnimatedValueTest, ShorterSecondSegmentEndsWithTheFirst)
{
    ManualClock clock;
    ClsAnimatedValue value;
    value.AnimateTo(100, 1000, ClsAnimatedValue::easeLinear, 1.2);
    clock.Advance(200);
    value.AnimateTo(40, 100, ClsAnimatedValue::easeLinear, 1.2);
    // The second move is queued as its own segment, and its end tick is set to the first one's.
    ASSERT_EQ(value.segments.count, 2u);
    EXPECT_EQ(value.segments.tail->value.endTick, value.segments.head->value.endTick);
    // Target gives the last queued target, not the one that is moving now.
    EXPECT_EQ(value.Target(), 40);
    clock.Advance(400);
    EXPECT_TRUE(value.Update());
    // At 600 ms, segments add up: the first contributes 60 (0.6 of 100), and the second adds its
    // change of 40 - 100 = -60 times its progress 400/800 = 0.5, so 60 - 30 = 30.
    EXPECT_DOUBLE_EQ(value.value, 60 - 60 * 0.5);
    clock.Advance(400);
    EXPECT_TRUE(value.Update());
    EXPECT_EQ(value.value, 40);
    EXPECT_FALSE(value.IsAnimating());
}

TEST(AnimatedValueTest, MovingToWhereItWillBeQueuesNothing)
{
    ManualClock clock;
    ClsAnimatedValue value(3);
    // A move to the current value queues nothing.
    value.AnimateTo(3, 100, ClsAnimatedValue::easeLinear, 1.2);
    EXPECT_FALSE(value.IsAnimating());
    value.AnimateTo(9, 100, ClsAnimatedValue::easeLinear, 1.2);
    // A move to the target already queued adds no second segment, even with a different duration.
    value.AnimateTo(9, 500, ClsAnimatedValue::easeLinear, 1.2);
    EXPECT_EQ(value.segments.count, 1u);
}

TEST(AnimatedValueTest, ZeroDurationLandsAtTheNextUpdate)
{
    ManualClock clock;
    ClsAnimatedValue value(1);
    // With zero duration, the value still changes only when Update runs.
    value.AnimateTo(2, 0, ClsAnimatedValue::easeExponentialOut, 1.2);
    EXPECT_EQ(value.value, 1);
    EXPECT_TRUE(value.Update());
    EXPECT_EQ(value.value, 2);
}

// Derived values move in step with their source; copies go their own way.
TEST(AnimatedValueTest, DerivedValuesAndCopiesKeepTheTiming)
{
    ManualClock clock;
    ClsAnimatedValue value;
    value.AnimateTo(100, 1000, ClsAnimatedValue::easeLinear, 1.2);
    // Derived values share the source's timing. The half targets 50, and at 250 ms it reads 12.5.
    // The shifted value reads 25 + 10 - 4 = 31.
    ClsAnimatedValue half = value.Divide(2);
    ClsAnimatedValue shifted = Add(10, value).Minus(4);
    ClsAnimatedValue copy = value;
    EXPECT_EQ(half.Target(), 50);
    clock.Advance(250);
    value.Update();
    half.Update();
    shifted.Update();
    EXPECT_DOUBLE_EQ(half.value, 12.5);
    EXPECT_DOUBLE_EQ(shifted.value, 31);
    // The copy gets its own segment list, so animating it leaves the source with one segment.
    copy.AnimateTo(0, 10, ClsAnimatedValue::easeLinear, 1.2);
    EXPECT_EQ(value.segments.count, 1u);
    EXPECT_EQ(copy.segments.count, 2u);
}

TEST(AnimatedValueTest, NotEqualsComparesValuesAndQueuedTargets)
{
    ManualClock clock;
    ClsAnimatedValue a(1), b(1);
    EXPECT_FALSE(a.NotEquals(b));
    // NotEquals compares current values and the last queued targets, not durations or easing
    // codes. Two moves to 5 compare equal even though they take 100 and 300 ms with different
    // easings.
    a.AnimateTo(5, 100, 0, 1.2);
    EXPECT_TRUE(a.NotEquals(b));
    b.AnimateTo(5, 300, 2, 1.2);
    EXPECT_FALSE(a.NotEquals(b));
    b.AnimateTo(6, 300, 2, 1.2);
    EXPECT_TRUE(a.NotEquals(b));
    ClsAnimatedValue nan(std::nan(""));
    // NaN is unequal even to itself, as in IEEE comparison.
    EXPECT_TRUE(nan.NotEquals(nan));
}
