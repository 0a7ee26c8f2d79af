#pragma once

#include "foundation/String.h"
#include "graphics/Colour.h"
#include "graphics/Font.h"
#include "toolkit/SliderView.h"
#include "toolkit/TableRowView.h"
#include "toolkit/ToggleView.h"

#include <cstdint>

// A table row with a label at its left and a control that reports every
// change to the table holding the row, as a change of that row; the screen
// then reads the control's value from the row. The control fills the row
// right of the label, or keeps a fixed width at the row's right end.
class ClsTableControlRowView : public ClsTableRowView
{
public:
    static constexpr int32_t labelSize = 18;
    static constexpr int32_t labelInset = 15;
    // Between the label and the control.
    static constexpr int32_t labelGap = 30;

    // Sets the label; without a fixed control width the control moves to
    // make room for it.
    void SetTitle(const ClsString& text);
    // 0 lets the control fill the row.
    void SetControlWidth(int32_t width);

    const ClsFontText& Label() const { return label; }

    bool Draw(ClsViewDraw* node) override;

protected:
    ClsTableControlRowView();

    // The callback the row registers with its control.
    static bool OnControlChanged(ClsView* target, const ClsPointer<ClsView>& sender);
    void RelayoutAtCurrentSize() { Layout(FinalWidth(), FinalHeight()); }

    ClsFont labelFont;
    ClsFontText label;
    int32_t controlWidth = 0;
};

// A label and a slider, whose range is 0 to 1 unless the screen sets one.
class ClsTableSliderRowView : public ClsTableControlRowView
{
public:
    ClsTableSliderRowView();

    // No report to the table.
    void SetValue(double value) { slider.SetValue(value); }

    ClsSliderView& Slider() { return slider; }

    bool Layout(int32_t newWidth, int32_t newHeight) override;

private:
    ClsSliderView slider;
};

// A label and a segmented toggle, "On" and "Off" unless the screen sets
// other segments.
class ClsTableToggleRowView : public ClsTableControlRowView
{
public:
    ClsTableToggleRowView();

    void SetToggleWidth(int32_t width) { SetControlWidth(width); }
    bool SetSegment(int64_t index, const ClsString& text, const ClsColour& markerColour)
    {
        return toggle.SetSegment(index, text, markerColour);
    }
    // The marker glides there; no report to the table.
    void SetSelected(int64_t index) { toggle.SetSelected(index); }

    ClsToggleView& Toggle() { return toggle; }

    bool Layout(int32_t newWidth, int32_t newHeight) override;

private:
    ClsToggleView toggle;
};
