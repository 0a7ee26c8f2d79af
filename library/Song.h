#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/HttpParameter.h"
#include "data/QueryFilter.h"
#include "library/RecordCache.h"
#include "library/Section.h"
#include "library/SongFact.h"
#include "library/State.h"
#include "library/Transition.h"

#include <cstdint>
#include <span>

// A name from the server that may become one part of a path: not empty and
// without "..", "/" or a backslash.
bool IsPlainName(const ClsString& name);

// A full song: the row of Songs with its facts, sections, states (with their
// regions and pages) and transitions, linked into the paths that playback
// walks: every state's transition map holds, per section that can follow
// it, the states played on the way there in ascending sequence.
//
// Invariants:
// - Every section and state the song holds points back to it (`song`); when
//   the song lets go of them (ReleaseStates, a new FromJson, Assign, its
//   destruction) it clears those pointers, so none is left pointing at a
//   freed song.
// - The states refer to each other through their transition maps; the song
//   empties the maps before it lets go of its states, so no cycle outlives it.
class ClsSong : public ClsDataObject<ClsSong>
{
public:
    int32_t lvxID = 0;
    int64_t id = 0;
    ClsString productID;
    // The song's folder under the content folder's "audio/": a plain name.
    ClsString directory;
    ClsString title;
    ClsString subtitle;
    ClsString composer;
    int32_t version = 0;
    // The audio is on this computer. Local only: never in JSON, and kept as
    // stored by UpdateFrom; its owners change it with Update.
    bool downloaded = false;
    // A note letter, "#" or "b", "m" for minor.
    ClsString key;
    ClsSongFactList facts;
    ClsSectionList sections;
    ClsStateSet states;
    ClsTransitionSet transitions;
    // Found by GetFirstState, dropped by ReleaseStates.
    ClsPointer<ClsState> firstState;

    ClsSong() = default;
    ~ClsSong() override;
    ClsSong(const ClsSong&) = delete;
    ClsSong& operator=(const ClsSong& other)
    {
        Assign(other);
        return *this;
    }

    static constexpr const char* Table = "Songs";
    static std::span<const ClsColumn<ClsSong>> Columns();
    // Parameters id, lvxID, productID, directory (equal) and title, subtitle,
    // composer (LIKE patterns), up to the first other name; option
    // parameters follow them.
    static std::span<const ClsQueryKey> QueryKeys();
    static constexpr bool QueryEndsAtUnknown = true;
    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
    // The indexes on the child keys of the song tables, which loading one song
    // and deleting states need; run after the schema upgrade.
    [[nodiscard]] static bool CreateIndexes();
    // Full songs by id, shared with the loaders that put them there.
    static ClsRecordCache<ClsSong>& Cache();

    // The row, then facts, sections, states (in ascending absolute id) and
    // transitions, in one nested transaction; a copy goes into the cache.
    [[nodiscard]] bool Insert() override;
    // The row only; its cache entry goes with it.
    [[nodiscard]] bool Remove() override;
    // Columns and the four arrays, with the paths linked from the transitions
    // whose states and section the song holds.
    [[nodiscard]] bool FromJson(const ClsJson& json) override;
    static void AddJsonMembers(ClsJsonRecordMembers& members);
    [[nodiscard]] bool ToJson(ClsJson& json) const override;
    // Writes what differs between this stored song and newer: the row, then
    // the children; a copy of newer goes into the cache.
    [[nodiscard]] bool UpdateFrom(ClsSong& newer) override;
    bool Differs(const ClsSong& other) const;

    // A copy that owns copies of every child, linked and pointing back to it.
    void Assign(const ClsSong& other);
    // The state with the smallest id; empty for a song without states.
    ClsPointer<ClsState> GetFirstState();
    // Whether every region's file exists under baseFolder (the content folder,
    // ending in "/", or empty for the working folder). A song whose directory
    // or file names are not plain names has none.
    bool HasAllAudioFiles(const ClsString& baseFolder) const;
    // Deletes the region files that exist; false at the first that cannot be
    // deleted, and without touching anything when a name is not plain.
    [[nodiscard]] bool DeleteAudioFiles(const ClsString& baseFolder) const;
    // Writes the downloaded mark through this full record, so that every
    // other column keeps its stored value, and drops the song's cached copies
    // (full and summary), which carry the old mark.
    [[nodiscard]] bool StoreDownloaded(bool value);
    // baseFolder + "audio/" + directory + "/" + filename; false when the
    // directory or the file name is empty, holds "..", "/" or "\".
    [[nodiscard]] bool AudioFilePath(const ClsString& baseFolder, const ClsRegion& region,
                                     ClsString& path) const;
    // Empties every state's transition map, drops firstState and the states.
    void ReleaseStates();

private:
    // Clears the back-pointers of the sections that point at this song.
    void ReleaseSections();
    void AdoptChildren();
    void LinkTransitionsFromJson();
    [[nodiscard]] bool InsertChildren();
    void CopyStatesFrom(const ClsSong& other);
};

// Full songs loaded in bulk: one query per table, whatever the number of songs.
class ClsSongSet : public ClsDataObjectSet<ClsSong>
{
public:
    explicit ClsSongSet(bool useCache = false) : useCache(useCache) {}

    // Songs of the condition (on the columns of Songs alone) with everything
    // they hold; with useCache, cached songs are taken as they are; with
    // needed, only those of the current user's arrangements and playlists.
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
    // The options of ReadSongOptions.
    [[nodiscard]] bool QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString& where) override;

    bool useCache;
    bool needed = false;
};

// The options of a request for songs or song summaries: useCache = "true" or
// "false" switches the cache, needed = "true" turns needed on; other names
// and values change nothing.
void ReadSongOptions(const ClsList<ClsHttpParameter>& parameters, bool& needed, bool& useCache);
