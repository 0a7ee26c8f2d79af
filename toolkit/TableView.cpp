/*
 * Lays out the sectioned vertical table and scrolls it to rows. AddRow places a row below the
 * current content and registers it, and SetRowVisible attaches or detaches it without a layout.
 * LayOutSections stacks headers, attached rows and footers, ContentLaidOut clamps the scroll
 * offset to the new content, and FindRowTop repeats the stacking walk to find a row's top for the
 * scrolling methods. contentBottom tracks where the content ends, title bar included, and Draw
 * paints the background down to it.
 */
#include "toolkit/TableView.h"

#include <algorithm>

namespace
{
// Returns the top for the next view.
int32_t PlaceAt(ClsView& view, int32_t top)
{
    view.SetPosition(0, top, 0, 0, 0);
    return top + view.FinalHeight();
}
} // namespace

ClsTableView::ClsTableView() : ClsSectionedTableView(true) {}

// Clears the sections inside an update and lays the table out before it goes away.
ClsTableView::~ClsTableView()
{
    BeginUpdateAndClear();
    Relayout();
    EndUpdate();
}

bool ClsTableView::SetTitle(const ClsString& text)
{
    // The bar height is added only when the bar is off, so a second SetTitle does not add it
    // twice.
    if (!HasTitleBar()) contentBottom += titleBarHeight;
    SetTitleAndBar(text, true);
    return true;
}

void ClsTableView::HideTitleBar()
{
    if (!HasTitleBar()) return;
    contentBottom -= titleBarHeight;
    SetTitleAndBar(title.Text(), false);
}

bool ClsTableView::AddRow(const ClsPointer<ClsTableRowView>& row, bool visible)
{
    if (row.IsEmpty()) return false;
    // The row goes below the current content; a hidden row gets that position but adds no height.
    row->SetPosition(0, scroll.contentHeight, 0, 0, 0);
    row->SetWidth(RowWidth());
    if (visible)
    {
        scroll.AddContentView(row);
        scroll.contentHeight += row->FinalHeight();
    }
    // Registered in the section whether visible or not.
    return AppendRow(row);
}

void ClsTableView::SetRowVisible(const ClsPointer<ClsTableRowView>& row, bool visible)
{
    // A row counts as attached when it has a parent.
    const bool attached = !row->parent.IsEmpty();
    if (visible && !attached) scroll.AddContentView(row);
    if (!visible && attached) scroll.RemoveContentView(row);
}

int32_t ClsTableView::LayOutSections(int32_t rowWidth)
{
    int32_t top = 0;
    for (uint64_t s = 0; s < sections.count; ++s)
    {
        const ClsTableSection& section = sections.items[s];
        top = PlaceSectionView(section.header, top, rowWidth);
        for (uint64_t r = 0; r < section.rows.count; ++r)
        {
            ClsTableRowView& row = *section.rows.items[r];
            // Detached rows keep their place in the section but take no space.
            if (row.parent.IsEmpty()) continue;
            row.SetWidth(rowWidth);
            top = PlaceAt(row, top);
        }
        top = PlaceSectionView(section.footer, top, rowWidth);
    }
    // The total height of the stacked content.
    return top;
}

void ClsTableView::ContentLaidOut(int32_t contentHeight)
{
    contentBottom = (HasTitleBar() ? titleBarHeight : 0) + contentHeight;
    // Example: a content bottom of 900 in a table 600 tall allows offsets up to 300, so an offset
    // of 450 becomes 300.
    const int32_t lastOffset = std::max(contentBottom - FinalHeight(), 0);
    if (scroll.ScrollOffset() > lastOffset) scroll.SetScrollOffset(lastOffset);
    ClsSectionedTableView::ContentLaidOut(contentHeight);
}

void ClsTableView::Relayout()
{
    LayOutUntilSettled();
}

bool ClsTableView::FindRowTop(const ClsTableRowView* wanted, int32_t& top) const
{
    int32_t y = 0;
    const auto heightOf = [](const ClsPointer<ClsTableHeaderFooterView>& view)
    { return view.IsEmpty() ? 0 : view->FinalHeight(); };
    for (uint64_t s = 0; s < sections.count; ++s)
    {
        const ClsTableSection& section = sections.items[s];
        y += heightOf(section.header);
        for (uint64_t r = 0; r < section.rows.count; ++r)
        {
            const ClsTableRowView& row = *section.rows.items[r];
            // The match comes before the row's own height is added, so the result is its top; a
            // detached row gets the top it would have.
            if (&row == wanted)
            {
                top = y;
                return true;
            }
            if (!row.parent.IsEmpty()) y += row.FinalHeight();
        }
        y += heightOf(section.footer);
    }
    return false;
}

bool ClsTableView::ScrollRowIntoView(const ClsTableRowView* row)
{
    int32_t top = 0;
    if (row == nullptr || !FindRowTop(row, top)) return false;
    const int32_t offset = scroll.ScrollOffset();
    const int32_t visible = scroll.FinalHeight();
    const int32_t bottom = top + row->FinalHeight();
    // A row above the view is shown 30 from the top, one below it 30 above the bottom; e.g. top
    // 400, height 50, offset 0 and a view 300 tall give offset 180. A visible row leaves the
    // offset as it is.
    if (top < offset)
        scroll.SetScrollOffset(top - intoViewMargin);
    else if (offset + visible < bottom)
        scroll.SetScrollOffset(bottom - visible + intoViewMargin);
    return true;
}

bool ClsTableView::ScrollRowNearTop(const ClsTableRowView* row)
{
    int32_t top = 0;
    if (row == nullptr || !FindRowTop(row, top)) return false;
    scroll.SetScrollOffset(top - nearTopMargin);
    return true;
}

bool ClsTableView::Layout(int32_t newWidth, int32_t newHeight)
{
    // The scroll view is sized before the layout so rows are laid out with the new width.
    SizeScrollView(newWidth, newHeight);
    Relayout();
    return true;
}

bool ClsTableView::Draw(ClsViewDraw* node)
{
    if (HasTitleBar()) DrawTitleBar(node);
    // Nothing here animates, so no further frames are asked for.
    DrawBackground(node, contentBottom);
    return false;
}
