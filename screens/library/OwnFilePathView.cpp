/*
 * Builds the page for typing a file path: an edit row for the path and an "Import" link. Pressing
 * the link passes the typed text and the page's scale to the chooser's ImportFile. SetUp builds
 * the rows before Init.
 */
#include "screens/library/OwnFilePathView.h"

#include "screens/library/BackgroundChoiceView.h"

void ClsOwnFilePathView::SetUp()
{
    SetTitle(ClsString::FromText(ClsBackgroundChoiceView::ownFilesName));
    BuildRows();
    Init();
}

void ClsOwnFilePathView::BuildRows()
{
    BeginRows();
    StartSection("Picture or video");
    AddEdit(pathTag, "Type the path of the file here", ClsString(), 0);
    AddFooter("JPG, PNG, TIFF or WEBM files.");
    StartSection(nullptr);
    AddLink(importTag, "Import");
    EndRows();
}

bool ClsOwnFilePathView::OnRowSelected(int64_t section, int64_t index, int64_t)
{
    if (TagAt(section, index) != importTag) return true;
    // Row (0,0) is the edit row that BuildRows adds first. The result is empty if that row is not
    // an edit row.
    auto path = RowAt<ClsTableEditRowView>(0, 0);
    if (path.IsEmpty() || chooser.IsEmpty()) return true;
    // The chooser's receiver pops back past this page on success.
    const ClsPointer<ClsBackgroundChoiceView> kept = chooser;
    // The call goes through the local copy rather than the member, because the pop that follows a
    // success can end this page.
    kept->ImportFile(path->Edit().GetText(), GetScale());
    return true;
}
