#include "library/ChangeLogSources.h"

#include "accounts/Session.h"
#include "data/Change.h"
#include "data/ChangeTable.h"
#include "data/CurrentUser.h"
#include "library/Arrangement.h"
#include "library/Playlist.h"
#include "library/Song.h"

void ConnectChangeLogSources()
{
    ClsCurrentUser::SetSource([] { return GetCurrentSession().idUser; });
    // Songs as they are stored; arrangements among the current user's;
    // playlists, which are the user's by their set.
    ClsChangeTable::Enter(ClsChange::TableSongs, ClsChangeTable::Of<ClsSongSet>);
    ClsChangeTable::Enter(
        ClsChange::TableArrangements,
        ClsChangeTable::Of<ClsArrangementSet, [](ClsArrangementSet& set) { set.user = true; }>);
    ClsChangeTable::Enter(ClsChange::TablePlaylists, ClsChangeTable::Of<ClsPlaylistSet>);
}
