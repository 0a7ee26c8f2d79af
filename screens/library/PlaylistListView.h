#pragma once

#include "data/Change.h"
#include "foundation/Array.h"
#include "foundation/Pointer.h"
#include "library/Playlist.h"
#include "screens/library/OwnListView.h"
#include "screens/library/PlaylistView.h"

#include <cstdint>

// The "Playlists" tab: "Create New Playlist...", "Synchronize with cloud",
// then the current user's playlists by name, each opening its page.
class ClsPlaylistListView : public ClsOwnListView<ClsPlaylistView>
{
public:
    void BuildRows() override;

    const ClsArray<ClsPointer<ClsPlaylist>>& Playlists() const { return playlists; }

private:
    bool Create() override;
    bool OpenRow(int64_t row) override;
    bool OpenPlaylist(const ClsPointer<ClsPlaylist>& playlist, const ClsPointer<ClsChange>& change);

    ClsArray<ClsPointer<ClsPlaylist>> playlists;
};
