#include "screens/library/SectionListEditView.h"

bool ClsSectionRowView::GetCursor(int32_t, int32_t, int32_t*)
{
    return false;
}

ClsSectionListEditView::~ClsSectionListEditView() = default;

bool ClsSectionListEditView::Prepare(const ClsPointer<ClsArrangement>& stored)
{
    arrangement = stored;
    return true;
}

bool ClsSectionListEditView::BuildRows()
{
    return true;
}

bool ClsSectionListEditView::CanDragRow(int64_t, int64_t, bool&)
{
    return false;
}

ClsPointer<ClsTableRowView> ClsSectionListEditView::CreateDragRow(int64_t, int64_t)
{
    return {};
}

bool ClsSectionListEditView::RowDragStarted(int64_t, int64_t, bool)
{
    return true;
}

bool ClsSectionListEditView::MoveDraggedRow(int64_t, int64_t, bool&)
{
    return false;
}

bool ClsSectionListEditView::RowDropped(int64_t, int64_t, int64_t)
{
    return true;
}
