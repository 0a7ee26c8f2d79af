#pragma once

#include "foundation/Array.h"
#include "data/Change.h"
#include "foundation/Pointer.h"
#include "library/Playlist.h"
#include "net/DataManager.h"
#include "screens/library/PlaylistView.h"
#include "screens/library/SyncSpinner.h"
#include "toolkit/TableView.h"

#include <cstdint>

// The "Playlists" tab: "Create New Playlist...", "Synchronize with cloud",
// then the current user's playlists by name, each opening its page. Rebuilds
// on every data-changed notice and after a page that stored something
// closes, which also schedules the upload of the changes.
//
// The spinner covers the list only while an exchange that the operator asked
// for is under way (ClsSyncSpinner). Core thread only.
class ClsPlaylistListView : public ClsTableView, public ClsDataManagerTarget
{
public:
    ~ClsPlaylistListView() override;

    bool BuildRows();
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool OnPageClosed(ClsPointer<ClsView> page) override;
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
    void OnDataChanged() override;

    // Stores what the open playlist page holds unstored (at quit).
    void StoreOpenEdits();

    bool Spinning() const { return spinner.Shown(*this); }
    const ClsArray<ClsPointer<ClsPlaylist>>& Playlists() const { return playlists; }

private:
    bool CreatePlaylist();
    bool OpenPlaylist(const ClsPointer<ClsPlaylist>& playlist, const ClsPointer<ClsChange>& change);

    ClsArray<ClsPointer<ClsPlaylist>> playlists;
    // The page this list opened, until it closes.
    ClsPointer<ClsPlaylistView> openPage;
    ClsSyncSpinner spinner;
};
