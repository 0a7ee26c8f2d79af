// The data manager's answers about the library: the catalogue of song
// summaries and default arrangements (also kept in its caches), the songs
// and arrangements the library needs, the user's arrangements and
// playlists, and the changes made elsewhere.

#include "accounts/Session.h"
#include "data/ChangeList.h"
#include "data/Database.h"
#include "foundation/Log.h"
#include "library/Arrangement.h"
#include "library/DownloadedSong.h"
#include "library/Playlist.h"
#include "library/Song.h"
#include "net/DataManager.h"
#include "net/SyncAnswer.h"

#include <cstring>
#include <initializer_list>

namespace
{

bool Is(const ClsString& path, const char* text)
{
    return std::strcmp(path.CStr(), text) == 0;
}

// Leaves out of the sets the records with a change still waiting for
// upload: the server does not know the edit yet, and its copy would
// overwrite or delete it. False when the changes cannot be read.
template <typename Set> [[nodiscard]] bool LeavePendingOut(int32_t table, std::initializer_list<Set*> sets)
{
    ClsChangeList pending;
    ClsString where;
    where.Format("idTable = %d AND uploaded IS NULL", table);
    if (!pending.LoadWhere(where, ClsString())) return false;
    for (const auto* change = pending.head; change != nullptr; change = change->next)
        for (Set* set : sets)
        {
            typename Set::Node* node = nullptr;
            if (set->Find(change->value->idObject, node)) set->RemoveNode(node);
        }
    return true;
}

// Makes the answer's records that are stored the server's copy: those
// stored without their children (a summary row only so far) are filled in,
// and those stored whole get back what they lost (rows lost to a damaged
// file), each only from a whole copy, so that a summary answered in its
// place never empties it. A record equal to the server's is not written,
// no record is inserted or deleted (only the children of those written),
// and a record with a change waiting for upload is left as it is. False at
// the first update that fails, which ends the walk, or when the answer is
// refused for a bad record. The walk is one transaction: committing each
// of hundreds of songs on its own keeps the core thread (and the
// operator's window) waiting for the disk for seconds. A failure so leaves
// all of the answer's records as they were.
template <typename Set> [[nodiscard]] bool CompleteNeeded(Set& stored, int32_t table, const ClsString& body)
{
    Set answer;
    bool badRecord = false;
    if (!ReadAnswer(answer, body, badRecord)) return !badRecord;
    // Only the answer's records can be completed: the rest stay unread.
    if (!LeavePendingOut(table, {&answer}) || !stored.LoadByIdsOf(answer)) return false;
    return ClsDatabase::Instance().InTransaction(
        [&]
        {
            for (auto* node = answer.First(); node != nullptr; node = answer.Next(node))
            {
                auto* record = stored.Record(node->value->id);
                if (record == nullptr || (record->sections.count != 0 && node->value->sections.count == 0))
                    continue;
                if (!record->UpdateFrom(*node->value))
                {
                    answer.EndIteration();
                    return false;
                }
            }
            return true;
        });
}

// Makes the stored records of the user's table (arrangements or playlists)
// the server's. A record with a change still waiting for upload is left as
// it is on both sides. False when the stored records cannot be read, the
// merge fails, or the answer is refused for a bad record.
template <typename Set> [[nodiscard]] bool ReplaceUserRecords(Set& stored, int32_t table, const ClsString& body)
{
    Set answer;
    bool badRecord = false;
    if (!ReadAnswer(answer, body, badRecord)) return !badRecord;
    if (!stored.LoadWhere(ClsString()) || !LeavePendingOut(table, {&stored, &answer})) return false;
    return stored.Apply(answer, MergeAll);
}

// Reads the catalogue answer into cache, then inserts its records that are
// new here (records stored already keep their row: a song's downloaded flag
// and full data stay). The answer is read once: the cache is what is
// inserted. Returns the message to show: saveFailed when the stored rows
// cannot be read or the insert fails, cacheFailed (cache left empty) when
// the answer does not read; null on success.
template <typename Set>
const char* InsertNewAndCache(Set& stored, Set& cache, const ClsString& body, const char* saveFailed,
                              const char* cacheFailed)
{
    cache.Clear();
    bool badRecord = false;
    if (!ReadAnswer(cache, body, badRecord))
    {
        cache.Clear();
        return cacheFailed;
    }
    if (!stored.LoadWhere(ClsString()) || !stored.Apply(cache, MergeInsert)) return saveFailed;
    return nullptr;
}

} // namespace

bool ClsDataManager::DispatchLibrary(const ClsDataManagerRequest& answered, const ClsString& body)
{
    const ClsString& path = answered.request.url.path;
    if (Is(path, "/songs/?simple=true"))
        OnSongSummaries(body);
    else if (Is(path, "/arrangements/?idUser=0&simple=true"))
        OnDefaultArrangements(body);
    else if (Is(path, "/songs/?needed=true"))
    {
        ClsSongSet stored;
        if (!CompleteNeeded(stored, ClsChange::TableSongs, body)) ShowError("Failed to save needed songs");
    }
    else if (Is(path, "/arrangements/?needed=true"))
    {
        ClsArrangementSet stored;
        stored.defaults = stored.user = stored.needed = true;
        if (!CompleteNeeded(stored, ClsChange::TableArrangements, body))
            ShowError("Failed to save needed arrangements");
    }
    else if (Is(path, "/arrangements/?user=true"))
    {
        ClsArrangementSet stored;
        stored.user = true;
        if (!ReplaceUserRecords(stored, ClsChange::TableArrangements, body))
            ShowError("Failed to save user arrangements");
    }
    else if (Is(path, "/playlists/"))
    {
        ClsPlaylistSet stored;
        if (!ReplaceUserRecords(stored, ClsChange::TablePlaylists, body)) ShowError("Failed to save playlists");
    }
    else if (std::strncmp(path.CStr(), "/changes/", 9) == 0)
        OnChanges(answered, body);
    else
        return false;
    return true;
}

void ClsDataManager::OnSongSummaries(const ClsString& body)
{
    ClsSongSimpleSet stored;
    if (const char* failure = InsertNewAndCache(stored, songSummaries, body, "Failed to save purchased songs",
                                                "Failed to download purchased songs"))
        ShowError(failure);
}

void ClsDataManager::OnDefaultArrangements(const ClsString& body)
{
    ClsArrangementSimpleSet stored;
    stored.defaults = true;
    if (const char* failure = InsertNewAndCache(stored, defaultArrangements, body,
                                                "Failed to save default arrangements",
                                                "Failed to download default arrangements"))
        ShowError(failure);
    // An arrangement row read from an answer carries no song summary.
    for (auto* node = defaultArrangements.First(); node != nullptr; node = defaultArrangements.Next(node))
    {
        const ClsSongSimpleSet::Node* song = nullptr;
        if (songSummaries.Find(node->value->idSong, song)) node->value->song = song->value;
    }
}

void ClsDataManager::OnChanges(const ClsDataManagerRequest& answered, const ClsString& body)
{
    const ClsDateTime mark = ClsChange::GetLastSynchronization();
    ClsChangeList incoming;
    incoming.since = mark;
    bool badRecord = false;
    if (ReadAnswer(incoming, body, badRecord))
    {
        ClsChangeList stored;
        stored.since = mark;
        // The mark moves only once the changes are in, and only as far as
        // the server's own upload times.
        if (!stored.LoadWhere(ClsString(), ClsString()) || !stored.Apply(incoming, MergeInsert | MergeUpdate) ||
            !ClsChange::SetLastSynchronization(incoming.GetLatestUpload()))
            ShowError("Failed to synchronize changes");
    }
    else if (badRecord)
        ShowError("Failed to synchronize changes");
    if (answered.offerDownloads && !downloadOffered) OfferPlaylistDownloads();
}

void ClsDataManager::OfferPlaylistDownloads()
{
    ClsString missing;
    if (!MissingPlaylistSongs(missing))
    {
        ClsLog::Printf("Data manager: the playlists could not be read for the download offer\n");
        return;
    }
    if (missing.IsEmpty() || !Host().askQuestion) return;
    Host().askQuestion(ClsSyncQuestion::DownloadPlaylistSongs, ClsString::FromText("Download"),
                       ClsString::FromText("Do you want to automatically download songs you have in any playlists?"));
    downloadOffered = true;
}
