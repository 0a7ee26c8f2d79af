/*
 * Registers, for the change tables of songs, arrangements and playlists, the record set type that
 * replays their changes; the arrangement set is made with user set.
 */
#include "library/ChangeTables.h"

#include "data/Change.h"
#include "data/ChangeTable.h"
#include "library/Arrangement.h"
#include "library/Playlist.h"
#include "library/Song.h"

void EnterLibraryChangeTables()
{
    ClsChangeTable::Enter(ClsChange::TableSongs, ClsChangeTable::Of<ClsSongSet>);
    ClsChangeTable::Enter(
        ClsChange::TableArrangements,
        ClsChangeTable::Of<ClsArrangementSet, [](ClsArrangementSet& set) { set.user = true; }>);
    ClsChangeTable::Enter(ClsChange::TablePlaylists, ClsChangeTable::Of<ClsPlaylistSet>);
}
