#pragma once

#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "graphics/Colour.h"
#include "graphics/Font.h"
#include "toolkit/TableRowView.h"

#include <cstdint>

// The common row of the tables: a wrapped main text with an optional detail
// line under it, views at its left and right ends and an accessory glyph
// (a forward arrow, kind 1; U+E01B, kind 2; a large U+E013, kind 3). The
// height follows the wrapped text. Not selectable unless the screen says so.
class ClsTableTextRowView : public ClsTableRowView
{
public:
    static constexpr int32_t accessoryNone = -1;
    static constexpr int32_t accessoryForward = 1;
    static constexpr int32_t accessoryTwo = 2;
    static constexpr int32_t accessoryLarge = 3;
    static constexpr int32_t emptyHeight = 40;
    static constexpr int32_t sideInset = 14;
    // Between a side view and the text.
    static constexpr int32_t sideGap = 8;

    ClsTableTextRowView();

    void SetText(const ClsString& text);
    // A detail line makes the main text one pixel smaller.
    void SetDetailText(const ClsString& text);
    // At once, without a glide.
    void SetTextColour(const ClsColour& colour);
    // An empty pointer leaves the place empty.
    void SetLeftView(const ClsPointer<ClsView>& view);
    bool SetRightView(const ClsPointer<ClsView>& view);
    bool SetSecondRightView(const ClsPointer<ClsView>& view);
    void SetAccessory(int32_t kind);

    bool SetWidth(int32_t newWidth) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool Draw(ClsViewDraw* node) override;

    const ClsFontText& MainText() const { return mainText; }
    const ClsFontText& DetailText() const { return detailText; }
    const ClsFont& MainFont() const { return mainFont; }

    ClsColour mainColour;
    ClsColour detailColour;

private:
    int32_t LeftMargin() const;
    int32_t RightMargin() const;
    // Swaps the view of one place, keeping the children in step.
    void ReplaceSideView(ClsPointer<ClsView>& place, const ClsPointer<ClsView>& view);
    void PlaceSideViews(int32_t newWidth, int32_t newHeight);

    ClsFont mainFont;
    ClsFont detailFont;
    ClsFontText mainText;
    ClsFontText detailText;
    ClsPointer<ClsView> leftView;
    ClsPointer<ClsView> rightView;
    ClsPointer<ClsView> secondRightView;
    ClsFont iconFont;
    int32_t accessory = accessoryNone;
    // Of the main text at the last width.
    int32_t wrappedHeight = 0;
};
