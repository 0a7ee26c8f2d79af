/*
 * Implements the common text row: a wrapped main text, an optional detail line, up to three side
 * views and an accessory glyph. SetWidth measures the main text in the space between the side
 * margins and sets the height; Layout positions the side views, and Draw lays the texts out
 * between the same margins. LeftMargin and RightMargin are shared by measurement and drawing, so a
 * changed side view alters both the wrap and the text position. The measured height stays stale
 * until the next SetWidth after the text, detail or side views change.
 */
#include "toolkit/TableTextRowView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "toolkit/Theme.h"

#include <algorithm>

namespace
{
constexpr int32_t mainSize = 18;
constexpr int32_t mainSizeWithDetail = 17;
constexpr int32_t detailSize = 12;
constexpr int32_t textPadding = 28;
constexpr int32_t textY = 15;
constexpr int32_t textYWithDetail = 10;
constexpr int32_t sideMargin = 22;

// Example: a view 24 tall in a row 50 tall gets top 13.
int32_t CentredTop(const ClsView& view, int32_t newHeight)
{
    return (newHeight - view.FinalHeight()) / 2;
}
} // namespace

ClsTableTextRowView::ClsTableTextRowView() : mainColour(LabelColour()), detailColour(Theme().accent)
{
    const ClsTheme& theme = Theme();
    mainFont.Acquire(ThemeFontPath(theme.regularFont), mainSize);
    detailFont.Acquire(ThemeFontPath(theme.regularFont), detailSize);
    iconFont.Acquire(ThemeFontPath(theme.iconFont), glyphSize);
    // The texts measure through the member fonts, so later size changes reach them.
    mainText.SetFont(&mainFont);
    detailText.SetFont(&detailFont);
}

void ClsTableTextRowView::SetText(const ClsString& text)
{
    mainText.SetText(text);
    SetDirty(true);
}

void ClsTableTextRowView::SetDetailText(const ClsString& text)
{
    // The main text is 17 with a detail line and 18 without; Remeasure lets the stored text follow
    // the new size.
    mainFont.SetSize(text.IsEmpty() ? mainSize : mainSizeWithDetail);
    mainText.Remeasure();
    detailText.SetText(text);
    SetDirty(true);
}

void ClsTableTextRowView::SetTextColour(const ClsColour& colour)
{
    mainColour = colour;
    SetDirty(true);
}

// The old view is removed before the new one is added, so a place never holds two children.
void ClsTableTextRowView::ReplaceSideView(ClsPointer<ClsView>& place, const ClsPointer<ClsView>& view)
{
    if (!place.IsEmpty()) RemoveChild(place);
    place = view;
    if (!view.IsEmpty()) AddChild(view);
    PlaceSideViews(FinalWidth(), FinalHeight());
    SetDirty(true);
}

void ClsTableTextRowView::SetLeftView(const ClsPointer<ClsView>& view)
{
    ReplaceSideView(leftView, view);
}

bool ClsTableTextRowView::SetRightView(const ClsPointer<ClsView>& view)
{
    ReplaceSideView(rightView, view);
    return true;
}

bool ClsTableTextRowView::SetSecondRightView(const ClsPointer<ClsView>& view)
{
    ReplaceSideView(secondRightView, view);
    return true;
}

void ClsTableTextRowView::SetAccessory(int32_t kind)
{
    accessory = kind;
    // The glyphs stand at offsets made for their own size.
    iconFont.SetSize(kind == accessoryLarge ? largeGlyphSize : glyphSize);
    SetDirty(true);
}

int32_t ClsTableTextRowView::LeftMargin() const
{
    // Without a left view the text starts 14 in; a left view 30 wide moves it to 52.
    return leftView.IsEmpty() ? sideInset : leftView->FinalWidth() + sideMargin;
}

int32_t ClsTableTextRowView::RightMargin() const
{
    // Example: a right view 50 wide gives 72, and a second right view 40 wide adds 48, for 120.
    int32_t margin = rightView.IsEmpty() ? sideInset : rightView->FinalWidth() + sideMargin;
    if (!secondRightView.IsEmpty()) margin += secondRightView->FinalWidth() + sideGap;
    return margin;
}

bool ClsTableTextRowView::SetWidth(int32_t newWidth)
{
    // A zero width leaves size and wrapped height unchanged.
    if (newWidth == 0) return true;
    wrappedHeight = mainFont.GetWrappedHeight(mainText.Text(), newWidth - RightMargin() - LeftMargin());
    // Empty text gives 40; otherwise the wrapped height plus 28, at least 50, so 20 gives 50 and
    // 44 gives 72.
    const int32_t newHeight =
        mainText.Text().IsEmpty() ? emptyHeight : std::max(wrappedHeight + textPadding, minHeight);
    SetSize(newWidth, newHeight, 0, 0, 0);
    return true;
}

void ClsTableTextRowView::PlaceSideViews(int32_t newWidth, int32_t newHeight)
{
    if (!leftView.IsEmpty()) leftView->SetPosition(sideInset, CentredTop(*leftView, newHeight), 0, 0, 0);
    int32_t secondRight = newWidth - sideInset;
    if (!rightView.IsEmpty())
    {
        rightView->SetPosition(newWidth - rightView->FinalWidth() - sideInset,
                               CentredTop(*rightView, newHeight), 0, 0, 0);
        // The second right view ends 8 pixels left of the right view; without a right view it ends
        // 14 from the edge.
        secondRight = newWidth - rightView->FinalWidth() - sideMargin;
    }
    if (!secondRightView.IsEmpty())
        secondRightView->SetPosition(secondRight - secondRightView->FinalWidth(),
                                     CentredTop(*secondRightView, newHeight), 0, 0, 0);
}

bool ClsTableTextRowView::Layout(int32_t newWidth, int32_t newHeight)
{
    PlaceSideViews(newWidth, newHeight);
    return true;
}

bool ClsTableTextRowView::Draw(ClsViewDraw* node)
{
    // The base paints the background and reports whether its glide still runs, which this draw
    // passes on.
    const bool animating = ClsTableRowView::Draw(node);
    const int32_t left = LeftMargin();
    const int32_t viewWidth = FinalWidth();
    const bool detail = !detailText.Text().IsEmpty();
    // With a detail line the main text moves up from y 15 to 10, and the detail goes right under
    // the wrapped text.
    node->AddDraw(new ClsFontWrappedDraw(mainFont, mainText.Text(), left, detail ? textYWithDetail : textY,
                                         mainColour, ClsAnimatedValue(255), viewWidth - RightMargin() - left,
                                         -1));
    if (detail)
        node->AddDraw(new ClsFontDraw(detailFont, detailText.Text(), ClsAnimatedValue(left),
                                      textYWithDetail + wrappedHeight, detailColour, ClsAnimatedValue(255), 0,
                                      0));
    // Kinds outside 1 to 3, including the default -1, draw no glyph.
    if (accessory < accessoryForward || accessory > accessoryLarge) return animating;
    const uint32_t glyph = accessory == accessoryForward ? forwardGlyph
                           : accessory == accessoryTwo   ? secondGlyph
                                                         : largeGlyph;
    DrawAccessory(node, iconFont, glyph, mainColour);
    return animating;
}
