#pragma once

#include "foundation/Pointer.h"
#include "graphics/Font.h"
#include "toolkit/TableRowView.h"

// A row hosting any view, centred in the row 10 pixels below its top, with an
// optional accessory glyph at the right end; a stretched view takes the row's
// width less 20. The row is as tall as the view plus 20, at least 50.
class ClsTableGenericRowView : public ClsTableRowView
{
public:
    ClsTableGenericRowView();

    // Takes the place of the hosted view and clears the stretch.
    void SetView(const ClsPointer<ClsView>& view);
    void SetStretch(bool newStretch);
    // Kind 1 shows a forward arrow, kind 3 the large glyph; others keep the glyph.
    void SetAccessory(int32_t kind);

    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool Draw(ClsViewDraw* node) override;

    ClsView* HostedView() const { return hostedView.Object(); }

private:
    void PlaceHostedView(int32_t newWidth);

    ClsPointer<ClsView> hostedView;
    bool stretch = false;
    ClsFont accessoryFont;
    // 0 while the row shows none.
    uint32_t accessoryGlyph = 0;
    ClsFontText accessoryText;
};
