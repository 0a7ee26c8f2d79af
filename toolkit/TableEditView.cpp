// ClsTableEditView, a state machine on the core thread:
// - idle: draggedRow is empty, source and target are (-1, -1), the
//   auto-scroll timer is stopped and both flags are clear. A press in a
//   handle turns the scroll view's scrolling off until the release, so that
//   the list stays still under a row that cannot be dragged;
// - dragging: from ClaimDrag, once a dragged row exists, until OnDragEnd.
//   The dragged row is a child of the edit view itself, floating above the
//   scroll view; a moved row stays in its section's array at source (a copy
//   is in no array and source is (-1, -1)). target is where it would land,
//   as an index among the other rows, or (-1, -1) for a removal;
// - OnDragEnd always returns to idle with scrolling on. A drag that ends
//   without its release (a dialog appeared) lands nowhere new: the row goes
//   back to its source, and a copy is dropped.
// After every drop each row's section and row index is its place again.
#include "toolkit/TableEditView.h"

#include "toolkit/Application.h"

#include <algorithm>

namespace
{
constexpr int32_t glideEasing = ClsAnimatedValue::easeExponentialOut;

int32_t HeightOf(const ClsPointer<ClsTableHeaderFooterView>& view)
{
    return view.IsEmpty() ? 0 : view->FinalHeight();
}

bool Contains(int32_t top, int32_t height, int32_t y)
{
    return top <= y && y < top + height;
}

// Closes the gap the element at index leaves; an array left empty frees its
// storage.
template <class T> bool RemoveAt(ClsArray<T>& array, uint64_t index)
{
    if (index >= array.count) return false;
    for (uint64_t i = index; i + 1 < array.count; ++i)
        array.items[i] = std::move(array.items[i + 1]);
    if (array.count == 1)
    {
        array.Clear();
        return true;
    }
    return array.Resize(array.count - 1);
}
} // namespace
ClsTableEditView::ClsTableEditView() : ClsSectionedTableView(false) {}

ClsTableEditView::~ClsTableEditView()
{
    BeginUpdateAndClear();
    EndUpdate();
    autoScrollTimer.Stop();
    Detach();
    if (!draggedRow.IsEmpty()) RemoveChild(draggedRow);
}

bool ClsTableEditView::HandleCursor(int32_t x, int32_t rowWidth, int32_t* kind)
{
    if (x <= rowWidth - handleWidth) return false;
    *kind = ClsView::cursorHand;
    return true;
}

void ClsTableEditView::SetTitle(const ClsString& text)
{
    SetTitleAndBar(text, !text.IsEmpty());
}

bool ClsTableEditView::AddRow(const ClsPointer<ClsTableRowView>& row)
{
    if (row.IsEmpty()) return false;
    const int32_t rowHeight = std::max(row->FinalHeight(), ClsTableRowView::minHeight);
    row->SetPosition(0, scroll.contentHeight, 0, 0, 0);
    row->SetSize(FinalWidth(), rowHeight, 0, 0, 0);
    scroll.AddContentView(row);
    scroll.contentHeight += rowHeight;
    return AppendRow(row);
}

void ClsTableEditView::EndUpdate()
{
    scroll.UpdateContentLayout();
    const int32_t rowWidth = RowWidth();
    for (uint64_t s = 0; s < sections.count; ++s)
    {
        const ClsTableSection& section = sections.items[s];
        for (ClsTableHeaderFooterView* view : {section.header.Object(), section.footer.Object()})
            if (view != nullptr && view->FinalWidth() != rowWidth) view->SetWidth(rowWidth);
        for (uint64_t r = 0; r < section.rows.count; ++r)
            if (section.rows.items[r]->FinalWidth() != rowWidth) section.rows.items[r]->SetWidth(rowWidth);
    }
    ClsView::EndUpdate();
}

bool ClsTableEditView::CanDragRow(int64_t, int64_t, bool& copy)
{
    copy = false;
    return false;
}

bool ClsTableEditView::MoveDraggedRow(int64_t, int64_t, bool&)
{
    return false;
}

ClsPointer<ClsTableRowView> ClsTableEditView::CreateDragRow(int64_t, int64_t)
{
    return {};
}

bool ClsTableEditView::RowDragStarted(int64_t, int64_t, bool)
{
    return true;
}

bool ClsTableEditView::RowDropped(int64_t, int64_t, int64_t)
{
    return true;
}

bool ClsTableEditView::InHandle(int32_t x) const
{
    const int32_t rowWidth = RowWidth();
    return rowWidth - handleWidth < x && x < rowWidth;
}

int32_t ClsTableEditView::ContentTop() const
{
    return static_cast<int32_t>(scroll.y.Target()) - scroll.ScrollOffset();
}

int32_t ClsTableEditView::OtherRowCount(int32_t section) const
{
    const int32_t count = static_cast<int32_t>(GetRowCount(section));
    return section == source.section && !draggedRow.IsEmpty() ? count - 1 : count;
}

bool ClsTableEditView::OnPointerDown(int32_t x, int32_t)
{
    scroll.scrollingEnabled = !InHandle(x);
    return false;
}

bool ClsTableEditView::OnPointerUp(int32_t, int32_t)
{
    scroll.scrollingEnabled = true;
    return false;
}

bool ClsTableEditView::FindPressedRow(int32_t y, Place& pressed, int32_t& rowTop) const
{
    int32_t top = ContentTop();
    for (uint64_t s = 0; s < sections.count; ++s)
    {
        const ClsTableSection& section = sections.items[s];
        if (Contains(top, HeightOf(section.header), y)) return false;
        top += HeightOf(section.header);
        for (uint64_t r = 0; r < section.rows.count; ++r)
        {
            const int32_t rowHeight = section.rows.items[r]->FinalHeight();
            if (Contains(top, rowHeight, y))
            {
                pressed = {static_cast<int32_t>(s), static_cast<int32_t>(r)};
                rowTop = top;
                return true;
            }
            top += rowHeight;
        }
        if (Contains(top, HeightOf(section.footer), y)) return false;
        top += HeightOf(section.footer);
    }
    return false;
}

bool ClsTableEditView::ClaimDrag(int32_t x, int32_t y)
{
    if (!InHandle(x)) return false;
    if (!draggedRow.IsEmpty()) RemoveChild(std::exchange(draggedRow, {}));
    Place pressed;
    int32_t rowTop = 0;
    if (!FindPressedRow(y, pressed, rowTop)) return false;
    bool copy = false;
    if (!CanDragRow(pressed.section, pressed.row, copy)) return false;
    ClsPointer<ClsTableRowView> dragged = sections.items[pressed.section].rows.items[pressed.row];
    if (copy)
    {
        dragged = CreateDragRow(pressed.section, pressed.row);
        // Without a row to carry there is nothing to drag.
        if (dragged.IsEmpty()) return false;
        dragged->SetSize(RowWidth(), std::max(dragged->FinalHeight(), ClsTableRowView::minHeight), 0, 0, 0);
        pressed = Place();
    }
    draggedRow = dragged;
    source = pressed;
    target = pressed;
    grabOffset = y - rowTop;
    // Out of the list (a copy is in none) to float above it.
    scroll.RemoveContentView(draggedRow);
    AddChild(draggedRow);
    draggedRow->SetPosition(0, y - grabOffset, 0, 0, 0);
    draggedRow->SetSeparator(false);
    scroll.SetDirty(true);
    SetDirty(true);
    RowDragStarted(source.section, source.row, copy);
    return true;
}

ClsTableEditView::Place ClsTableEditView::FindTarget(int32_t y) const
{
    int32_t top = ContentTop();
    if (y < top) return {0, 0};
    for (uint64_t s = 0; s < sections.count; ++s)
    {
        const ClsTableSection& section = sections.items[s];
        const int32_t index = static_cast<int32_t>(s);
        if (Contains(top, HeightOf(section.header), y))
            return index == 0 ? Place{0, 0} : Place{index - 1, OtherRowCount(index - 1)};
        top += HeightOf(section.header);
        int32_t others = 0;
        for (uint64_t r = 0; r < section.rows.count; ++r)
        {
            const ClsTableRowView& row = *section.rows.items[r];
            if (Contains(top, row.FinalHeight(), y)) return {index, others};
            // The dragged row is tested where it was but takes no space.
            if (&row == draggedRow.Object()) continue;
            top += row.FinalHeight();
            ++others;
        }
        if (Contains(top, HeightOf(section.footer), y)) return {index, others};
        top += HeightOf(section.footer);
    }
    if (sections.count == 0) return {0, 0};
    const int32_t last = static_cast<int32_t>(sections.count - 1);
    return {last, OtherRowCount(last)};
}

bool ClsTableEditView::OnDrag(int32_t, int32_t y, int32_t, int32_t)
{
    if (draggedRow.IsEmpty()) return true;
    draggedRow->SetPosition(0, y - grabOffset, 0, 0, 0);
    const Place candidate = FindTarget(y);
    bool remove = false;
    if (!MoveDraggedRow(candidate.section, candidate.row, remove))
        target = source;
    else
        target = remove ? Place() : candidate;
    Relayout();
    UpdateAutoScroll(y);
    return true;
}

void ClsTableEditView::UpdateAutoScroll(int32_t y)
{
    const bool up = y < autoScrollZone;
    const bool down = !up && y > FinalHeight() - autoScrollZone;
    if (!up && !down)
    {
        StopAutoScroll();
        return;
    }
    const bool start = !autoScrollUp && !autoScrollDown;
    autoScrollUp = up;
    autoScrollDown = down;
    ClsApplication* application = ClsApplication::Current();
    if (start && application != nullptr)
        autoScrollTimer.Start(&application->CoreLoop(), this, 0, autoScrollMs);
}

void ClsTableEditView::StopAutoScroll()
{
    autoScrollTimer.Stop();
    autoScrollUp = false;
    autoScrollDown = false;
}

bool ClsTableEditView::OnMessage(int32_t, uint64_t)
{
    if (autoScrollUp) scroll.SetScrollOffset(scroll.ScrollOffset() - autoScrollStep);
    if (autoScrollDown) scroll.SetScrollOffset(scroll.ScrollOffset() + autoScrollStep);
    return true;
}

bool ClsTableEditView::MoveRowInSections(const ClsPointer<ClsTableRowView>& row)
{
    if (source.section >= 0 &&
        !RemoveAt(sections.items[source.section].rows, static_cast<uint64_t>(source.row)))
        return false;
    if (target.section < 0) return true;
    ClsArray<ClsPointer<ClsTableRowView>>& rows = sections.At(static_cast<uint64_t>(target.section)).rows;
    return rows.Insert(std::min<uint64_t>(static_cast<uint64_t>(target.row), rows.count), row);
}

bool ClsTableEditView::OnDragEnd(int32_t, int32_t y, float, float)
{
    StopAutoScroll();
    scroll.scrollingEnabled = true;
    if (draggedRow.IsEmpty()) return true;
    // The release clears the drag target after this call; a cancel (a dialog
    // appeared) has cleared it before.
    if (ViewPointerState().dragTarget.Object() != this) target = source;
    const ClsPointer<ClsTableRowView> dropped = std::exchange(draggedRow, {});
    RemoveChild(dropped);
    dropped->SetPosition(0, y + scroll.ScrollOffset() - grabOffset - static_cast<int32_t>(scroll.y.Target()),
                         0, 0, 0);
    const Place landed = MoveRowInSections(dropped) ? target : Place();
    if (landed.section >= 0)
        scroll.AddContentView(dropped);
    else if (source.section >= 0)
    {
        // A row that left the list no longer holds the list down.
        const int32_t rowHeight = dropped->FinalHeight();
        scroll.SetScrollOffset(std::max(scroll.ScrollOffset() - rowHeight, 0));
        scroll.contentHeight -= rowHeight;
    }
    source = Place();
    target = Place();
    RenumberRows();
    Relayout();
    RowDropped(landed.section, landed.row, 0);
    return true;
}

int32_t ClsTableEditView::LayOutSections(int32_t rowWidth)
{
    const bool dragging = !draggedRow.IsEmpty();
    const int32_t gap = dragging ? draggedRow->FinalHeight() : 0;
    // The gap opens above the target row when the row comes from above it or
    // from elsewhere, below it otherwise.
    const bool gapAbove = target.section != source.section || target.row < source.row;
    int32_t top = 0;
    for (uint64_t s = 0; s < sections.count; ++s)
    {
        const ClsTableSection& section = sections.items[s];
        const int32_t index = static_cast<int32_t>(s);
        top = PlaceSectionView(section.header, top, rowWidth);
        const int32_t count = static_cast<int32_t>(section.rows.count);
        for (int32_t r = 0; r < count; ++r)
        {
            const bool atTarget = dragging && target == Place{index, r};
            if (atTarget && gapAbove) top += gap;
            ClsTableRowView& row = *section.rows.items[r];
            if (&row != draggedRow.Object())
            {
                row.SetPosition(0, top, glideMs, glideEasing, glideFactor);
                row.SetSize(rowWidth, row.FinalHeight(), 0, 0, 0);
                row.SetWidth(rowWidth);
                row.SetSeparator(r != count - 1);
                top += row.FinalHeight();
            }
            if (atTarget && !gapAbove) top += gap;
        }
        if (dragging && target == Place{index, count}) top += gap;
        top = PlaceSectionView(section.footer, top, rowWidth);
    }
    return top;
}

void ClsTableEditView::Relayout()
{
    LayOutUntilSettled();
}

bool ClsTableEditView::Layout(int32_t newWidth, int32_t newHeight)
{
    SizeScrollView(newWidth, newHeight);
    Relayout();
    return true;
}

bool ClsTableEditView::Draw(ClsViewDraw* node)
{
    DrawTitleBar(node);
    DrawBackground(node, titleBarHeight);
    return false;
}
