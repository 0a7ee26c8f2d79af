/*
 * Builds a table row with an optional left label and a text field that fills the rest of the row.
 * The field's callback reports each edit as a change of the row. Changing the label lays the field
 * out again so that it clears the new text.
 */
#include "toolkit/TableEditRowView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "toolkit/Theme.h"

namespace
{
constexpr int32_t labelSize = 18;
constexpr int32_t labelX = 15;
constexpr int32_t labelY = 15;
constexpr int32_t labelGap = 30;
constexpr int32_t editRightInset = 15;
constexpr int32_t insetY = 10;
} // namespace

ClsTableEditRowView::ClsTableEditRowView()
{
    labelFont.Acquire(ThemeFontPath(Theme().regularFont), labelSize);
    label.SetFont(&labelFont);
    edit.LoadDefaultFont();
    edit.SetCallback(Self(), OnEditChanged);
    AddChild(ClsPointer<ClsView>::FromUnowned(&edit));
}

bool ClsTableEditRowView::OnEditChanged(const ClsPointer<ClsView>& target, const ClsPointer<ClsView>&)
{
    // The target is the row, passed as Self() when the callback was set.
    return static_cast<ClsTableEditRowView*>(target.Object())->ReportChange();
}

void ClsTableEditRowView::SetLabel(const ClsString& text)
{
    label.SetText(text);
    Layout(FinalWidth(), FinalHeight());
    SetDirty(true);
}

void ClsTableEditRowView::SetPlaceholder(const ClsString& text)
{
    edit.SetPlaceholder(text);
    edit.SetDirty(true);
}

bool ClsTableEditRowView::Layout(int32_t newWidth, int32_t newHeight)
{
    // An empty label puts the field at the 15-pixel label position. Otherwise the field starts 30
    // pixels past the label's width, for example at 80 for a 50-pixel label.
    const int32_t left = label.Text().IsEmpty() ? labelX : label.Width() + labelGap;
    edit.SetPosition(left, insetY, 0, 0, 0);
    edit.SetSize(newWidth - left - editRightInset, newHeight - 2 * insetY, 0, 0, 0);
    return true;
}

bool ClsTableEditRowView::Draw(ClsViewDraw* node)
{
    const bool animating = ClsTableRowView::Draw(node);
    node->AddDraw(new ClsFontDraw(labelFont, label.Text(), ClsAnimatedValue(labelX), labelY, LabelColour(),
                                  ClsAnimatedValue(255), 0, 0));
    return animating;
}
