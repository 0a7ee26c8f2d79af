#pragma once

#include "foundation/Pointer.h"
#include "library/ArrangementSimple.h"
#include "graphics/Colour.h"
#include "toolkit/IconView.h"
#include "toolkit/ProgressRowView.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>

// One song of the store list: title and composer, up to two icon buttons at
// its right end and a progress bar while the song downloads. The row keeps
// the arrangement it stands for, so that an icon's callback finds the song
// through the icon's parent. The list decides what the icons are.
class ClsPurchaseRowView : public ClsProgressRowView
{
public:
    static constexpr int32_t iconSize = 40;
    static constexpr const char* iconFont = "material_icons.ttf";

    ClsPurchaseRowView();

    // Each replaces the row's arrangement and sets the icon's glyph, colour
    // and press callback; the right icon stands at the row's right end, the
    // second one left of it.
    bool SetRightIcon(const ClsPointer<ClsArrangementSimple>& shown, int32_t glyph, const ClsColour& colour,
                      const ClsPointer<ClsView>& target, ClsViewCallbackFunction function);
    bool SetSecondIcon(const ClsPointer<ClsArrangementSimple>& shown, int32_t glyph, const ClsColour& colour,
                       const ClsPointer<ClsView>& target, ClsViewCallbackFunction function);

    ClsPointer<ClsArrangementSimple> arrangement;
    ClsIconView rightIcon;
    ClsIconView secondIcon;

private:
    void SetUpIcon(ClsIconView& icon, const ClsPointer<ClsArrangementSimple>& shown, int32_t glyph,
                   const ClsColour& colour, const ClsPointer<ClsView>& target, ClsViewCallbackFunction function);
};
