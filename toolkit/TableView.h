#pragma once

#include "foundation/String.h"
#include "toolkit/SectionedTableView.h"

#include <cstdint>

// The sectioned vertical table on which nearly every screen is built. A
// screen derives from it, calls Init once, fills it in one builder pass
// whenever its data change (BeginUpdateAndClear, the sections, Relayout,
// EndUpdate) and answers the row handlers. The title bar is on until hidden.
// Row indices stay valid until the next rebuild. Core thread only.
class ClsTableView : public ClsSectionedTableView
{
public:
    static constexpr int32_t nearTopMargin = 60;
    static constexpr int32_t intoViewMargin = 30;

    ClsTableView();
    ~ClsTableView() override;

    // Turns the title bar on.
    bool SetTitle(const ClsString& text);
    void HideTitleBar();
    // A row added invisible keeps its place in the section but takes no
    // space until SetRowVisible attaches it.
    bool AddRow(const ClsPointer<ClsTableRowView>& row, bool visible = true);
    // Attaches or detaches the row without laying the table out again.
    void SetRowVisible(const ClsPointer<ClsTableRowView>& row, bool visible);
    // Lays every section out until the row width settles; detached rows
    // take no space. Brings the offset back into range.
    void Relayout();
    // False when the row is not in the table.
    bool ScrollRowIntoView(const ClsTableRowView* row);
    bool ScrollRowNearTop(const ClsTableRowView* row);

    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;

    // Where the content ends in the table, title bar included.
    int32_t ContentBottom() const { return contentBottom; }

protected:
    int32_t AddedViewWidth() const override { return RowWidth(); }
    int32_t LayOutSections(int32_t rowWidth) override;
    // Also brings the offset back into range.
    void ContentLaidOut(int32_t contentHeight) override;

private:
    // The row's top in the content; false when the row is not in the table.
    bool FindRowTop(const ClsTableRowView* row, int32_t& top) const;

    int32_t contentBottom = titleBarHeight;
};
