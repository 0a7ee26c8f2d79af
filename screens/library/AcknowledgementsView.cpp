/*
 * Builds the acknowledgements page as one section: a blank header and a single text row sized to
 * the current row width. Layout rebuilds it on every resize so the credits rewrap to fit.
 */
#include "screens/library/AcknowledgementsView.h"

#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableTextRowView.h"

void ClsAcknowledgementsView::SetUp()
{
    SetTitle(ClsString::FromText("Acknowledgements"));
    BuildRows();
    Init();
}

void ClsAcknowledgementsView::BuildRows()
{
    // Clearing first means each rebuild replaces the previous text row instead of adding another
    // beneath it.
    BeginUpdateAndClear();
    // An empty header: a gap above the text.
    SetSectionHeader(
        ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false)));
    auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
    row->SetText(ClsString::FromText(credits));
    row->SetWidth(RowWidth());
    AddRow(row);
    Relayout();
    EndUpdate();
}

bool ClsAcknowledgementsView::Layout(int32_t newWidth, int32_t newHeight)
{
    ClsTableView::Layout(newWidth, newHeight);
    // The text wraps afresh at the new width.
    BuildRows();
    return true;
}
