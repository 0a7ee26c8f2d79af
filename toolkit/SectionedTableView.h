#pragma once

#include "foundation/Array.h"
#include "foundation/Pointer.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableRowView.h"
#include "toolkit/TitledTableView.h"

#include <cstdint>

// One section of a table: an optional header, the rows, an optional footer.
struct ClsTableSection
{
    ClsPointer<ClsTableHeaderFooterView> header;
    ClsArray<ClsPointer<ClsTableRowView>> rows;
    ClsPointer<ClsTableHeaderFooterView> footer;
};
LUMIVOX_RELOCATABLE(ClsTableSection);

// What the sectioned tables share: the sections and the builder steps that
// fill them. A screen rebuilds its table whenever its data change:
// BeginUpdateAndClear, then per section a header, its rows and a footer
// (each optional), NewSection before the next, and the table's own end of
// the update. Headers, rows and footers always go into the last section; the
// first of them makes one when there is none. Core thread only.
class ClsSectionedTableView : public ClsTitledTableView
{
public:
    bool NewSection();
    void SetSectionHeader(const ClsPointer<ClsTableHeaderFooterView>& header);
    void SetSectionFooter(const ClsPointer<ClsTableHeaderFooterView>& footer);
    // Opens an update, empties the scroll view and drops every section.
    void BeginUpdateAndClear();

    // 0 for a section that does not exist.
    uint64_t GetRowCount(int64_t section) const;
    // False, leaving out as it is, when the section or the index does not exist.
    bool GetRow(int64_t section, int64_t index, ClsPointer<ClsTableRowView>& out) const;
    uint64_t SectionCount() const { return sections.count; }

    // The scroll view's content width, less the track while the content is
    // taller than the scroll view.
    int32_t RowWidth() const;

protected:
    using ClsTitledTableView::ClsTitledTableView;

    // The width a header or footer gets as it is added.
    virtual int32_t AddedViewWidth() const = 0;
    // The section the builder adds to, made when there is none.
    ClsTableSection& LastSection();
    // Appends the row to the last section: numbers it and gives the row
    // before it a separator.
    bool AppendRow(const ClsPointer<ClsTableRowView>& row);
    // Numbers every row by its place, after rows moved.
    void RenumberRows();
    // Lays the sections out at the row width, again until that width no
    // longer changes: a scroll bar appearing narrows the rows, and narrower
    // rows may wrap taller.
    void LayOutUntilSettled();
    // One pass at the width; returns the content's height.
    virtual int32_t LayOutSections(int32_t rowWidth) = 0;
    // After each pass: the scroll view takes the content's height.
    virtual void ContentLaidOut(int32_t contentHeight);
    // Places a header or footer (when there is one) at top at the width;
    // returns the top of what follows.
    static int32_t PlaceSectionView(const ClsPointer<ClsTableHeaderFooterView>& view, int32_t top,
                                    int32_t rowWidth);

    ClsArray<ClsTableSection> sections;

private:
    void SetSectionView(ClsPointer<ClsTableHeaderFooterView>& place,
                        const ClsPointer<ClsTableHeaderFooterView>& view);
};
