#pragma once

#include "foundation/List.h"

#include <cstdint>

// One eased move of an animated value, on the millisecond tick.
struct ClsAnimationSegment
{
    double from = 0;
    uint64_t startTick = 0;
    double to = 0;
    uint64_t endTick = 0;
    int32_t easing = 0;
    double param = 0;
    // pow(param, -10): the amount by which the exponential curves miss their
    // ends, corrected so that each starts at 0 and ends at exactly the distance.
    double factor = 0;
};

// A number moving towards one or more targets along eased curves. Segments
// form a chain: each starts at the previous one's target, so once all have
// ended the value equals the last target exactly. Nothing advances by itself:
// the owner calls Update. Used by one thread at a time; a copy carries its
// segments along and then evolves on its own.
class ClsAnimatedValue
{
public:
    static constexpr int32_t easeLinear = 0;
    static constexpr int32_t easeExponentialOut = 2;
    static constexpr int32_t easeExponentialInOut = 3;

    ClsAnimatedValue() = default;
    explicit ClsAnimatedValue(double start) : value(start) {}

    // Queues a move towards target that starts now and ends durationMs from
    // now, but never before the moves already queued. Moving to the value it
    // would reach anyway queues nothing. A duration of 0 lands at the next
    // Update.
    void AnimateTo(double target, int32_t durationMs, int32_t easing, double param);
    // Evaluates the value at the current tick and drops the segments that have
    // ended. True when any segment was queued at the start of the call.
    bool Update();
    // Where the value ends up: the last queued target, or the value itself.
    double Target() const { return segments.tail ? segments.tail->value.to : value; }
    bool IsAnimating() const { return segments.count != 0; }

    // Values derived from this one that move in step with it.
    ClsAnimatedValue Add(double number) const;
    ClsAnimatedValue Minus(double number) const;
    ClsAnimatedValue Divide(double number) const;

    // True when the values or the queued targets differ (NaN differs).
    bool NotEquals(const ClsAnimatedValue& other) const;

    ClsList<ClsAnimationSegment> segments;
    double value = 0;
    uint64_t lastTick = 0;
};

ClsAnimatedValue Add(double number, ClsAnimatedValue value);
