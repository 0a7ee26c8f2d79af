/*
 * Keeps a table's sections, each an optional header, rows and an optional footer, and the builder
 * steps that fill them. Headers and footers are stacked at the scroll view's running content
 * height as they are added, and rows are appended to the last section with their section and row
 * numbers. A subclass then lays the sections out: LayOutUntilSettled repeats its LayOutSections
 * pass while RowWidth changes and hands each resulting height to the scroll view through
 * ContentLaidOut.
 */
#include "toolkit/SectionedTableView.h"

namespace
{
// A pass can narrow the rows once (the track appears) and widen them once (it
// goes); more passes than that mean rows that never settle.
constexpr int32_t maxLayoutPasses = 4;
} // namespace

bool ClsSectionedTableView::NewSection()
{
    if (!sections.Append(ClsTableSection())) return false;
    SetDirty(true);
    return true;
}

ClsTableSection& ClsSectionedTableView::LastSection()
{
    return sections.At(sections.count == 0 ? 0 : sections.count - 1);
}

int32_t ClsSectionedTableView::RowWidth() const
{
    const bool scrolls = scroll.contentHeight > scroll.FinalHeight();
    // Content 500 wide and taller than the scroll view gives rows 482 wide.
    return scroll.contentWidth - (scrolls ? ClsScrollView::trackWidth : 0);
}

void ClsSectionedTableView::SetSectionView(ClsPointer<ClsTableHeaderFooterView>& place,
                                           const ClsPointer<ClsTableHeaderFooterView>& view)
{
    // A replaced view leaves the scroll content; an empty view only clears the place.
    if (!place.IsEmpty()) scroll.RemoveContentView(place);
    place = view;
    if (view.IsEmpty()) return;
    // The new view is stacked at the current bottom of the content, which then grows by its
    // height.
    view->SetPosition(0, scroll.contentHeight, 0, 0, 0);
    view->SetWidth(AddedViewWidth());
    scroll.AddContentView(view);
    scroll.contentHeight += view->FinalHeight();
    SetDirty(true);
}

void ClsSectionedTableView::SetSectionHeader(const ClsPointer<ClsTableHeaderFooterView>& header)
{
    SetSectionView(LastSection().header, header);
}

void ClsSectionedTableView::SetSectionFooter(const ClsPointer<ClsTableHeaderFooterView>& footer)
{
    SetSectionView(LastSection().footer, footer);
}

bool ClsSectionedTableView::AppendRow(const ClsPointer<ClsTableRowView>& row)
{
    ClsTableSection& section = LastSection();
    if (!section.rows.Append(row)) return false;
    const uint64_t index = section.rows.count - 1;
    // The separator goes to the previous row, so the last row of a section has none: appending a
    // third row gives row 1 a separator.
    if (index > 0) section.rows.items[index - 1]->SetSeparator(true);
    // The number matches LastSection, the section the row just went into.
    row->section = static_cast<int64_t>(sections.count - 1);
    row->row = static_cast<int64_t>(index);
    SetDirty(true);
    return true;
}

void ClsSectionedTableView::RenumberRows()
{
    for (uint64_t s = 0; s < sections.count; ++s)
        for (uint64_t r = 0; r < sections.items[s].rows.count; ++r)
        {
            ClsTableRowView& row = *sections.items[s].rows.items[r];
            row.section = static_cast<int64_t>(s);
            row.row = static_cast<int64_t>(r);
        }
}

void ClsSectionedTableView::BeginUpdateAndClear()
{
    BeginUpdate();
    scroll.ClearContent();
    scroll.contentHeight = 0;
    // Sections are dropped after the scroll content is emptied of their views.
    sections.Clear();
    SetDirty(true);
}

uint64_t ClsSectionedTableView::GetRowCount(int64_t section) const
{
    // Negative and too large indices both give 0.
    if (section < 0 || static_cast<uint64_t>(section) >= sections.count) return 0;
    return sections.items[section].rows.count;
}

bool ClsSectionedTableView::GetRow(int64_t section, int64_t index, ClsPointer<ClsTableRowView>& out) const
{
    // GetRowCount already rejects a bad section, so a missing section fails here too.
    if (index < 0 || static_cast<uint64_t>(index) >= GetRowCount(section)) return false;
    out = sections.items[section].rows.items[index];
    return true;
}

int32_t ClsSectionedTableView::PlaceSectionView(const ClsPointer<ClsTableHeaderFooterView>& view, int32_t top,
                                                int32_t rowWidth)
{
    if (view.IsEmpty()) return top;
    view->SetPosition(0, top, 0, 0, 0);
    view->SetWidth(rowWidth);
    return top + view->FinalHeight();
}

void ClsSectionedTableView::ContentLaidOut(int32_t contentHeight)
{
    scroll.contentHeight = contentHeight;
    scroll.UpdateContentLayout();
}

void ClsSectionedTableView::LayOutUntilSettled()
{
    int32_t lastWidth = 0;
    // lastWidth starts at 0, so the first pass always runs for a non-zero width. Example: rows at
    // 500 become taller than the view, the second pass runs at 482; if they then fit again the
    // width goes back to 500, and the cap of 4 passes ends the flip-flop.
    for (int32_t pass = 0; pass < maxLayoutPasses; ++pass)
    {
        const int32_t rowWidth = RowWidth();
        if (rowWidth == lastWidth) break;
        ContentLaidOut(LayOutSections(rowWidth));
        lastWidth = rowWidth;
    }
    SetDirty(true);
}
