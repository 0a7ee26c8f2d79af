#include "library/DownloadedSong.h"

#include "data/Database.h"
#include "data/QueryFilter.h"
#include "data/Recordset.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/TextLiteral.h"
#include "library/Playlist.h"
#include "library/SongSimple.h"

namespace
{

// The downloaded flag is this computer's own: merging the server's song
// keeps the stored value, so it is written on its own.
[[nodiscard]] bool StoreSong(ClsSongSet& stored, ClsSongSet& fetched, ClsSong& song)
{
    if (!stored.Apply(fetched, MergeAll)) return false;
    song.downloaded = true;
    return song.Update();
}

// The caches took copies while the transaction ran, which a rollback does
// not take back, and the song's copies carry the flag as it was before.
void ForgetCached(const ClsArrangement& fetched, const ClsArrangementSet& arrangements)
{
    ClsSong::Cache().Remove(fetched.idSong);
    ClsSongSimple::Cache().Remove(fetched.idSong);
    ClsArrangement::Cache().Remove(fetched.id);
    for (const auto* node = arrangements.First(); node; node = arrangements.Next(node))
        ClsArrangement::Cache().Remove(node->key);
}

} // namespace

bool StoreDownloadedArrangement(const ClsPointer<ClsArrangement>& arrangement, ClsString& error)
{
    ClsSong* song = arrangement->song.Object();
    // Finished means every file is there: a song the file list left short is
    // a failed download, never a stored one.
    if (song == nullptr || !song->HasAllAudioFiles(ContentFolder()))
    {
        error = Text("Failed to find song file");
        return false;
    }
    song->downloaded = true;
    ClsString where;
    where.Format("id = %lld", static_cast<long long>(arrangement->id));
    ClsArrangementSet sameId;
    sameId.defaults = true;
    ClsString songWhere;
    songWhere.Format("id = %lld", static_cast<long long>(song->id));
    ClsSongSet storedSong;
    // Only the user's own arrangements are left alone: the song's default
    // arrangements are the ones a download replaces.
    ClsArrangementSet songDefaults;
    songDefaults.defaults = true;
    ClsString defaultsWhere;
    defaultsWhere.Format("idSong = %lld", static_cast<long long>(song->id));
    if (!sameId.LoadWhere(where) || !storedSong.LoadWhere(songWhere) || !songDefaults.LoadWhere(defaultsWhere))
    {
        error = Text("Failed to read the stored song");
        return false;
    }
    ClsArrangementSet fetched;
    fetched.Add(arrangement);
    ClsSongSet fetchedSong;
    fetchedSong.Add(arrangement->song);
    ClsDatabase& database = ClsDatabase::Instance();
    if (sameId.Count() != 0)
    {
        // The arrangement is stored already: an update of it and its song.
        const bool stored = database.InTransaction([&]
                                                   { return StoreSong(storedSong, fetchedSong, *song) &&
                                                            sameId.Apply(fetched, MergeAll); });
        ForgetCached(*arrangement, songDefaults);
        if (stored) return true;
    }
    ClsString ids;
    for (const auto* node = songDefaults.First(); node; node = songDefaults.Next(node))
        ClsQueryFilter::AppendId(ids, node->key);
    // The playlist items that play a replaced arrangement play the new one,
    // as new items.
    ClsPlaylistItemList pointing;
    if (!ids.IsEmpty())
    {
        ClsString itemsWhere;
        itemsWhere.Format("idArrangement IN (%s)", ids.CStr());
        if (!pointing.LoadWhere(itemsWhere, ClsString()))
        {
            error = Text("Failed to read the stored song");
            return false;
        }
    }
    ClsPlaylistItemList copies;
    for (const auto* node = pointing.head; node; node = node->next)
    {
        ClsPointer<ClsPlaylistItem> copy = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem(*node->value));
        copy->id = 0;
        copy->idArrangement = arrangement->id;
        copies.Append(copy);
    }
    if (!database.Begin())
    {
        error = Text("Failed to start transaction");
        return false;
    }
    const char* failure = nullptr;
    if (!pointing.Apply(copies, MergeDelete))
        failure = "Failed to delete existing playlist items";
    else if (!songDefaults.Apply(fetched, MergeDelete))
        failure = "Failed to delete existing arrangements";
    else if (!StoreSong(storedSong, fetchedSong, *song))
        failure = "Failed to update song";
    else if (!songDefaults.Apply(fetched, MergeInsert | MergeUpdate))
        failure = "Failed to insert default arrangement";
    else if (!pointing.Apply(copies, MergeInsert | MergeUpdate))
        failure = "Failed to insert new playlist items";
    bool stored = false;
    if (failure == nullptr)
        stored = database.Commit();
    else if (!database.Rollback())
        ClsLog::Write("Downloaded song: the failed storing could not be rolled back\n");
    ForgetCached(*arrangement, songDefaults);
    if (stored) return true;
    error = Text(failure != nullptr ? failure : "Failed to update song");
    song->downloaded = false;
    return false;
}

bool MissingPlaylistSongs(ClsString& songIds)
{
    ClsPlaylistSet playlists;
    if (!playlists.LoadWhere(ClsString())) return false;
    for (const auto* playlist = playlists.First(); playlist; playlist = playlists.Next(playlist))
        for (const auto* item = playlist->value->items.head; item; item = item->next)
        {
            const ClsPointer<ClsArrangementSimple>& played = item->value->arrangement;
            if (!played.IsEmpty() && !played->song.IsEmpty() && !played->song->downloaded)
                ClsQueryFilter::AppendId(songIds, played->song->id);
        }
    return true;
}

namespace
{

// The ids of the default arrangements of those songs.
[[nodiscard]] bool DefaultArrangementsOf(const ClsString& songIds, ClsString& ids)
{
    ClsString sql;
    sql.Format("SELECT id FROM Arrangements WHERE idUser IS NULL AND idSong IN (%s)", songIds.CStr());
    ClsRecordset rows;
    if (!rows.Prepare(sql)) return false;
    while (rows.Next(true))
    {
        int64_t id = 0;
        if (!rows.GetInt64(0, id)) return false;
        ClsQueryFilter::AppendId(ids, id);
    }
    return !rows.Failed();
}

} // namespace

bool LoadMissingPlaylistArrangements(ClsArrangementSet& arrangements, bool& missing)
{
    ClsString songIds;
    ClsString ids;
    if (!MissingPlaylistSongs(songIds) || (!songIds.IsEmpty() && !DefaultArrangementsOf(songIds, ids)))
        return false;
    missing = !songIds.IsEmpty();
    if (ids.IsEmpty()) return true;
    arrangements.defaults = true;
    arrangements.user = true;
    ClsString where;
    where.Format("id IN (%s)", ids.CStr());
    return arrangements.LoadWhere(where);
}
