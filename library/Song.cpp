/*
 * Stores songs with their facts, sections, states and transitions, reads and writes them as JSON,
 * merges a newer copy into a stored one, and loads sets of songs with one query per table. A song
 * owns its child collections. Sections and states point back at it through a raw song pointer that
 * AdoptChildren sets and ReleaseStates and ReleaseSections clear, and each state's transitionMap
 * holds paths of state pointers built from the transitions. Insert and UpdateFrom put a deep copy
 * in the process-wide record cache, while Remove and StoreDownloaded drop the entry. ClsSongLoad
 * reads the rows table by table, attaches children by idSong, and releases everything it attached
 * if any read fails.
 */
#include "library/Song.h"

#include "accounts/Session.h"

#include "data/DataObjectQuery.h"
#include "data/QueryFilter.h"
#include "data/TableStep.h"
#include "foundation/Log.h"
#include "library/SongSimple.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// The child arrays of a song's JSON.
struct ClsSongKeys
{
    ClsString facts = ClsString::FromText("facts");
    ClsString sections = ClsString::FromText("sections");
    ClsString states = ClsString::FromText("states");
    ClsString transitions = ClsString::FromText("transitions");
};

// Built on first use and then shared, so every JSON read and write uses the same key strings.
const ClsSongKeys& Keys()
{
    static const ClsSongKeys keys;
    return keys;
}

} // namespace

// Any occurrence of "..", "/" or "\" refuses the name, so even "a..b" fails; this keeps a
// directory or file name joined into a path one level below its parent.
bool IsPlainName(const ClsString& name)
{
    return !name.IsEmpty() && name.FindText("..", false) < 0 && name.FindText("/", false) < 0 &&
           name.FindText("\\", false) < 0;
}

// downloaded is stored but kept out of JSON, because it describes this computer's disk, which the
// server does not know.
std::span<const ClsColumn<ClsSong>> ClsSong::Columns()
{
    static const ClsColumn<ClsSong> columns[] = {
        {"lvxID", &ClsSong::lvxID},
        {"productID", &ClsSong::productID},
        {"directory", &ClsSong::directory},
        {"title", &ClsSong::title},
        {"subtitle", &ClsSong::subtitle},
        {"composer", &ClsSong::composer},
        {"version", &ClsSong::version},
        {"downloaded", &ClsSong::downloaded, ColumnNotInJson},
        {"key", &ClsSong::key},
    };
    return columns;
}

// Runs only the step that moves the table on from version from. Versions with no step here succeed
// with nothing to do, and the target version is not read, so each call performs at most one step.
bool ClsSong::UpgradeTable(int32_t from, int32_t)
{
    switch (from)
    {
    case 0:
        return ClsTableStep::Run(
            {"CREATE TABLE Songs (id INTEGER PRIMARY KEY,lvxID INTEGER NOT NULL,productID TEXT "
             "NOT NULL,directory TEXT NOT NULL,title TEXT NOT NULL,subtitle TEXT NOT "
             "NULL,version INTEGER NOT NULL)"});
    case 1:
        return ClsTableStep::Run({"ALTER TABLE Songs ADD downloaded INTEGER NOT NULL default 0;"});
    case 3:
        return ClsTableStep::Run({"ALTER TABLE Songs ADD key TEXT NOT NULL default ''"});
    case 16:
        return ClsTableStep::Run({"ALTER TABLE Songs ADD composer TEXT NOT NULL default ''"});
    case 19:
        // The catalogue and the library are downloaded again, children first.
        return ClsTableStep::Run({"DELETE FROM Tracks", "DELETE FROM Pages", "DELETE FROM Transitions",
                                  "DELETE FROM States", "DELETE FROM ArrangementSections",
                                  "DELETE FROM Sections", "DELETE FROM ProductItems", "DELETE FROM Products",
                                  "DELETE FROM PlayListItems", "DELETE FROM PlayLists",
                                  "DELETE FROM Arrangements", "DELETE FROM Songs"});
    case 21:
        // Marks every song as not downloaded.
        return ClsTableStep::Run({"UPDATE Songs SET downloaded = 0"});
    }
    return true;
}

// Indexes the child tables on the columns that the loaders filter and join on. IF NOT EXISTS lets
// this run again without failing.
bool ClsSong::CreateIndexes()
{
    return ClsTableStep::Run({
        "CREATE INDEX IF NOT EXISTS SongFactsIdSong ON SongFacts(idSong)",
        "CREATE INDEX IF NOT EXISTS SectionsIdSong ON Sections(idSong)",
        "CREATE INDEX IF NOT EXISTS StatesIdSong ON States(idSong)",
        "CREATE INDEX IF NOT EXISTS RegionsIdState ON Regions(idState)",
        "CREATE INDEX IF NOT EXISTS PagesIdState ON Pages(idState)",
        "CREATE INDEX IF NOT EXISTS TransitionsFromState ON Transitions(fromState)",
        "CREATE INDEX IF NOT EXISTS TransitionsState ON Transitions(state)",
        "CREATE INDEX IF NOT EXISTS TransitionsToSection ON Transitions(toSection)",
    });
}

// id and lvxID match exactly, while title, subtitle and composer use LIKE, so a % or _ in the
// value works as a pattern.
std::span<const ClsQueryKey> ClsSong::QueryKeys()
{
    // Values are quoted, never pasted into the statement.
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"lvxID", "lvxID = %s", QueryLiteral},
        {"productID", "productID = %s", QueryLiteral},
        {"directory", "directory = %s", QueryLiteral},
        {"title", "title LIKE %s", QueryLiteral},
        {"subtitle", "subtitle LIKE %s", QueryLiteral},
        {"composer", "composer LIKE %s", QueryLiteral},
    };
    return keys;
}

// A function-local static that is created on the first call and shared by every song load in the
// process.
ClsRecordCache<ClsSong>& ClsSong::Cache()
{
    static ClsRecordCache<ClsSong> cache;
    return cache;
}

// Clears the states' paths and back pointers before the members are destroyed, so a state or
// section that another pointer keeps alive never names this song.
ClsSong::~ClsSong()
{
    ReleaseStates();
    ReleaseSections();
}

// Only back pointers that still name this song are cleared. Clearing transitionMap drops the
// pointers that the paths hold to other states. Releasing firstState makes GetFirstState choose
// again from the new states.
void ClsSong::ReleaseStates()
{
    for (const auto* node = std::as_const(states).First(); node; node = std::as_const(states).Next(node))
    {
        node->value->transitionMap.Clear();
        if (node->value->song == this) node->value->song = nullptr;
    }
    firstState.Release();
    states.Clear();
}

// Clears back pointers only; the sections list itself is kept.
void ClsSong::ReleaseSections()
{
    for (const auto* node = sections.head; node; node = node->next)
        if (node->value->song == this) node->value->song = nullptr;
}

// Points every section and state at this song. It is called once the collections have been filled
// from JSON or copied, because new children have no owner yet.
void ClsSong::AdoptChildren()
{
    for (const auto* node = sections.head; node; node = node->next)
        node->value->song = this;
    for (const auto* node = std::as_const(states).First(); node; node = std::as_const(states).Next(node))
        node->value->song = this;
}

bool ClsSong::InsertChildren()
{
    // One prepared statement per child table for the whole song.
    ClsSongFact::ClsInsertScope factInserts;
    ClsSection::ClsInsertScope sectionInserts;
    ClsState::ClsInsertScope stateInserts;
    ClsRegion::ClsInsertScope regionInserts;
    ClsPage::ClsInsertScope pageInserts;
    ClsTransition::ClsInsertScope transitionInserts;
    // Each child takes this song's id just before its insert, and the first failed insert returns
    // false at once.
    for (const auto* node = facts.head; node; node = node->next)
    {
        node->value->idSong = id;
        if (!node->value->Insert()) return false;
    }
    for (const auto* node = sections.head; node; node = node->next)
    {
        node->value->idSong = id;
        if (!node->value->Insert()) return false;
    }
    for (ClsState* state : states.SortedByAbsoluteId())
    {
        state->idSong = id;
        if (!state->Insert()) return false;
    }
    // Transitions go last because they name states by fromState and state and a section by
    // toSection, and all of these are inserted above.
    for (const auto* node = std::as_const(transitions).First(); node;
         node = std::as_const(transitions).Next(node))
        if (!node->value->Insert()) return false;
    return true;
}

bool ClsSong::Insert()
{
    // The copy is cached only after the whole insert succeeds. Because it is a separate object,
    // later changes to this one do not reach the cached song.
    if (!InsertWith([this] { return InsertChildren(); })) return false;
    ClsPointer<ClsSong> copy = ClsPointer<ClsSong>::FromObject(new ClsSong);
    copy->Assign(*this);
    Cache().Put(id, copy);
    return true;
}

bool ClsSong::Remove()
{
    // The cache entry is dropped only after the row has been removed; a failed removal leaves it
    // cached.
    if (!ClsDataObject<ClsSong>::Remove()) return false;
    Cache().Remove(id);
    return true;
}

void ClsSong::AddJsonMembers(ClsJsonRecordMembers& members)
{
    members.names.Insert(Keys().facts, &ClsSongFact::JsonMembers());
    members.names.Insert(Keys().sections, &ClsSection::JsonMembers());
    members.names.Insert(Keys().states, &ClsState::JsonMembers());
    // A transition may come as an array of its five values.
    members.names.Insert(Keys().transitions, nullptr);
}

bool ClsSong::FromJson(const ClsJson& json)
{
    // The row and each child collection are read independently; the result is true only when all
    // five reads succeed.
    const bool row = ClsDataObject<ClsSong>::FromJson(json);
    // The old states and sections are let go before the collections are replaced, so none of them
    // keeps naming this song.
    ReleaseStates();
    ReleaseSections();
    // Each collection is read even after a refusal, so that none keeps
    // children of an earlier read that no longer point back at this song.
    bool ok = facts.FromJson(json.MemberOrNull(Keys().facts));
    ok = sections.FromJson(json.MemberOrNull(Keys().sections)) && ok;
    ok = states.FromJson(json.MemberOrNull(Keys().states)) && ok;
    ok = transitions.FromJson(json.MemberOrNull(Keys().transitions)) && ok;
    // Back pointers are set again, after the reads, on the children the collections now hold.
    AdoptChildren();
    LinkTransitionsFromJson();
    return row && ok;
}

// Unlike a database load, a transition from JSON is linked only when its
// target section is one of the song's; equal sequences keep the id order.
void ClsSong::LinkTransitionsFromJson()
{
    // Section ids are collected so that a transition into a section of another song is skipped.
    ClsMap<int64_t, bool> sectionIds;
    for (const auto* node = sections.head; node; node = node->next)
        sectionIds.Insert(node->value->id, true);
    std::vector<const ClsTransition*> ordered;
    ordered.reserve(transitions.Count());
    for (const auto* node = std::as_const(transitions).First(); node;
         node = std::as_const(transitions).Next(node))
        ordered.push_back(node->value.Get());
    // Sorting by sequence and then by id gives each path its steps in sequence order. For example,
    // the pairs (sequence 2, id 9), (1, 7) and (1, 3) are appended as ids 3, 7, 9.
    std::sort(ordered.begin(), ordered.end(),
              [](const ClsTransition* a, const ClsTransition* b)
              { return a->sequence != b->sequence ? a->sequence < b->sequence : a->id < b->id; });
    for (const ClsTransition* transition : ordered)
    {
        ClsStateSet::Node* from = nullptr;
        ClsStateSet::Node* to = nullptr;
        // A transition whose from state or to state is missing is skipped without any log.
        if (states.Find(transition->fromState, from) && states.Find(transition->state, to) &&
            sectionIds.Contains(transition->toSection))
            from->value->AppendToPath(transition->toSection, to->value);
    }
}

bool ClsSong::ToJson(ClsJson& json) const
{
    // One array is reused for all four members. A failure returns false and leaves json partly
    // written.
    ClsJson array;
    if (!ClsDataObject<ClsSong>::ToJson(json) || !facts.ToJson(array)) return false;
    json.SetMember(Keys().facts, array);
    if (!sections.ToJson(array)) return false;
    json.SetMember(Keys().sections, array);
    if (!states.ToJson(array)) return false;
    json.SetMember(Keys().states, array);
    if (!transitions.ToJson(array)) return false;
    json.SetMember(Keys().transitions, array);
    return true;
}

bool ClsSong::Differs(const ClsSong& other) const
{
    // Compares the row first and then each collection, stopping at the first difference.
    return !SameRow(other) || facts.Differs(other.facts) || sections.Differs(other.sections) ||
           states.Differs(other.states) || transitions.Differs(other.transitions);
}

bool ClsSong::UpdateFrom(ClsSong& newer)
{
    // The server never knows what is on this computer's disk.
    newer.downloaded = downloaded;
    // When nothing differs, nothing is written and the cache entry stays as it was.
    if (!Differs(newer)) return true;
    // The row is written only when it changed.
    const bool rowDiffers = !SameRow(newer);
    // Transitions are applied twice: deletions run before the other merges, and inserts and
    // updates run after sections and states, so that new transitions find the states and sections
    // they name already written.
    const bool ok = InTransaction(
        [&]
        {
            // Stale transitions go first: they refer to the states and
            // sections that the merges after them may remove.
            return (!rowDiffers || newer.Update()) && facts.Apply(newer.facts, MergeAll) &&
                   transitions.Apply(newer.transitions, MergeDelete) &&
                   sections.Apply(newer.sections, MergeAll) && states.ApplySorted(newer.states, MergeAll) &&
                   transitions.Apply(newer.transitions, MergeInsert | MergeUpdate);
        });
    if (!ok) return false;
    // The cache receives a copy of newer, the version just written, and is left untouched when the
    // transaction fails.
    ClsPointer<ClsSong> copy = ClsPointer<ClsSong>::FromObject(new ClsSong);
    copy->Assign(newer);
    Cache().Put(id, copy);
    return true;
}

void ClsSong::Assign(const ClsSong& other)
{
    // Without this early return, releasing the states would empty the very song that is being
    // copied.
    if (this == &other) return;
    ReleaseStates();
    ReleaseSections();
    CopyRow(other);
    facts.CopyRowsFrom(other.facts);
    sections.CopyRowsFrom(other.sections);
    transitions.CopyRowsFrom(other.transitions);
    // States are copied separately so that the copied paths lead to the new states rather than to
    // other's.
    CopyStatesFrom(other);
    AdoptChildren();
}

// Each state with copies of its regions and pages, and its paths leading to
// the copies of the states they name.
void ClsSong::CopyStatesFrom(const ClsSong& other)
{
    // Uses two passes because a path may name a state that is copied later; the map from each
    // source state to its copy lets the second pass redirect every step.
    std::unordered_map<const ClsState*, ClsPointer<ClsState>> copies;
    copies.reserve(other.states.Count());
    for (const auto* node = other.states.First(); node; node = other.states.Next(node))
    {
        const ClsState& source = *node->value;
        ClsPointer<ClsState> copy = ClsPointer<ClsState>::FromObject(new ClsState);
        copy->CopyRow(source);
        copy->regions.CopyRowsFrom(source.regions);
        copy->pages.CopyRowsFrom(source.pages);
        states.Insert(copy->id, copy);
        copies.emplace(&source, copy);
    }
    for (const auto& [source, copy] : copies)
        for (const auto* path = source->transitionMap.First(); path; path = source->transitionMap.Next(path))
            for (const auto* step = path->value.head; step; step = step->next)
            {
                // A path may lead to a state of another song; that one is shared.
                const auto found = copies.find(step->value.Get());
                copy->AppendToPath(path->key, found != copies.end() ? found->second : step->value);
            }
}

// Chooses the state with the smallest id and keeps it until ReleaseStates; for ids 12, 5 and 9 it
// chooses 5. A song with no states scans again on every call and returns an empty pointer.
ClsPointer<ClsState> ClsSong::GetFirstState()
{
    if (firstState.IsEmpty())
        for (const auto* node = std::as_const(states).First(); node; node = std::as_const(states).Next(node))
            if (firstState.IsEmpty() || node->value->id < firstState->id) firstState = node->value;
    return firstState;
}

// No separator is added before "audio", so baseFolder must end with one. For example, "/data/",
// "song1" and "main.ogg" give "/data/audio/song1/main.ogg".
bool ClsSong::AudioFilePath(const ClsString& baseFolder, const ClsRegion& region, ClsString& path) const
{
    if (!IsPlainName(directory) || !IsPlainName(region.filename)) return false;
    path.Format("%saudio/%s/%s", baseFolder.CStr(), directory.CStr(), region.filename.CStr());
    return true;
}

// Returns false at the first region whose name is refused or whose file is missing; a song with no
// regions counts as complete.
bool ClsSong::HasAllAudioFiles(const ClsString& baseFolder) const
{
    ClsString path;
    for (const auto* state = states.First(); state; state = states.Next(state))
        for (const auto* region = state->value->regions.First(); region;
             region = state->value->regions.Next(region))
            if (!AudioFilePath(baseFolder, *region->value, path) || !PathIsFile(path.CStr())) return false;
    return true;
}

// Every path is built before any file is removed, so one refused name deletes nothing.
bool ClsSong::DeleteAudioFiles(const ClsString& baseFolder) const
{
    std::vector<ClsString> paths;
    for (const auto* state = states.First(); state; state = states.Next(state))
        for (const auto* region = state->value->regions.First(); region;
             region = state->value->regions.Next(region))
        {
            ClsString path;
            if (!AudioFilePath(baseFolder, *region->value, path))
            {
                ClsLog::Printf("Error: Refused audio file name '%s' / '%s' of song %lld\n", directory.CStr(),
                               region->value->filename.CStr(), static_cast<long long>(id));
                return false;
            }
            paths.push_back(std::move(path));
        }
    // A file that is already missing is not an error, but a failed removal stops the rest.
    for (const ClsString& path : paths)
        if (PathIsFile(path.CStr()) && !PathRemoveFile(path.CStr())) return false;
    return true;
}

// Both caches drop the song even when the write fails, so the next load reads the flag from the
// table.
bool ClsSong::StoreDownloaded(bool value)
{
    downloaded = value;
    const bool written = Update();
    Cache().Remove(id);
    ClsSongSimple::Cache().Remove(id);
    return written;
}

namespace
{
// The songs of one load by id, and the rows of their children attached to
// them: facts and sections come ordered by song, so the last song found is
// tried first. Each read gives false when a row or the table cannot be read.
//
// A song's states and transitions are counted before they enter its sets,
// which then take them in one block of nodes each: a set that grows one
// record at a time holds up to half as many nodes again, in many blocks.
class ClsSongLoad
{
public:
    [[nodiscard]] bool ReadSongs(const ClsString& where);
    [[nodiscard]] bool ReadFacts(const ClsString& children);
    [[nodiscard]] bool ReadSections(const ClsString& children);
    [[nodiscard]] bool ReadStates(const ClsString& children);
    [[nodiscard]] bool ReadTransitions(const ClsString& children);
    // Whatever the reads attached to the songs: a failed load leaves no
    // half-built song behind it.
    void ReleaseChildren();

    // The songs in the order the query returned them; these pointers own the songs, while songs
    // holds raw pointers to them.
    std::vector<ClsPointer<ClsSong>> order;

private:
    // Per song, the number of states and transitions counted before the sets reserve room for
    // them.
    struct ClsLoaded
    {
        ClsSong* song = nullptr;
        uint32_t states = 0;
        uint32_t transitions = 0;
    };
    // A transition read, with the states it joins, before it is linked.
    struct ClsTransitionRead
    {
        ClsPointer<ClsTransition> transition;
        // from and to point into allStates, which gains no nodes after ReadStates; loaded is null
        // for a transition from a state of no loaded song.
        ClsState* from;
        const ClsPointer<ClsState>* to;
        ClsLoaded* loaded;
    };

    // Remembers the last hit, so consecutive children of one song skip the map look-up; a miss
    // sets last to null.
    ClsLoaded* Loaded(int64_t id)
    {
        if (last && last->song->id == id) return last;
        ClsMap<int64_t, ClsLoaded>::Node* node = nullptr;
        last = songs.Find(id, node) ? &node->value : nullptr;
        return last;
    }
    ClsSong* Song(int64_t id)
    {
        const ClsLoaded* loaded = Loaded(id);
        return loaded ? loaded->song : nullptr;
    }

    ClsMap<int64_t, ClsLoaded> songs;
    ClsLoaded* last = nullptr;
    // Every state of the load, orphans included: the transitions name them.
    ClsStateSet allStates;
};

bool ClsSongLoad::ReadSongs(const ClsString& where)
{
    return ClsDataObjectQuery<ClsSong>::LoadRows(where, ClsString(),
                                                 [this](const ClsPointer<ClsSong>& song)
                                                 {
                                                     // Slot creates the entry, or returns the one of the
                                                     // same id.
                                                     songs.Slot(song->id)->song = song.Get();
                                                     order.push_back(song);
                                                 });
}

bool ClsSongLoad::ReadFacts(const ClsString& children)
{
    return ClsDataObjectQuery<ClsSongFact>::LoadRows(
        children, ClsString::FromText("idSong, sequence"),
        [this](const ClsPointer<ClsSongFact>& fact)
        {
            // Facts come ordered by idSong, so Loaded mostly reuses its last hit. A fact of no
            // loaded song is logged and dropped, and the read still succeeds.
            if (ClsSong* song = Song(fact->idSong))
                song->facts.Append(fact);
            else
                ClsLog::Printf("Error: Orphaned song fact %lld\n", static_cast<long long>(fact->id));
        });
}

// A section of no loaded song is logged and dropped; the others get their back pointer before
// joining the list.
bool ClsSongLoad::ReadSections(const ClsString& children)
{
    return ClsDataObjectQuery<ClsSection>::LoadRows(
        children, ClsString::FromText("idSong, sequence"),
        [this](const ClsPointer<ClsSection>& section)
        {
            if (ClsSong* song = Song(section->idSong))
            {
                section->song = song;
                song->sections.Append(section);
            }
            else
                ClsLog::Printf("Error: Orphaned section %lld\n", static_cast<long long>(section->id));
        });
}

bool ClsSongLoad::ReadStates(const ClsString& children)
{
    // One query serves every song. States of no loaded song stay in allStates only, because
    // transitions may still name them.
    if (!allStates.LoadWhere(children)) return false;
    for (const auto* node = std::as_const(allStates).First(); node;
         node = std::as_const(allStates).Next(node))
        if (ClsLoaded* loaded = Loaded(node->value->idSong)) loaded->states++;
    // Each song reserves room for exactly the states counted for it, zero included.
    for (const auto* node = std::as_const(songs).First(); node; node = std::as_const(songs).Next(node))
        node->value.song->states.Reserve(node->value.states);
    for (const auto* node = std::as_const(allStates).First(); node;
         node = std::as_const(allStates).Next(node))
        if (ClsSong* song = Song(node->value->idSong))
        {
            node->value->song = song;
            song->states.Insert(node->value->id, node->value);
        }
        else
            ClsLog::Printf("Error: Orphaned state %lld\n", static_cast<long long>(node->value->id));
    return true;
}

// Transitions are picked by the states they leave from and ordered by sequence, so each path
// receives its steps in order. An empty children condition selects every transition.
bool ClsSongLoad::ReadTransitions(const ClsString& children)
{
    ClsString fromStates;
    if (!children.IsEmpty())
        fromStates.Format("fromState IN (SELECT id FROM States WHERE %s)", children.CStr());
    bool linked = true;
    std::vector<ClsTransitionRead> transitions;
    const bool read = ClsDataObjectQuery<ClsTransition>::LoadRows(
        fromStates, ClsString::FromText("sequence"),
        [&](const ClsPointer<ClsTransition>& transition)
        {
            ClsStateSet::Node* from = nullptr;
            ClsStateSet::Node* to = nullptr;
            // The first transition that names a state outside allStates sets linked to false.
            // Every later row is then ignored, and the load fails once the query ends.
            if (!linked || !allStates.Find(transition->fromState, from) ||
                !allStates.Find(transition->state, to))
            {
                linked = false;
                return;
            }
            ClsLoaded* loaded = Loaded(from->value->idSong);
            if (loaded) loaded->transitions++;
            transitions.push_back({transition, from->value.Get(), &to->value, loaded});
        });
    if (!linked) ClsLog::Write("Error loading songs\n");
    if (!read || !linked) return false;
    for (const auto* node = std::as_const(songs).First(); node; node = std::as_const(songs).Next(node))
        node->value.song->transitions.Reserve(node->value.transitions);
    // Transitions join their songs and paths only after every row has been checked, so a failed
    // read leaves no paths behind.
    for (const ClsTransitionRead& taken : transitions)
    {
        if (taken.loaded) taken.loaded->song->transitions.Insert(taken.transition->id, taken.transition);
        // A transition from an orphaned state is linked here too; its path is cleared below.
        taken.from->AppendToPath(taken.transition->toSection, *taken.to);
    }
    // Orphaned states leave with allStates; their paths must not keep them.
    for (const auto* node = std::as_const(allStates).First(); node;
         node = std::as_const(allStates).Next(node))
        if (!node->value->song) node->value->transitionMap.Clear();
    return true;
}

void ClsSongLoad::ReleaseChildren()
{
    // Runs on a failed load, so the caller sees songs with no children and no back pointers.
    allStates.ReleaseTransitions();
    for (const ClsPointer<ClsSong>& song : order)
    {
        song->ReleaseStates();
        for (const auto* node = song->sections.head; node; node = node->next)
            node->value->song = nullptr;
        song->sections.Clear();
        song->facts.Clear();
        song->transitions.Clear();
    }
}
} // namespace

bool ClsSongSet::LoadWhere(const ClsString& where)
{
    ClsString songs = where;
    // needed keeps to songs of the current user's arrangements or of arrangements in the current
    // user's playlists.
    if (needed)
    {
        // The caller's condition is parenthesised so that an OR in it cannot
        // reach past the user's songs.
        const int64_t user = GetCurrentSession().idUser;
        ClsString neededSongs;
        neededSongs.Format(
            "id IN (SELECT idSong FROM Arrangements WHERE idUser = %lld OR id IN (SELECT "
            "idArrangement FROM PlaylistItems WHERE idPlaylist IN (SELECT id FROM Playlists WHERE "
            "idUser = %lld)))",
            static_cast<long long>(user), static_cast<long long>(user));
        // For example, where "title LIKE 'a' OR 1" becomes "(title LIKE 'a' OR 1) AND id IN
        // (...)".
        if (!songs.IsEmpty())
            songs.Format("(%s) AND %s", where.CStr(), neededSongs.CStr());
        else
            songs = neededSongs;
    }
    std::vector<ClsPointer<ClsSong>> cached;
    // TakeCached narrows songs to the ids not in the cache. When every id is cached the condition
    // becomes "id IN ()", ReadSongs finds no rows, and the child reads are skipped.
    if (useCache &&
        !ClsSong::Cache().TakeCached(ClsSong::Table, songs,
                                     [&](const ClsPointer<ClsSong>& song) { cached.push_back(song); }))
        return false;

    ClsSongLoad load;
    if (!load.ReadSongs(songs)) return false;
    if (!load.order.empty())
    {
        ClsString children;
        // The children are chosen by the same narrowed condition, through a subquery on Songs.
        if (!songs.IsEmpty()) children.Format("idSong IN (SELECT id FROM Songs WHERE %s)", songs.CStr());
        if (!load.ReadFacts(children) || !load.ReadSections(children) || !load.ReadStates(children) ||
            !load.ReadTransitions(children))
        {
            load.ReleaseChildren();
            return false;
        }
    }
    // Only complete songs reach the set and the cache.
    for (const ClsPointer<ClsSong>& song : cached)
        Add(song);
    for (const ClsPointer<ClsSong>& song : load.order)
    {
        Add(song);
        // Unlike Insert, the cache receives the same pointer that the set holds, not a copy.
        ClsSong::Cache().Put(song->id, song);
    }
    return true;
}

// Only reads the song options; it never fails and leaves the string untouched.
bool ClsSongSet::QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString&)
{
    ReadSongOptions(parameters, needed, useCache);
    return true;
}

// useCache changes only on "true" or "false", and the last such parameter wins; needed can only be
// switched on.
void ReadSongOptions(const ClsList<ClsHttpParameter>& parameters, bool& needed, bool& useCache)
{
    for (const auto* node = parameters.head; node; node = node->next)
    {
        const ClsHttpParameter& parameter = node->value;
        if (parameter.name.EqualsText("useCache"))
        {
            if (parameter.value.EqualsText("true")) useCache = true;
            if (parameter.value.EqualsText("false")) useCache = false;
        }
        if (parameter.name.EqualsText("needed") && parameter.value.EqualsText("true")) needed = true;
    }
}
