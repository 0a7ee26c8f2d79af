/*
 * A horizontal slider that maps a value within min .. max to a thumb position and back. SetValue,
 * SetRange and layouts place the thumb from the value; a press or drag maps the pointer's x to a
 * value and reports it through the callback, whose refusal ends the press. ClaimStore lets the
 * callback store at most once per interval while a drag lasts, and always once the drag has ended.
 * Draw paints the background, the grey track and, once a value is set, the accent thumb.
 */
#include "toolkit/SliderView.h"

#include "platform/TickClock.h"
#include "graphics/Draw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

#include <algorithm>

namespace
{
constexpr int32_t thumbInsetY = 2;
constexpr int32_t trackThickness = 3;
constexpr int32_t trackGrey = 128;
} // namespace

ClsSliderView::ClsSliderView()
    : thumbSize(Theme().sliderThumbSize), thumbHalfWidth(Theme().sliderThumbSize / 2)
{
    UpdateThumbs(FinalWidth());
}

ClsSliderView::~ClsSliderView()
{
    // Cleared so the callback no longer points at its target once the slider is gone.
    callback.target.Clear();
}

void ClsSliderView::SetValue(double newValue)
{
    // The first SetValue always applies, even when it equals the default value.
    if (valueSet && newValue == value) return;
    value = newValue;
    valueSet = true;
    UpdateThumbs(FinalWidth());
    SetDirty(true);
}

void ClsSliderView::SetRange(double newMin, double newMax)
{
    min = newMin;
    max = newMax;
    UpdateThumbs(FinalWidth());
    SetDirty(true);
}

void ClsSliderView::SetCallback(const ClsPointer<ClsView>& target, ClsViewCallbackFunction function)
{
    callback.target = target;
    callback.function = function;
}

bool ClsSliderView::ClaimStore()
{
    const uint64_t now = TickCountMs();
    // Outside a drag every store is allowed and the throttle restarts; inside one, the first store
    // passes and later ones wait storeIntervalMs. With an interval of 500: allowed at 0, refused
    // at 200, allowed at 600.
    if (!adjusting)
    {
        storedWhileAdjusting = false;
        return true;
    }
    if (storedWhileAdjusting && now - lastStoreTick < storeIntervalMs) return false;
    storedWhileAdjusting = true;
    lastStoreTick = now;
    return true;
}

void ClsSliderView::UpdateThumbs(int32_t newWidth)
{
    // Without a range every value sits at the left end.
    const double fraction = max > min ? (value - min) / (max - min) : 0.0;
    const int32_t inset = Theme().sliderTrackInset;
    // thumb.value is the thumb's centre: width 200, thumb 20 and inset 10 give travel 170, and a
    // fraction of 0.5 puts the centre at 85 + 5 + 10 = 100.
    const int32_t travel = newWidth - thumbSize - inset;
    // Dropping running segments makes the new position take effect at once.
    thumb.segments.Clear();
    thumb.value = static_cast<int32_t>(travel * fraction) + inset / 2 + thumbHalfWidth;
}

bool ClsSliderView::CanMapPointer() const
{
    // Mapping divides by the width less the thumb and by the range, so both must be positive.
    return max > min && FinalWidth() > thumbSize;
}

bool ClsSliderView::FollowPointer(int32_t pointX)
{
    if (!CanMapPointer()) return false;
    // With width 200 and thumb 20, a pointer at 100 gives 90 / 180 = 0.5, halfway through the
    // range; pointers beyond either end clamp to min or max.
    const double along = double(pointX - thumbHalfWidth) / double(FinalWidth() - thumbSize);
    value = (max - min) * std::clamp(along, 0.0, 1.0) + min;
    valueSet = true;
    UpdateThumbs(FinalWidth());
    SetDirty(true);
    return true;
}

bool ClsSliderView::Report()
{
    // With no callback the press is kept.
    if (!callback.IsSet()) return true;
    return callback.Call(Self());
}

bool ClsSliderView::ClaimDrag(int32_t pointX, int32_t)
{
    if (!FollowPointer(pointX)) return false;
    // Set before Report so a store from the callback sees a drag in progress, and the cleared flag
    // lets its first store through.
    adjusting = true;
    storedWhileAdjusting = false;
    // Refused, the press goes elsewhere and no release will end it here.
    adjusting = Report();
    return adjusting;
}

bool ClsSliderView::OnDrag(int32_t pointX, int32_t, int32_t, int32_t)
{
    // A pointer that cannot be mapped keeps the drag without reporting.
    if (!FollowPointer(pointX)) return true;
    return Report();
}

bool ClsSliderView::OnDragEnd(int32_t, int32_t, float, float)
{
    // Cleared before the final Report, so its store is always allowed.
    adjusting = false;
    return Report();
}

bool ClsSliderView::Layout(int32_t newWidth, int32_t)
{
    UpdateThumbs(newWidth);
    return true;
}

bool ClsSliderView::Draw(ClsViewDraw* node)
{
    const ClsTheme& theme = Theme();
    const int32_t w = FinalWidth();
    const int32_t h = FinalHeight();
    node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(w),
                                         ClsAnimatedValue(h), ThemeControlBackground(), ClsAnimatedValue(255),
                                         theme.sliderBackgroundRadius));
    ClsColour grey;
    grey.FromRgb(trackGrey, trackGrey, trackGrey);
    const int32_t inset = theme.sliderTrackInset;
    node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(inset), ClsAnimatedValue((h - trackThickness) / 2),
                                         ClsAnimatedValue(w - inset), ClsAnimatedValue((h + trackThickness) / 2),
                                         grey, ClsAnimatedValue(255), theme.sliderTrackRadius));
    // No thumb is drawn until a value has been set.
    if (valueSet)
        node->AddDraw(new ClsRoundedRectDraw(thumb.Minus(thumbHalfWidth), ClsAnimatedValue(thumbInsetY),
                                             thumb.Add(thumbHalfWidth), ClsAnimatedValue(h - thumbInsetY),
                                             theme.accent, ClsAnimatedValue(255), theme.sliderThumbRadius));
    return thumb.IsAnimating();
}
