#include "screens/library/SectionView.h"

ClsLyricEditView::ClsLyricEditView() = default;
ClsLyricEditView::~ClsLyricEditView() = default;

bool ClsLyricEditView::Layout(int32_t newWidth, int32_t newHeight)
{
    return ClsTableView::Layout(newWidth, newHeight);
}

ClsSectionView::~ClsSectionView() = default;

bool ClsSectionView::SetSection(const ClsPointer<ClsArrangementSection>& shown)
{
    section = shown;
    return true;
}

bool ClsSectionView::BuildRows()
{
    return true;
}

void ClsSectionView::StoreEdits() {}

bool ClsSectionView::OnPageClosed(ClsPointer<ClsView>)
{
    return true;
}

bool ClsSectionView::OnRowSelected(int64_t, int64_t, int64_t)
{
    return true;
}

bool ClsSectionView::OnRowChanged(int64_t, int64_t, int64_t)
{
    return true;
}
