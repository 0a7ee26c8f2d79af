#pragma once

#include "graphics/AnimatedValue.h"
#include "toolkit/View.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>

// A horizontal slider for a value in [min, max]: a press anywhere jumps the
// thumb under the pointer, a drag moves it, and the owner's callback hears of
// the value at the press, at every drag step and once more at the release.
// The thumb is not drawn until a value is given. Core thread only.
//
// A slider with no range (max not above min) or no room for its thumb to
// travel (no wider than the thumb) refuses the press and leaves its value
// alone, since no pointer position maps to a value there.
class ClsSliderView : public ClsView
{
public:
    // The owner writes a dragged value to its store at most this often.
    static constexpr uint64_t storeIntervalMs = 100;

    ClsSliderView();
    ~ClsSliderView() override;

    // Stores the value when it differs or none was set yet; no callback.
    void SetValue(double newValue);
    void SetRange(double newMin, double newMax);
    void SetCallback(const ClsPointer<ClsView>& target, ClsViewCallbackFunction function);

    double Value() const { return value; }
    double Min() const { return min; }
    double Max() const { return max; }
    bool HasValue() const { return valueSet; }
    // The x of the thumb's centre.
    const ClsAnimatedValue& ThumbPosition() const { return thumb; }
    // From the press until the release.
    bool IsAdjusting() const { return adjusting; }
    // Whether the owner, hearing of a change, should write the value to its
    // store now: always once the pointer has let go (and for any change the
    // pointer did not make), and at most once per storeIntervalMs while the
    // pointer holds the slider, so that a drag does not write at every
    // move. Each true answer counts as a write.
    bool ClaimStore();

    bool ClaimDrag(int32_t pointX, int32_t pointY) override;
    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool OnDrag(int32_t pointX, int32_t pointY, int32_t dx, int32_t dy) override;
    bool OnDragEnd(int32_t pointX, int32_t pointY, float vx, float vy) override;

private:
    bool CanMapPointer() const;
    // Moves the value under the pointer; false when no value maps there.
    bool FollowPointer(int32_t pointX);
    // Places the thumb at once for a slider width newWidth.
    void UpdateThumbs(int32_t newWidth);
    bool Report();

    double value = 0;
    double min = 0;
    double max = 1;
    bool valueSet = false;
    ClsAnimatedValue thumb;
    int32_t thumbSize = 0;
    int32_t thumbHalfWidth = 0;
    ClsViewCallback callback;
    bool adjusting = false;
    bool storedWhileAdjusting = false;
    uint64_t lastStoreTick = 0;
};
