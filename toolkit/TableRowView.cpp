/*
 * Supplies the base behaviour shared by table rows: the background fill, the hover highlight, the
 * separator, and passing presses and control changes on to the table that holds the row. FindTable
 * climbs from the row to its content view, scroll view and table, and OnClick and ReportChange use
 * it to reach the table's handlers. Draw paints the background beneath the children and
 * DrawOverlay the highlight and separator above them, each returning whether its animation is
 * still running. Derived rows use DrawAccessory to place a glyph at the right end.
 */
#include "toolkit/TableRowView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/ScrollView.h"
#include "toolkit/TableViewBase.h"
#include "toolkit/Theme.h"

#include <algorithm>

namespace
{
constexpr float rowLift = 0.05f;
constexpr float separatorShift = 0.05f;
constexpr float labelShift = 0.2f;
constexpr double fadeFactor = 1.2;
constexpr int32_t glyphRight = 30;
constexpr int32_t largeGlyphRight = 40;

// The theme's background a little lighter: the rows stand out of the table.
ClsColour RowColour()
{
    ClsColour colour = Theme().background;
    // The value is lifted by 0.05 and capped at 1 so a very light background cannot overflow.
    colour.value = std::min(1.0f, colour.value + rowLift);
    // A time of 0 sets the colour without a glide, unlike the 200 ms in SetBackgroundColour.
    colour.ApplyHsv(0);
    return colour;
}
} // namespace

ClsTableRowView::ClsTableRowView() : backgroundColour(RowColour()) {}

ClsColour ClsTableRowView::LabelColour()
{
    ClsColour colour;
    ClsColour::ShiftValue(Theme().white, colour, labelShift);
    return colour;
}

// Only the width is new; e.g. a row 30 tall becomes 50, one 70 tall stays 70.
bool ClsTableRowView::SetWidth(int32_t newWidth)
{
    SetSize(newWidth, std::max(FinalHeight(), minHeight), 0, 0, 0);
    return true;
}

void ClsTableRowView::SetBackgroundColour(const ClsColour& colour)
{
    backgroundColour.hue = colour.hue;
    backgroundColour.saturation = colour.saturation;
    backgroundColour.value = colour.value;
    backgroundColour.ApplyHsv(fadeMs);
    SetDirty(true);
}

void ClsTableRowView::SetSeparator(bool newSeparator)
{
    if (separator == newSeparator) return;
    separator = newSeparator;
    SetDirty(true);
}

// The chain is row, content view, scroll view, table; any missing or differently typed link gives
// null.
ClsTableViewBase* ClsTableRowView::FindTable() const
{
    const ClsView* content = parent.Object();
    if (content == nullptr) return nullptr;
    const auto* scroll = dynamic_cast<const ClsScrollView*>(content->parent.Object());
    if (scroll == nullptr) return nullptr;
    return dynamic_cast<ClsTableViewBase*>(scroll->parent.Object());
}

// Section, row and column are those the table set when it added the row.
bool ClsTableRowView::ReportChange()
{
    ClsTableViewBase* table = FindTable();
    if (table == nullptr) return false;
    // The handler may rebuild the table and drop both.
    const ClsPointer<ClsView> keptRow = Self();
    const ClsPointer<ClsView> keptTable = table->Self();
    return table->RowChanged(section, row, column);
}

bool ClsTableRowView::Draw(ClsViewDraw* node)
{
    // Steps the background glide; while it runs, true asks for another frame.
    const bool animating = AdvanceColour(backgroundColour);
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                  backgroundColour, ClsAnimatedValue(255)));
    return animating;
}

bool ClsTableRowView::DrawOverlay(ClsViewDraw* node)
{
    // The highlight is white at hoverAlpha's level, 0 at rest and 32 under the pointer.
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                  Theme().white, hoverAlpha));
    if (separator)
    {
        auto* line = new ClsHLineDraw();
        // The separator is the row's last pixel line, inset 15 at each side, e.g. 15 to 360 for a
        // row 375 wide.
        line->y = FinalHeight() - 1;
        line->left = separatorInset;
        line->right = FinalWidth() - separatorInset;
        // Shifted from the default row colour, not from a colour set by SetBackgroundColour.
        ClsColour::ShiftValue(RowColour(), line->colour, separatorShift);
        node->AddDraw(line);
    }
    return hoverAlpha.IsAnimating();
}

// Rows that are not selectable never show a highlight.
void ClsTableRowView::FadeHover(double target)
{
    if (!selectable) return;
    hoverAlpha.AnimateTo(target, fadeMs, ClsAnimatedValue::easeExponentialOut, fadeFactor);
    SetDirty(true);
}

void ClsTableRowView::OnPointerEnter(int32_t, int32_t)
{
    FadeHover(hoverTarget);
}

void ClsTableRowView::OnPointerLeave(int32_t, int32_t)
{
    FadeHover(0);
}

bool ClsTableRowView::ClaimPress(int32_t, int32_t)
{
    return true;
}

// Returns the handler's answer, or false when the row is in no table.
bool ClsTableRowView::OnClick(int32_t, int32_t)
{
    ClsTableViewBase* table = FindTable();
    if (table == nullptr) return false;
    // The handlers may rebuild the table and drop the row and the table.
    const ClsPointer<ClsView> keptRow = Self();
    const ClsPointer<ClsView> keptTable = table->Self();
    const bool pressed = table->RowPressed(section, row, column);
    // A press the table handled, or any press on a row that is not selectable, ends here.
    if (pressed || !selectable) return pressed;
    return table->RowSelected(section, row, column);
}

void ClsTableRowView::DrawAccessory(ClsViewDraw* node, const ClsFont& font, uint32_t glyph,
                                    const ClsColour& colour) const
{
    // Only the large glyph gets the larger offset and size; every other glyph uses the small ones.
    const bool large = glyph == largeGlyph;
    ClsString text;
    text.AppendCodePoint(glyph);
    // Example: height 50 puts the small glyph 30 from the right at y 16, the large one 40 from the
    // right at y 11.
    node->AddDraw(new ClsFontDraw(
        font, text, ClsAnimatedValue(FinalWidth() - (large ? largeGlyphRight : glyphRight)),
        (FinalHeight() - (large ? largeGlyphSize : glyphSize)) / 2, colour, ClsAnimatedValue(255), 0, 0));
}
