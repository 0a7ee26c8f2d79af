/*
 * Sets up the store list's row icons. The constructor points both icons at the icon font. Each
 * public setter hands its icon to the shared helper, which stores the shown arrangement on the row
 * and sets the glyph, colour, size and press callback. The setter then places the icon in the
 * row's right or second-right slot.
 */
#include "screens/library/PurchaseRowView.h"

ClsPurchaseRowView::ClsPurchaseRowView()
{
    // One string built from iconFont serves both icons.
    const ClsString font = ClsString::FromText(iconFont);
    rightIcon.SetFontFile(font);
    secondIcon.SetFontFile(font);
}

void ClsPurchaseRowView::SetUpIcon(ClsIconView& icon, const ClsPointer<ClsArrangementSimple>& shown, int32_t glyph,
                                   const ClsColour& colour, const ClsPointer<ClsView>& target,
                                   ClsViewCallbackFunction function)
{
    arrangement = shown;
    icon.SetGlyph(glyph);
    icon.showBackground = false;
    icon.glyphColour = colour;
    icon.SetDirty(true);
    // Square, iconSize by iconSize (40 by 40).
    icon.SetSize(iconSize, iconSize, 0, 0, 0);
    icon.callback.target = target;
    icon.callback.function = function;
}

bool ClsPurchaseRowView::SetRightIcon(const ClsPointer<ClsArrangementSimple>& shown, int32_t glyph,
                                      const ClsColour& colour, const ClsPointer<ClsView>& target,
                                      ClsViewCallbackFunction function)
{
    SetUpIcon(rightIcon, shown, glyph, colour, target, function);
    // The icon is a member of the row, so the slot gets a non-owning pointer rather than taking
    // the icon over.
    return SetRightView(ClsPointer<ClsView>::FromUnowned(&rightIcon));
}

bool ClsPurchaseRowView::SetSecondIcon(const ClsPointer<ClsArrangementSimple>& shown, int32_t glyph,
                                       const ClsColour& colour, const ClsPointer<ClsView>& target,
                                       ClsViewCallbackFunction function)
{
    SetUpIcon(secondIcon, shown, glyph, colour, target, function);
    return SetSecondRightView(ClsPointer<ClsView>::FromUnowned(&secondIcon));
}
