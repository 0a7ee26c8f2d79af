/*
 * Fills the Playlists tab from the database and opens each playlist's page together with a change
 * record. An existing playlist gets an update record. A new one gets an insert record, and is
 * stored together with that record before its page opens. The playlists array holds the loaded
 * playlists in row order, so a record row's index picks its playlist.
 */
#include "screens/library/PlaylistListView.h"

#include "data/Change.h"
#include "data/CurrentUser.h"
#include "screens/library/PlaylistView.h"
#include "screens/library/RecordedEdit.h"
#include "screens/library/StoreFailure.h"
#include "toolkit/MessageView.h"

namespace
{

// The record takes the playlist's id as it is now, so for a new playlist Create fills it in after
// Insert.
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

void ClsPlaylistListView::BuildRows()
{
    BeginRows("Create New Playlist...");
    playlists.Clear();
    ClsPlaylistList loaded;
    // A failed read shows the loader's error, and the list keeps only its first section.
    if (!loaded.LoadWhere(ClsString(), ClsString::FromText("name")))
        ClsMessageView::Show("Error", "Failed to read the playlists: %s", loaded.error.Text().CStr());
    else
        for (auto* node = loaded.head; node; node = node->next)
        {
            auto row = SelectableRow(node->value->name);
            row->SetAccessory(1);
            // A failed Append stops the loop before the row is added, so the rows never outnumber
            // the entries OpenRow indexes.
            if (!playlists.Append(node->value)) break;
            AddRow(row);
        }
    Relayout();
    EndUpdate();
}

bool ClsPlaylistListView::OpenRow(int64_t row)
{
    // A row index outside the loaded playlists does nothing.
    if (row < 0 || static_cast<uint64_t>(row) >= playlists.count) return true;
    const ClsPointer<ClsPlaylist> playlist = playlists.items[row];
    // Recorded by the page once it stores an edit.
    return OpenPlaylist(playlist, PlaylistChange(*playlist, ClsChange::ChangeUpdate));
}

bool ClsPlaylistListView::Create()
{
    auto playlist = ClsPointer<ClsPlaylist>::FromObject(new ClsPlaylist());
    playlist->idUser = ClsCurrentUser::Id();
    const ClsPointer<ClsChange> change = PlaylistChange(*playlist, ClsChange::ChangeInsert);
    const auto store = [&]
    {
        if (!playlist->Insert())
        {
            ShowStoreFailure("Failed to insert playlist");
            return false;
        }
        // Insert has given the playlist its id, so the insert record names the new row.
        change->idObject = playlist->id;
        return true;
    };
    // When the playlist or its record cannot be stored, no page opens.
    if (!StoreRecorded(*change, *playlist, "Failed to record the new playlist for upload", store)) return false;
    return OpenPlaylist(playlist, change);
}

bool ClsPlaylistListView::OpenPlaylist(const ClsPointer<ClsPlaylist>& playlist, const ClsPointer<ClsChange>& change)
{
    auto page = ClsPointer<ClsPlaylistView>::FromObject(new ClsPlaylistView());
    page->SetPlaylist(playlist, change);
    return PushPage(page);
}
