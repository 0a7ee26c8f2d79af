/*
 * Moves a number through a queue of eased segments timed on the millisecond tick. AnimateTo
 * appends a segment chained to the last target, and Update folds ended segments into the starting
 * value and adds the eased part of running ones. Add, Minus and Divide return copies whose value
 * and segment ends change alike.
 */
#include "graphics/AnimatedValue.h"

#include "platform/TickClock.h"

#include <algorithm>
#include <cmath>

void ClsAnimatedValue::AnimateTo(double target, int32_t durationMs, int32_t easing, double param)
{
    const uint64_t now = TickCountMs();
    // A negative duration counts as 0, and no end comes before the tail's, so segment ends never
    // decrease along the queue.
    uint64_t end = now + uint64_t(std::max(durationMs, 0));
    double from = value;
    if (segments.tail)
    {
        end = std::max(end, segments.tail->value.endTick);
        from = segments.tail->value.to;
    }
    if (from == target) return;
    segments.Append({from, now, target, end, easing, param, std::pow(param, -10.0)});
}

namespace
{
// How far along its distance a running segment is at fraction t of its time.
double EasedPart(const ClsAnimationSegment& segment, double t)
{
    const double d = segment.to - segment.from;
    switch (segment.easing)
    {
    case ClsAnimatedValue::easeLinear:
        return t * d;
    case ClsAnimatedValue::easeExponentialOut:
        // With param 1.2, factor is about 0.16, so t = 0 gives 0 and t = 1 gives (1 - 0.16) d +
        // 0.16 d = d.
        return (1 - std::pow(segment.param, -10 * t)) * d + t * d * segment.factor;
    case ClsAnimatedValue::easeExponentialInOut:
    {
        // u is factor at t = 0, 1 at t = 0.5 and 2 - factor at t = 1, giving 0, half of d and d.
        const double u = t < 0.5 ? std::pow(segment.param, 10 * (2 * t - 1))
                                 : 2 - std::pow(segment.param, -10 * (2 * t - 1));
        return 0.5 * d * u + (t - 0.5) * d * segment.factor;
    }
    default:
        return 0;
    }
}
} // namespace

bool ClsAnimatedValue::Update()
{
    const uint64_t now = TickCountMs();
    lastTick = now;
    if (!segments.head) return false;
    // Segments chain, so their contributions add up from the first one's
    // start; and none ends before the one queued ahead of it, so those that
    // have finished are always at the front.
    double sum = segments.head->value.from;
    while (segments.head && now >= segments.head->value.endTick)
    {
        sum += segments.head->value.to - segments.head->value.from;
        segments.PopFront();
    }
    for (const ClsListNode<ClsAnimationSegment>* node = segments.head; node; node = node->next)
    {
        const ClsAnimationSegment& segment = node->value;
        // Ends never decrease, so each remaining segment ends after now and t lies between 0 and
        // 1: start 1000, end 1400 and now 1100 give t = 0.25, which adds 25 on a linear move of
        // 100.
        if (now <= segment.startTick) continue;
        const double t = double(now - segment.startTick) / double(segment.endTick - segment.startTick);
        sum += EasedPart(segment, t);
    }
    value = sum;
    return true;
}

namespace
{
template <class Change> ClsAnimatedValue Shifted(const ClsAnimatedValue& source, Change change)
{
    ClsAnimatedValue result(source);
    result.value = change(result.value);
    for (ClsListNode<ClsAnimationSegment>* node = result.segments.head; node; node = node->next)
    {
        node->value.from = change(node->value.from);
        node->value.to = change(node->value.to);
    }
    return result;
}
} // namespace

ClsAnimatedValue ClsAnimatedValue::Add(double number) const
{
    return Shifted(*this, [number](double v) { return v + number; });
}

ClsAnimatedValue ClsAnimatedValue::Minus(double number) const
{
    return Shifted(*this, [number](double v) { return v - number; });
}

ClsAnimatedValue ClsAnimatedValue::Divide(double number) const
{
    return Shifted(*this, [number](double v) { return v / number; });
}

ClsAnimatedValue Add(double number, ClsAnimatedValue value)
{
    return value.Add(number);
}

bool ClsAnimatedValue::NotEquals(const ClsAnimatedValue& other) const
{
    if (!(value == other.value) || segments.count != other.segments.count) return true;
    // Equal counts keep theirs in step with mine; only targets are compared, not starts, times or
    // curves.
    for (const ClsListNode<ClsAnimationSegment>*mine = segments.head, *theirs = other.segments.head; mine;
         mine = mine->next, theirs = theirs->next)
        if (!(mine->value.to == theirs->value.to)) return true;
    return false;
}
