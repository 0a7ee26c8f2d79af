#include "screens/library/PlaylistListView.h"

#include "data/Change.h"
#include "data/CurrentUser.h"
#include "screens/library/PlaylistView.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableTextRowView.h"

namespace
{

ClsString Text(const char* text)
{
    return ClsString::FromText(text);
}

ClsPointer<ClsTableTextRowView> SelectableRow(const ClsString& text)
{
    auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
    row->SetText(text);
    row->selectable = true;
    return row;
}

ClsPointer<ClsChange> PlaylistChange(const ClsPlaylist& playlist, int32_t kind)
{
    auto change = ClsPointer<ClsChange>::FromObject(new ClsChange());
    change->idTable = ClsChange::TablePlaylists;
    change->change = kind;
    change->idObject = playlist.id;
    change->idUser = playlist.idUser;
    return change;
}

} // namespace

ClsPlaylistListView::~ClsPlaylistListView()
{
    spinner.Hide(*this);
}

bool ClsPlaylistListView::BuildRows()
{
    BeginUpdateAndClear();
    AddRow(SelectableRow(Text("Create New Playlist...")));
    AddRow(SelectableRow(Text("Synchronize with cloud")));
    NewSection();
    SetSectionHeader(ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false)));
    playlists.Clear();
    ClsPlaylistList loaded;
    if (!loaded.LoadWhere(ClsString(), Text("name")))
        ClsMessageView::Show("Error", "Failed to read the playlists: %s", loaded.error.Text().CStr());
    else
        for (auto* node = loaded.head; node; node = node->next)
        {
            auto row = SelectableRow(node->value->name);
            row->SetAccessory(1);
            if (!playlists.Append(node->value)) break;
            AddRow(row);
        }
    Relayout();
    return EndUpdate();
}

bool ClsPlaylistListView::Layout(int32_t newWidth, int32_t newHeight)
{
    spinner.Fit(newWidth, newHeight);
    return ClsTableView::Layout(newWidth, newHeight);
}

void ClsPlaylistListView::OnDataChanged()
{
    spinner.Hide(*this);
    BuildRows();
    SetDirty(true);
}

bool ClsPlaylistListView::OnRowSelected(int64_t section, int64_t row, int64_t)
{
    if (section == 0) return row == 0 ? CreatePlaylist() : spinner.Start(*this);
    if (row < 0 || static_cast<uint64_t>(row) >= playlists.count) return true;
    const ClsPointer<ClsPlaylist> playlist = playlists.items[row];
    // Recorded by the page once it stores an edit.
    return OpenPlaylist(playlist, PlaylistChange(*playlist, ClsChange::ChangeUpdate));
}

bool ClsPlaylistListView::CreatePlaylist()
{
    auto playlist = ClsPointer<ClsPlaylist>::FromObject(new ClsPlaylist());
    playlist->idUser = ClsCurrentUser::Id();
    if (!playlist->Insert()) return ClsMessageView::Show("Error", "Failed to insert playlist.");
    const ClsPointer<ClsChange> change = PlaylistChange(*playlist, ClsChange::ChangeInsert);
    if (!change->Record(*playlist))
        ClsMessageView::Show("Error", "Failed to record the new playlist for upload: %s",
                             change->error.Text().CStr());
    return OpenPlaylist(playlist, change);
}

bool ClsPlaylistListView::OpenPlaylist(const ClsPointer<ClsPlaylist>& playlist, const ClsPointer<ClsChange>& change)
{
    auto* stack = dynamic_cast<ClsStackView*>(parent.Object());
    if (stack == nullptr) return true;
    auto page = ClsPointer<ClsPlaylistView>::FromObject(new ClsPlaylistView());
    page->SetPlaylist(playlist, change);
    openPage = page;
    return stack->Push(page, ClsPointer<ClsStackableView>::FromUnowned(this));
}

void ClsPlaylistListView::StoreOpenEdits()
{
    if (!openPage.IsEmpty()) openPage->StoreEdits();
}

bool ClsPlaylistListView::OnPageClosed(ClsPointer<ClsView> page)
{
    auto* closed = dynamic_cast<ClsPlaylistView*>(page.Object());
    if (closed == nullptr) return true;
    if (closed == openPage.Object()) openPage = {};
    closed->StoreEdits();
    if (closed->Change().id == 0 && ClsCurrentUser::Id() != 0) return true;
    BuildRows();
    ClsDataManager::Instance()->ScheduleChangesSync(false, false);
    return true;
}
