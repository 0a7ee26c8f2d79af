/*
 * Builds a table row hosting one arbitrary child view, centred in the width left beside an
 * optional accessory glyph from the theme's icon font. Setting a view resizes the row to the
 * view's height plus padding, but never below the row minimum. Stretching widens the view to fill
 * that space less a margin. Every setter and Layout places the view through PlaceHostedView.
 */
#include "toolkit/TableGenericRowView.h"

#include "toolkit/Theme.h"

#include <algorithm>

namespace
{
constexpr int32_t viewTop = 10;
constexpr int32_t stretchMargin = 20;
constexpr int32_t padding = 20;
constexpr int32_t accessoryForward = 1;
constexpr int32_t accessoryLarge = 3;
} // namespace

ClsTableGenericRowView::ClsTableGenericRowView()
{
    accessoryFont.Acquire(ThemeFontPath(Theme().iconFont), glyphSize);
    accessoryText.SetFont(&accessoryFont);
}

void ClsTableGenericRowView::PlaceHostedView(int32_t newWidth)
{
    if (hostedView.IsEmpty()) return;
    const int32_t available = newWidth - accessoryText.Width();
    if (stretch) hostedView->SetSize(available - stretchMargin, hostedView->FinalHeight(), 0, 0, 0);
    // A 320-pixel row with a 20-pixel accessory and a stretched view gives available 300, width
    // 280 and left 10.
    hostedView->SetPosition((available - hostedView->FinalWidth()) / 2, viewTop, 0, 0, 0);
}

void ClsTableGenericRowView::SetView(const ClsPointer<ClsView>& view)
{
    if (!hostedView.IsEmpty()) RemoveChild(hostedView);
    hostedView = view;
    // A new view starts unstretched, so SetStretch must follow SetView.
    stretch = false;
    if (view.IsEmpty()) return;
    AddChild(view);
    PlaceHostedView(FinalWidth());
    SetSize(FinalWidth(), std::max(view->FinalHeight() + padding, minHeight), 0, 0, 0);
    SetDirty(true);
}

void ClsTableGenericRowView::SetStretch(bool newStretch)
{
    stretch = newStretch;
    PlaceHostedView(FinalWidth());
    SetDirty(true);
}

void ClsTableGenericRowView::SetAccessory(int32_t kind)
{
    // Other kinds keep the current glyph and font size but still place the view again.
    if (kind == accessoryForward || kind == accessoryLarge)
    {
        accessoryGlyph = kind == accessoryForward ? forwardGlyph : largeGlyph;
        accessoryFont.SetSize(kind == accessoryForward ? glyphSize : largeGlyphSize);
        ClsString text;
        text.AppendCodePoint(accessoryGlyph);
        accessoryText.SetText(text);
        accessoryText.Remeasure();
    }
    PlaceHostedView(FinalWidth());
    SetDirty(true);
}

bool ClsTableGenericRowView::Layout(int32_t newWidth, int32_t)
{
    PlaceHostedView(newWidth);
    return true;
}

bool ClsTableGenericRowView::Draw(ClsViewDraw* node)
{
    const bool animating = ClsTableRowView::Draw(node);
    if (accessoryGlyph != 0) DrawAccessory(node, accessoryFont, accessoryGlyph, LabelColour());
    return animating;
}
