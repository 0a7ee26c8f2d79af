/*
 * Lays out and draws table rows that pair a left label with a slider or a segmented toggle. Both
 * controls share one static callback, which turns each control change into the row's own change
 * report. The base class draws the label. Each subclass's Layout places its control either from
 * the label width or from a fixed control width at the row's right end.
 */
#include "toolkit/TableControlRowView.h"

#include "graphics/FontDraw.h"
#include "toolkit/Theme.h"

namespace
{
// Between the control and the row's right end.
constexpr int32_t rightInset = 15;
} // namespace

ClsTableControlRowView::ClsTableControlRowView()
{
    labelFont.Acquire(ThemeFontPath(Theme().regularFont), labelSize);
    label.SetFont(&labelFont);
}

void ClsTableControlRowView::SetTitle(const ClsString& text)
{
    label.SetText(text);
    // Only a control that fills the space beside the label depends on the label width, so a
    // fixed-width control needs no new layout.
    if (controlWidth == 0) RelayoutAtCurrentSize();
    SetDirty(true);
}

void ClsTableControlRowView::SetControlWidth(int32_t width)
{
    controlWidth = width;
    RelayoutAtCurrentSize();
}

bool ClsTableControlRowView::OnControlChanged(ClsView* target, const ClsPointer<ClsView>&)
{
    // The row registered itself through Self() when it set the callback, so the target is the row
    // that owns the control.
    return static_cast<ClsTableControlRowView*>(target)->ReportChange();
}

bool ClsTableControlRowView::Draw(ClsViewDraw* node)
{
    const bool animating = ClsTableRowView::Draw(node);
    node->AddDraw(new ClsFontDraw(labelFont, label.Text(), ClsAnimatedValue(labelInset), labelInset, LabelColour(),
                                  ClsAnimatedValue(255), 0, 0));
    return animating;
}

ClsTableSliderRowView::ClsTableSliderRowView()
{
    slider.SetCallback(Self(), OnControlChanged);
    AddChild(ClsPointer<ClsView>::FromUnowned(&slider));
}

bool ClsTableSliderRowView::Layout(int32_t newWidth, int32_t newHeight)
{
    const int32_t right = newWidth - rightInset;
    // For a 320-pixel row and a 60-pixel label, right is 305 and width is 305 - 60 - 30 = 215, so
    // the slider starts at 90.
    const int32_t width = controlWidth != 0 ? controlWidth : right - label.Width() - labelGap;
    const int32_t insetY = Theme().sliderRowInsetY;
    slider.SetPosition(right - width, insetY, 0, 0, 0);
    slider.SetSize(width, newHeight - 2 * insetY, 0, 0, 0);
    return false;
}

ClsTableToggleRowView::ClsTableToggleRowView()
{
    toggle.Init();
    toggle.SetCallback(Self(), OnControlChanged);
    AddChild(ClsPointer<ClsView>::FromUnowned(&toggle));
}

bool ClsTableToggleRowView::Layout(int32_t newWidth, int32_t newHeight)
{
    // With no label and no fixed width, the toggle spans the row less one label inset on each
    // side.
    int32_t left = labelInset;
    int32_t width = newWidth - 2 * labelInset;
    if (controlWidth != 0)
    {
        left = newWidth - controlWidth - rightInset;
        width = controlWidth;
    }
    else if (label.Width() >= 1)
    {
        left = label.Width() + labelGap;
        width = newWidth - label.Width() - labelGap - rightInset;
    }
    const int32_t insetY = Theme().toggleRowInsetY;
    toggle.SetPosition(left, insetY, 0, 0, 0);
    toggle.SetSize(width, newHeight - 2 * insetY, 0, 0, 0);
    return false;
}
