/*
 * Stores arrangements in the Arrangements table and keeps a cache of default (ownerless)
 * arrangements, each holding its entries, which point back at it, and the song it plays.
 * UpgradeTable migrates the schema one version at a time, and BuildQueryFilter and
 * ClsArrangementChoice turn request parameters into SQL conditions. Insert, Update, UpdateFrom and
 * Remove each run in one transaction. Only after a commit do they refresh the cache with deep
 * copies, so the cache never shares entries a caller still edits. ClsArrangementSet::LoadWhere
 * loads songs first, takes cached records, reads the remaining rows, then their entries and pages,
 * and publishes everything at the end.
 */
#include "library/Arrangement.h"

#include "accounts/Session.h"
#include "data/Change.h"
#include "data/DataObjectMerge.h"
#include "data/DataObjectQuery.h"
#include "data/QueryFilter.h"
#include "data/Recordset.h"
#include "data/TableStep.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// JSON member names for the nested lists and the song, built once and shared by AddJsonMembers,
// FromJson and ToJson.
struct ClsArrangementKeys
{
    ClsString sections = ClsString::FromText("sections");
    ClsString unusedSections = ClsString::FromText("unusedSections");
    ClsString song = ClsString::FromText("song");
};

// A function-local static, so the strings are built on first use rather than during static
// initialisation.
const ClsArrangementKeys& Keys()
{
    static const ClsArrangementKeys keys;
    return keys;
}

// The current schema; the step from version 49 rebuilds the table with it to add tempoChange.
const char* const createArrangements =
    "CREATE TABLE Arrangements (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,idUser INTEGER NULL,name TEXT "
    "NOT NULL,background TEXT NOT NULL,colourFrom INTEGER NOT NULL,colourTo INTEGER NOT NULL,capoPosition "
    "INTEGER NOT NULL,pitchChange INTEGER NOT NULL,tempoChange INTEGER NOT NULL,FOREIGN KEY(idSong) "
    "REFERENCES Songs(id),FOREIGN KEY(idUser) REFERENCES Users(id))";

// Default arrangements and user-owned ones told apart by a column that the
// new table replaces with an owner: the others go to the user with the
// smallest id.
bool SplitDefaultArrangements()
{
    // Foreign keys are off while the table is renamed and rebuilt, so the rename and copy are not
    // checked against Songs and Users. TempArrangements stays behind; the step from version 49
    // drops it before reusing the name.
    if (!ClsTableStep::Run(
            {"PRAGMA foreign_keys = OFF", "ALTER TABLE Arrangements RENAME TO TempArrangements",
             "CREATE TABLE Arrangements (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,idUser INTEGER "
             "NULL,name TEXT NOT NULL,background TEXT NOT NULL,colourFrom INTEGER NOT NULL,colourTo INTEGER "
             "NOT NULL,capoPosition INTEGER NOT NULL,pitchChange INTEGER NOT NULL,FOREIGN KEY(idSong) "
             "REFERENCES Songs(id),FOREIGN KEY(idUser) REFERENCES Users(id))",
             "INSERT INTO Arrangements (id, idSong, idUser, name, background, colourFrom, colourTo, "
             "capoPosition, pitchChange) SELECT id, idSong, NULL, name, background, colourFrom, colourTo, "
             "capoPosition, pitchChange FROM TempArrangements WHERE isDefault = 1"}))
        return false;
    int64_t idUser = 0;
    // Every non-default row is given to this one user.
    if (!ClsTableStep::LowestUserId(idUser)) return false;
    ClsString owned;
    // The owner id is a number formatted with %lld, so nothing from outside is pasted into the
    // SQL.
    owned.Format(
        "INSERT INTO Arrangements (id, idSong, idUser, name, background, colourFrom, colourTo, "
        "capoPosition, pitchChange) SELECT id, idSong, %lld, name, background, colourFrom, colourTo, "
        "capoPosition, pitchChange FROM TempArrangements WHERE isDefault = 0",
        static_cast<long long>(idUser));
    // Foreign keys come back on only after both the default and the owned rows have been copied.
    return ClsTableStep::Run({owned.CStr(), "PRAGMA foreign_keys = ON"});
}
} // namespace

// A static array, so the returned span stays valid. idUser is paired with userOwned, which the
// header says decides whether 0 is written as NULL.
std::span<const ClsColumn<ClsArrangement>> ClsArrangement::Columns()
{
    static const ClsColumn<ClsArrangement> columns[] = {
        {"idSong", &ClsArrangement::idSong, ColumnNullInJson},
        {"idUser", &ClsArrangement::idUser, ColumnReference, &ClsArrangement::userOwned},
        {"name", &ClsArrangement::name},
        {"background", &ClsArrangement::background},
        {"colourFrom", &ClsArrangement::colourFrom},
        {"colourTo", &ClsArrangement::colourTo},
        {"capoPosition", &ClsArrangement::capoPosition},
        {"pitchChange", &ClsArrangement::pitchChange},
        {"tempoChange", &ClsArrangement::tempoChange},
    };
    return columns;
}

// Acts only on a single step. For example, from 27 to 28 runs the split, while a jump from 27 to
// 29 or an unlisted version returns true and changes nothing.
bool ClsArrangement::UpgradeTable(int32_t from, int32_t to)
{
    if (to != from + 1) return true;
    switch (from)
    {
    case 0:
        return ClsTableStep::Run({"CREATE TABLE Arrangements (id INTEGER PRIMARY KEY,idSong INTEGER NOT "
                                  "NULL,FOREIGN KEY(idSong) REFERENCES Songs(id))"});
    case 2:
        // isDefault defaults to 1, so rows that already exist count as default arrangements when
        // version 27 splits them.
        return ClsTableStep::Run({"ALTER TABLE Arrangements ADD isDefault INTEGER NOT NULL default 1",
                                  "ALTER TABLE Arrangements ADD name TEXT NOT NULL default ''",
                                  "ALTER TABLE Arrangements ADD background TEXT NOT NULL default ''",
                                  "ALTER TABLE Arrangements ADD colourFrom INTEGER NOT NULL default 0",
                                  "ALTER TABLE Arrangements ADD colourTo INTEGER NOT NULL default 0",
                                  "ALTER TABLE Arrangements ADD capoPosition INTEGER NOT NULL default 0",
                                  "ALTER TABLE Arrangements ADD pitchChange INTEGER NOT NULL default 0"});
    case 27:
        return SplitDefaultArrangements();
    case 49:
        // Rebuilds the table by copying the rows rather than by ALTER, setting tempoChange to 0 on
        // every copied row. Any TempArrangements left from the split is dropped first so the
        // rename can reuse the name.
        return ClsTableStep::Run(
            {"PRAGMA foreign_keys = OFF", "DROP TABLE IF EXISTS TempArrangements",
             "ALTER TABLE Arrangements RENAME TO TempArrangements", createArrangements,
             "INSERT INTO Arrangements (id, idSong, idUser, name, background, colourFrom, colourTo, "
             "capoPosition, pitchChange, tempoChange) SELECT id, idSong, idUser, name, background, "
             "colourFrom, "
             "colourTo, capoPosition, pitchChange, 0 FROM TempArrangements",
             "DROP TABLE TempArrangements", "PRAGMA foreign_keys = ON"});
    case 50:
    {
        // Every user-owned arrangement goes to the server once more.
        ClsString changes;
        // Writes one Changes row per owned arrangement, using the numeric table and change codes;
        // default rows are not queued.
        changes.Format(
            "INSERT INTO Changes (idTable, idObject, idUser, datetime, change) SELECT %d, id, idUser, "
            "datetime('now'), %d FROM Arrangements WHERE idUser IS NOT NULL",
            static_cast<int>(ClsChange::TableArrangements), static_cast<int>(ClsChange::ChangeInsert));
        return ClsTableStep::Run({changes.CStr()});
    }
    }
    return true;
}

// One cache for the process, holding only records that are not userOwned: every Put in this file
// checks that.
ClsRecordCache<ClsArrangement>& ClsArrangement::Cache()
{
    static ClsRecordCache<ClsArrangement> cache;
    return cache;
}

// Clauses are joined with And in parameter order. For example, "idUser=0&name=x" gives "idUser IS
// NULL" And the name clause, while "idUser=5" goes through the literal key instead. The result is
// false only when Clause refuses a value.
bool ClsArrangement::BuildQueryFilter(const ClsList<ClsHttpParameter>& parameters, ClsString& where)
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"name", "name like %s", QueryContains},
        {"idUser", "idUser = %s", QueryLiteral},
        {"idSong", "idSong IN (%s)", QueryIdList},
    };
    for (const auto* node = parameters.head; node; node = node->next)
    {
        const ClsHttpParameter& parameter = node->value;
        // isDefault selects defaults whatever its value, and so does idUser "0"; both must be
        // checked before the key table, which would otherwise match idUser as a literal.
        if (parameter.name.EqualsText("isDefault") ||
            (parameter.name.EqualsText("idUser") && parameter.value.EqualsText("0")))
        {
            ClsQueryFilter::And(where, ClsString::FromText("idUser IS NULL"));
            continue;
        }
        const ClsQueryKey* key =
            std::find_if(std::begin(keys), std::end(keys),
                         [&](const ClsQueryKey& k) { return parameter.name.EqualsText(k.name); });
        // The filter ends at the first parameter it does not know.
        if (key == std::end(keys)) break;
        ClsString clause;
        if (!ClsQueryFilter::Clause(*key, parameter.value, clause)) return false;
        ClsQueryFilter::And(where, clause);
    }
    return true;
}

// Entries can outlive this record, because Assign shares them, so their back-pointers must not
// keep naming freed memory.
ClsArrangement::~ClsArrangement()
{
    ReleaseSections();
}

// Only entries naming this record are cleared: a shared entry may by now point at another
// arrangement.
void ClsArrangement::ReleaseSections()
{
    for (const auto* node = sections.head; node; node = node->next)
        if (node->value->arrangement == this) node->value->arrangement = nullptr;
}

void ClsArrangement::AdoptSections()
{
    for (const auto* node = sections.head; node; node = node->next)
        node->value->arrangement = this;
}

// Each song section is matched against every entry by idSection. For example, with song sections
// A, B and C and entries B and B, both entries link to B and unusedSections becomes A and C. An
// entry whose idSection matches no song section keeps its current section.
void ClsArrangement::LinkSections()
{
    if (song.IsEmpty()) return;
    unusedSections.Clear();
    for (const auto* songSection = song->sections.head; songSection; songSection = songSection->next)
    {
        bool played = false;
        for (const auto* entry = sections.head; entry; entry = entry->next)
            if (entry->value->idSection == songSection->value->id)
            {
                entry->value->section = songSection->value;
                played = true;
            }
        if (!played) unusedSections.Add(songSection->value);
    }
}

// Entries are copied one by one, so later edits to the caller's entries cannot reach the cache.
// unusedSections is shared here, but LinkSections rebuilds it whenever song is set.
void ClsArrangement::CacheStored(const ClsArrangement& stored, const ClsPointer<ClsSong>& song)
{
    ClsPointer<ClsArrangement> copy = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement);
    copy->CopyRow(stored);
    copy->song = song;
    for (const auto* node = stored.sections.head; node; node = node->next)
        copy->sections.Add(node->value->Copy());
    copy->unusedSections.Assign(stored.unusedSections);
    copy->AdoptSections();
    copy->LinkSections();
    // Replaces any record cached under the same id.
    Cache().Put(copy->id, copy);
}

// Pages go first: their delete finds them through ArrangementSections, so deleting the entries
// first would leave their pages unmatched.
bool ClsArrangement::DeleteSectionRows() const
{
    const long long key = id;
    ClsString pages;
    pages.Format("DELETE FROM Pages WHERE idArrangementSection IN (SELECT id FROM ArrangementSections WHERE "
                 "idArrangement = %lld)",
                 key);
    ClsString entries;
    entries.Format("DELETE FROM ArrangementSections WHERE idArrangement = %lld", key);
    ClsDatabase& database = ClsDatabase::Instance();
    return database.Execute(pages) && database.Execute(entries);
}

bool ClsArrangement::InsertRowAndSections()
{
    // No stored arrangement has this id: the entries that name it were left
    // by one lost to a damaged file, and its own take their place.
    return InsertWith([this]
                      { return DeleteSectionRows() && sections.InsertAll(&ClsArrangementSection::idArrangement, id); });
}

// The stored song, the row and the entries share one transaction. A "Not Found" song is the only
// load failure tolerated: the insert goes on without touching the song.
bool ClsArrangement::Insert()
{
    const bool ok = InTransaction(
        [this]
        {
            if (!song.IsEmpty())
            {
                // Only a stored song is brought up to date; a new one is not
                // inserted here.
                ClsSongSet songs;
                ClsPointer<ClsSong> stored;
                if (songs.LoadById(song->id, stored))
                {
                    if (!stored->UpdateFrom(*song)) return false;
                }
                else if (!songs.error.EqualsText("Not Found"))
                    return false;
            }
            return InsertRowAndSections();
        });
    // The cache is touched only after the commit, so a failed insert leaves it as it was.
    if (ok && !userOwned) CacheStored(*this, song);
    return ok;
}

// Two queries whatever the number of entries. The id map attaches each page to its entry. Pages
// come ordered by entry and offset, so each overriddenPages list ends up in offset order; a page
// whose entry was not loaded is skipped.
bool ClsArrangement::LoadStoredSections(ClsArrangementSectionList& stored) const
{
    ClsString where;
    where.Format("idArrangement = %lld", static_cast<long long>(id));
    if (!stored.LoadWhere(where, ClsString::FromText("sequence"))) return false;
    ClsMap<int64_t, ClsArrangementSection*> entries;
    for (const auto* node = stored.head; node; node = node->next)
        entries.Insert(node->value->id, node->value.Get());
    where.Format("idArrangementSection IN (SELECT id FROM ArrangementSections WHERE idArrangement = %lld)",
                 static_cast<long long>(id));
    ClsPageList pages;
    if (!pages.LoadWhere(where, ClsString::FromText("idArrangementSection, offset"))) return false;
    for (const auto* node = pages.head; node; node = node->next)
    {
        const ClsMap<int64_t, ClsArrangementSection*>::Node* entry = nullptr;
        if (std::as_const(entries).Find(node->value->idArrangementSection, entry))
            entry->value->overriddenPages.Add(node->value);
    }
    return true;
}

bool ClsArrangement::Update()
{
    const bool ok = InTransaction(
        [this]
        {
            ClsArrangementSectionList stored;
            // The row is written first. Then the stored entries are loaded and given, with this
            // record's list, to Apply with MergeAll.
            if (!UpdateRow() || !LoadStoredSections(stored)) return false;
            // An entry added to the list belongs to this arrangement, as on Insert.
            for (const auto* node = sections.head; node; node = node->next)
                node->value->idArrangement = id;
            return stored.Apply(sections, MergeAll);
        });
    if (ok && !userOwned) CacheStored(*this, song);
    return ok;
}

// When nothing differs, no transaction runs and the cache stays as it is. Otherwise this record's
// sections act as the stored side of Apply, and the row is written only when a column differs.
bool ClsArrangement::UpdateFrom(ClsArrangement& newer)
{
    if (!Differs(newer)) return true;
    const bool rowDiffers = !SameRow(newer);
    const bool ok = InTransaction(
        [&]
        {
            for (const auto* node = newer.sections.head; node; node = node->next)
                node->value->idArrangement = id;
            return (!rowDiffers || newer.UpdateRow()) && sections.Apply(newer.sections, MergeAll);
        });
    // The entry holds what is now stored: newer's row and entries, with this
    // record's song when newer came without one (from JSON).
    if (ok && !userOwned) CacheStored(newer, newer.song.IsEmpty() ? song : newer.song);
    return ok;
}

// Dependent rows go first (playlist items, then entries with their pages) and the row itself last,
// so no remaining row refers to a deleted one.
bool ClsArrangement::Remove()
{
    const long long key = id;
    ClsString items;
    items.Format("DELETE FROM PlaylistItems WHERE idArrangement = %lld", key);
    ClsString row;
    row.Format("DELETE FROM Arrangements WHERE id = %lld", key);
    ClsDatabase& database = ClsDatabase::Instance();
    const bool ok =
        InTransaction([&] { return database.Execute(items) && DeleteSectionRows() && database.Execute(row); });
    if (!ok) return false;
    // The in-memory links are dropped only after the commit; a failed delete leaves the record
    // whole.
    song.Release();
    ReleaseSections();
    sections.Clear();
    unusedSections.Clear();
    if (!userOwned) Cache().Remove(id);
    return true;
}

// Registers the member layouts of the nested lists and the song for the JSON reader.
void ClsArrangement::AddJsonMembers(ClsJsonRecordMembers& members)
{
    members.names.Insert(Keys().sections, &ClsArrangementSection::JsonMembers());
    members.names.Insert(Keys().unusedSections, &ClsSection::JsonMembers());
    members.names.Insert(Keys().song, &ClsSong::JsonMembers());
}

bool ClsArrangement::FromJson(const ClsJson& json)
{
    const bool row = ClsDataObject::FromJson(json);
    // The back-pointers are cleared before the lists are replaced by what the JSON holds.
    ReleaseSections();
    // Both lists are read even after a refusal, so that neither keeps
    // sections of an earlier read that this record has let go of.
    bool ok = sections.FromJson(json.MemberOrNull(Keys().sections));
    ok = unusedSections.FromJson(json.MemberOrNull(Keys().unusedSections)) && ok;
    const ClsJson& songJson = json.MemberOrNull(Keys().song);
    if (!songJson.IsNull())
    {
        // A song of its own: the one held so far may be shared with a cache.
        song = ClsPointer<ClsSong>::FromObject(new ClsSong);
        ok = song->FromJson(songJson) && ok;
    }
    // Cleared so that GetPageTexts gathers again for the new entries.
    pageTexts.Clear();
    return row && ok;
}

// One array is filled twice, for the entries and then for the unused sections. The song is not
// written.
bool ClsArrangement::ToJson(ClsJson& json) const
{
    ClsJson array;
    if (!ClsDataObject::ToJson(json) || !sections.ToJson(array)) return false;
    json.SetMember(Keys().sections, array);
    if (!unusedSections.ToJson(array)) return false;
    json.SetMember(Keys().unusedSections, array);
    return true;
}

bool ClsArrangement::Differs(const ClsArrangement& other) const
{
    return !SameRow(other) || sections.Differs(other.sections);
}

// The self-check matters: without it, ReleaseSections would clear this record's own back-pointers
// before reassigning the same lists. The shared entries keep pointing at other.
void ClsArrangement::Assign(const ClsArrangement& other)
{
    if (this == &other) return;
    ReleaseSections();
    CopyRow(other);
    song = other.song;
    sections.Assign(other.sections);
    unusedSections.Assign(other.unusedSections);
}

// Zeroing the entry and page ids makes Insert write them as new rows, while source's records keep
// theirs.
bool ClsArrangement::InsertCopyOf(const ClsArrangement& source)
{
    // Copies of source's entries and pages become the new rows; source's
    // own records keep their ids and their arrangement.
    ClsArrangementSectionList copies;
    for (const auto* node = source.sections.head; node; node = node->next)
    {
        ClsPointer<ClsArrangementSection> copy = node->value->Copy();
        copy->id = 0;
        for (const auto* page = copy->overriddenPages.head; page; page = page->next)
            page->value->id = 0;
        copies.Add(copy);
    }
    ReleaseSections();
    sections = copies;
    idSong = source.idSong;
    // Marks the copy as owned, so idUser is written as the owner and the cache is skipped.
    userOwned = true;
    if (!Insert())
    {
        // On failure only idSong and the entries are reset; the row fields the caller set stay.
        idSong = 0;
        sections.Clear();
        return false;
    }
    AdoptSections();
    // song is set only after Insert, so Insert does not try to update source's stored song.
    song = source.song;
    unusedSections.Assign(source.unusedSections);
    return true;
}

// For user 7 with both choices, the condition is "(idUser IS NULL OR idUser = 7)". A where such as
// "name like 'a'" is then added as "(name like 'a')", and needed adds the playlist clause. False,
// with the condition untouched, when neither choice is made.
bool ClsArrangementChoice::Condition(const ClsString& where, ClsString& condition) const
{
    const long long idUser = GetCurrentSession().idUser;
    if (defaults && user)
        condition.Format("(idUser IS NULL OR idUser = %lld)", idUser);
    else if (user)
        condition.Format("idUser = %lld", idUser);
    else if (defaults)
        condition = ClsString::FromText("idUser IS NULL");
    else
        return false;
    if (!where.IsEmpty())
    {
        // In parentheses, so that an OR in where cannot reach past the owner.
        ClsString clause;
        clause.Format("(%s)", where.CStr());
        ClsQueryFilter::And(condition, clause);
    }
    if (needed)
    {
        ClsString clause;
        clause.Format("(idUser = %lld OR id IN (SELECT idArrangement FROM PlaylistItems WHERE idPlaylist IN "
                      "(SELECT id FROM Playlists WHERE idUser = %lld)))",
                      idUser, idUser);
        ClsQueryFilter::And(condition, clause);
    }
    return true;
}

// Two passes are needed because a user or default parameter anywhere turns the other choice off.
// For example, "user=true" alone gives user only, and "default=false" alone gives neither, so
// Condition then fails. needed and useCache keep their earlier values unless a parameter sets
// them, and any useCache value other than "true" or "false" is ignored.
void ClsArrangementChoice::ReadOptions(const ClsList<ClsHttpParameter>& parameters)
{
    bool named = false;
    for (const auto* node = parameters.head; node; node = node->next)
        named = named || node->value.name.EqualsText("user") || node->value.name.EqualsText("default");
    defaults = !named;
    user = !named;
    for (const auto* node = parameters.head; node; node = node->next)
    {
        const ClsHttpParameter& parameter = node->value;
        const bool isTrue = parameter.value.EqualsText("true");
        if (parameter.name.EqualsText("default") && isTrue) defaults = true;
        if (parameter.name.EqualsText("user") && isTrue) user = true;
        if (parameter.name.EqualsText("needed") && isTrue) needed = true;
        if (parameter.name.EqualsText("useCache"))
        {
            if (isTrue) useCache = true;
            if (parameter.value.EqualsText("false")) useCache = false;
        }
    }
}

// Reads only options; the filter itself comes from elsewhere.
bool ClsArrangementSet::QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString&)
{
    ReadOptions(parameters);
    return true;
}

// Two queries whatever the number of arrangements. Entries of arrangements missing from readIds,
// such as cached ones or those without a loaded song, are skipped. Pages reach their entry through
// the entryIds map.
bool ClsArrangementSet::LoadEntriesOf(const std::vector<ClsArrangement*>& read,
                                      const ClsMap<int64_t, ClsArrangement*>& readIds,
                                      const ClsString& condition)
{
    ClsString entriesWhere;
    // condition is the narrowed one from TakeCached, so the entry query covers only the rows read
    // here.
    entriesWhere.Format("idArrangement IN (SELECT id FROM Arrangements WHERE %s)", condition.CStr());
    ClsArrangementSectionList entries;
    if (!entries.LoadWhere(entriesWhere, ClsString::FromText("idArrangement, sequence"))) return false;
    ClsMap<int64_t, ClsArrangementSection*> entryIds;
    for (const auto* node = entries.head; node; node = node->next)
    {
        const ClsMap<int64_t, ClsArrangement*>::Node* owner = nullptr;
        if (!readIds.Find(node->value->idArrangement, owner)) continue;
        entryIds.Insert(node->value->id, node->value.Get());
        owner->value->sections.Add(node->value);
        node->value->arrangement = owner->value;
    }
    for (ClsArrangement* arrangement : read)
        arrangement->LinkSections();

    ClsString pagesWhere;
    pagesWhere.Format("idArrangementSection IN (SELECT id FROM ArrangementSections WHERE %s)",
                      entriesWhere.CStr());
    ClsPageList pages;
    if (!pages.LoadWhere(pagesWhere, ClsString::FromText("idArrangementSection, offset"))) return false;
    for (const auto* node = pages.head; node; node = node->next)
    {
        const ClsMap<int64_t, ClsArrangementSection*>::Node* entry = nullptr;
        if (std::as_const(entryIds).Find(node->value->idArrangementSection, entry))
            entry->value->overriddenPages.Add(node->value);
    }
    return true;
}

// The steps run in a fixed order: the condition, then the songs and the cached records, then the
// rows, then the entries and pages. Nothing reaches the set or the cache until all of them
// succeed.
bool ClsArrangementSet::LoadWhere(const ClsString& where)
{
    ClsString condition;
    if (!Condition(where, condition)) return false;
    // What this load finds reaches the set and the cache only once all of
    // it has been read.
    ClsSongSet songs(useCache);
    ClsDataObjectSet<ClsArrangement> found;
    if (!LoadSongsAndCached(songs, found, condition)) return false;

    // The arrangements read here, in row order; cached ones keep their links.
    std::vector<ClsArrangement*> read;
    ClsMap<int64_t, ClsArrangement*> readIds;
    const bool rowsRead = ClsDataObjectQuery<ClsArrangement>::LoadRows(
        condition, ClsString(),
        [&](const ClsPointer<ClsArrangement>& arrangement)
        {
            const ClsSongSet::Node* song = nullptr;
            // An arrangement whose song was not loaded is dropped.
            if (!std::as_const(songs).Find(arrangement->idSong, song)) return;
            found.Add(arrangement);
            arrangement->song = song->value;
            read.push_back(arrangement.Get());
            readIds.Insert(arrangement->id, arrangement.Get());
        });
    // When no row was read, for example a condition of "id IN ()" because everything was cached,
    // the entry queries are skipped.
    if (!rowsRead || (!read.empty() && !LoadEntriesOf(read, readIds, condition))) return false;
    for (const auto* node = std::as_const(found).First(); node; node = std::as_const(found).Next(node))
    {
        // Only records freshly read here that are defaults are cached; cached records taken
        // earlier are added to the set as they are.
        if (readIds.Contains(node->key) && !node->value->userOwned)
            ClsArrangement::Cache().Put(node->key, node->value);
        Add(node->value);
    }
    return true;
}
