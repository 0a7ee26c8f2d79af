#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "graphics/AnimatedValue.h"
#include "graphics/Colour.h"
#include "graphics/Font.h"
#include "toolkit/View.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>

// A segmented choice: labelled segments side by side, each as wide as its
// label's share of the whole width, and a rounded marker under the selected
// one that glides to a new selection. A click on a segment selects it and
// fires the callback, also when it was selected already. Core thread only.
class ClsToggleView : public ClsView
{
public:
    static constexpr int32_t fontSize = 18;
    static constexpr int32_t markerMoveMs = 200;

    struct Segment
    {
        ClsFontText label;
        ClsColour markerColour;
        ClsColour labelColour;
    };

    ~ClsToggleView() override;

    // The font and the segments "On" (0) and "Off" (1), "Off" selected.
    void Init();
    // Grows the segments up to index when needed.
    bool SetSegment(int64_t index, const ClsString& label, const ClsColour& markerColour);
    // Selects index with the marker gliding there, without a callback;
    // nothing when it is selected already.
    void SetSelected(int64_t index);
    void SetCallback(const ClsPointer<ClsView>& target, ClsViewCallbackFunction function);

    int64_t Selected() const { return selected; }
    uint64_t SegmentCount() const { return segments.count; }
    const Segment& SegmentAt(uint64_t index) const { return segments.items[index]; }
    double Scale() const { return scale; }
    const ClsAnimatedValue& MarkerLeft() const { return markerLeft; }
    const ClsAnimatedValue& MarkerRight() const { return markerRight; }

    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    // Always, so that a press comes back as a click.
    bool ClaimPress(int32_t pointX, int32_t pointY) override;
    bool OnClick(int32_t pointX, int32_t pointY) override;

private:
    int32_t LabelWidthSum() const;
    // Moves the marker under the selected segment for a toggle width
    // newWidth, gliding or at once.
    void UpdateSelection(int32_t newWidth, bool animate);

    ClsArray<Segment> segments;
    int64_t selected = 0;
    ClsAnimatedValue markerLeft;
    ClsAnimatedValue markerRight;
    // Pixels of toggle per pixel of label.
    double scale = 0;
    ClsFont font;
    ClsViewCallback callback;
};
