/*
 * Stores states in the States table and carries their regions and own pages with each row:
 * inserting, removing and updating a state also writes or deletes the Regions and Pages rows that
 * name its id, inside one transaction. Bulk loading reads the states first, then all their regions
 * with one query and all their own pages with another, sorting each child into its state by
 * idState. Remove and ReleaseTransitions empty the transition maps so the shared pointers between
 * states stop forming cycles. ApplySorted merges a newer set in order of absolute id.
 */
#include "library/State.h"

#include "data/DataObjectMerge.h"
#include "data/DataObjectQuery.h"
#include "data/TableStep.h"
#include "foundation/Log.h"
#include "library/Section.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
const ClsString& RegionsKey()
{
    static const ClsString key = ClsString::FromText("regions");
    return key;
}

const ClsString& PagesKey()
{
    static const ClsString key = ClsString::FromText("pages");
    return key;
}

// Negates in unsigned arithmetic, so even the most negative int64_t has a defined result; -5 gives
// 5, and 7 stays 7.
uint64_t AbsoluteId(int64_t id)
{
    return id < 0 ? 0 - static_cast<uint64_t>(id) : static_cast<uint64_t>(id);
}
} // namespace

std::span<const ClsColumn<ClsState>> ClsState::Columns()
{
    static const ClsColumn<ClsState> columns[] = {
        {"idSong", &ClsState::idSong, ColumnNullInJson},
        {"name", &ClsState::name},
        {"duration", &ClsState::duration},
        {"levelAcoustic", &ClsState::levelAcoustic},
    };
    return columns;
}

// Runs the step that leads on from schema version from; a version without a case needs nothing in
// this table and succeeds.
bool ClsState::UpgradeTable(int32_t from, int32_t)
{
    switch (from)
    {
    case 0:
        return ClsTableStep::Run(
            {"CREATE TABLE States (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT "
             "NOT NULL,lyrics TEXT NOT NULL,duration REAL NOT NULL,FOREIGN KEY(idSong) "
             "REFERENCES Songs(id));"});
    case 6:
        // The lyrics moved to Pages in the step before.
        return ClsTableStep::Run({"UPDATE States SET lyrics = \"\";"});
    // Rebuilds the table through a backup copy to drop the lyrics column, keeping id, idSong, name
    // and duration; foreign keys are off during the rebuild so that dropping States does not act
    // on the rows that reference it.
    case 8:
        return ClsTableStep::Run({
            "PRAGMA foreign_keys = OFF",
            "CREATE TABLE States_backup (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT "
            "NULL,duration "
            "REAL NOT NULL);",
            "INSERT INTO States_backup SELECT id, idSong, name, duration FROM States;",
            "DROP TABLE States;",
            "CREATE TABLE States (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT NULL,duration "
            "REAL NOT "
            "NULL,FOREIGN KEY(idSong) REFERENCES Songs(id));",
            "INSERT INTO States SELECT id, idSong, name, duration FROM States_backup;",
            "DROP TABLE States_backup;",
            "PRAGMA foreign_keys = ON",
        });
    case 12:
        // The default 1.0 gives existing rows a full acoustic level, the same as a new ClsState.
        return ClsTableStep::Run({"ALTER TABLE States ADD levelAcoustic REAL NOT NULL default 1.0;"});
    }
    return true;
}

bool ClsState::Insert()
{
    return InsertWith(
        [this]
        {
            // No stored state has this id: the rows that name it were left
            // by one lost to a damaged file, and this state's own take their
            // place (overriding pages stay with their arrangement sections).
            if (!DeleteChildRows(false)) return false;
            // Each region and page takes this state's id as idState before its own insert; the
            // first that fails ends the insert with false.
            for (const auto* node = std::as_const(regions).First(); node;
                 node = std::as_const(regions).Next(node))
            {
                node->value->idState = id;
                if (!node->value->Insert()) return false;
            }
            for (const auto* node = pages.head; node; node = node->next)
            {
                node->value->idState = id;
                if (!node->value->Insert()) return false;
            }
            return true;
        });
}

bool ClsState::DeleteChildRows(bool overridingPages) const
{
    ClsString regionsSql;
    regionsSql.Format("DELETE FROM Regions WHERE idState = %lld", static_cast<long long>(id));
    ClsString pagesSql;
    // With id 7 and overridingPages false this reads "DELETE FROM Pages WHERE idState = 7 AND
    // idArrangementSection IS NULL", so pages overriding an arrangement section survive.
    pagesSql.Format("DELETE FROM Pages WHERE idState = %lld%s", static_cast<long long>(id),
                    overridingPages ? "" : " AND idArrangementSection IS NULL");
    ClsDatabase& database = ClsDatabase::Instance();
    return database.Execute(regionsSql) && database.Execute(pagesSql);
}

bool ClsState::Remove()
{
    // Children go before the row, both in one transaction, so a failure leaves neither half done.
    const bool removed = InTransaction([&] { return DeleteChildRows(true) && ClsDataObject<ClsState>::Remove(); });
    // The in-memory state is emptied only after the rows are gone; a failed removal leaves it as
    // it was.
    if (!removed) return false;
    regions.Clear();
    pages.Clear();
    transitionMap.Clear();
    song = nullptr;
    return true;
}

void ClsState::AddJsonMembers(ClsJsonRecordMembers& members)
{
    members.names.Insert(RegionsKey(), &ClsRegion::JsonMembers());
    members.names.Insert(PagesKey(), &ClsPage::JsonMembers());
}

bool ClsState::FromJson(const ClsJson& json)
{
    // Reads the columns, then regions, then pages, stopping at the first failure; parts read
    // before it stay in the state.
    return ClsDataObject<ClsState>::FromJson(json) && regions.FromJson(json.MemberOrNull(RegionsKey())) &&
           pages.FromJson(json.MemberOrNull(PagesKey()));
}

bool ClsState::ToJson(ClsJson& json) const
{
    ClsJson array;
    if (!ClsDataObject<ClsState>::ToJson(json) || !regions.ToJson(array)) return false;
    json.SetMember(RegionsKey(), array);
    if (!pages.ToJson(array)) return false;
    json.SetMember(PagesKey(), array);
    return true;
}

bool ClsState::Differs(const ClsState& other) const
{
    return !SameRow(other) || regions.Differs(other.regions) || pages.Differs(other.pages);
}

bool ClsState::UpdateFrom(ClsState& newer)
{
    // An unchanged state returns at once and opens no transaction.
    if (!Differs(newer)) return true;
    // A changed page or region leaves the state's own row as it is.
    const bool rowDiffers = !SameRow(newer);
    return InTransaction(
        [&]
        {
            // Row write, region merge and page merge run in that order, stopping at the first
            // failure; MergeAll governs both child merges.
            return (!rowDiffers || newer.Update()) && regions.Apply(newer.regions, MergeAll) &&
                   pages.Apply(newer.pages, MergeAll);
        });
}

const ClsState::Path* ClsState::GetTransitionTo(const ClsPointer<ClsSection>& section) const
{
    if (section.IsEmpty()) return nullptr;
    const ClsMap<int64_t, Path>::Node* node = nullptr;
    // The returned pointer points into the map and lasts only as long as that entry.
    return transitionMap.Find(section->id, node) ? &node->value : nullptr;
}

void ClsState::AppendToPath(int64_t sectionId, const ClsPointer<ClsState>& state)
{
    // When Slot yields null the state is not appended.
    Path* path = transitionMap.Slot(sectionId);
    if (path) path->Append(state);
}

ClsString ClsState::GetLyricsAtTime(double seconds) const
{
    const ClsPage* showing = nullptr;
    // Keeps the last page whose offset is not after the time; with pages in offset order this is
    // the latest to start. With offsets 0, 10 and 20 at 15 seconds the page at 10 shows; at -1
    // seconds, or for a NaN time, none does.
    for (const auto* node = pages.head; node; node = node->next)
        if (node->value->offset <= seconds) showing = node->value.Get(); // false for a NaN offset
    return showing ? showing->lyrics : ClsString();
}

bool ClsStateSet::LoadWhere(const ClsString& where)
{
    // The base load fills the set first, so Record can find each state by the idState of its
    // children.
    if (!ClsDataObjectSet<ClsState>::LoadWhere(where)) return false;

    ClsString regionsWhere;
    // An empty condition leaves regionsWhere empty, which reads every region.
    if (!where.IsEmpty()) regionsWhere.Format("idState IN (SELECT id FROM States WHERE %s)", where.CStr());
    // A state's regions come one after another in table order, so each run
    // of them enters its set in one block of nodes instead of one at a time.
    ClsState* runState = nullptr;
    std::vector<ClsPointer<ClsRegion>> run;
    // Moves the buffered run into its state with one reservation; a state whose regions arrive in
    // two separate runs still gets both, since the reservation adds to its current count.
    auto enterRun = [&]
    {
        if (!runState) return;
        runState->regions.Reserve(runState->regions.Count() + run.size());
        for (const ClsPointer<ClsRegion>& region : run)
            runState->regions.Insert(region->id, region);
        run.clear();
    };
    const bool regionsRead = ClsDataObjectQuery<ClsRegion>::LoadRows(
        regionsWhere, ClsString(),
        [&](const ClsPointer<ClsRegion>& region)
        {
            ClsState* state = Record(region->idState);
            if (!state)
            {
                // A region whose state is not in the set is logged and skipped.
                ClsLog::Printf("Error: Orphaned region %lld\n", static_cast<long long>(region->id));
                return;
            }
            if (state != runState) enterRun();
            runState = state;
            run.push_back(region);
        });
    // Flushes the last run even when the query failed, so regions read before the failure still
    // reach their states.
    enterRun();
    if (!regionsRead) return false;

    ClsString pagesWhere = ClsString::FromText("idArrangementSection IS NULL");
    if (!where.IsEmpty())
        pagesWhere.Format("idArrangementSection IS NULL AND idState IN (SELECT id FROM States WHERE %s)",
                          where.CStr());
    // Ordered by offset, so appending keeps each state's pages in the order GetLyricsAtTime relies
    // on.
    return ClsDataObjectQuery<ClsPage>::LoadRows(pagesWhere, ClsString::FromText("offset"),
                                                 [this](const ClsPointer<ClsPage>& page)
                                                 {
                                                     ClsState* state = Record(page->idState);
                                                     if (state)
                                                         state->pages.Append(page);
                                                     else
                                                         ClsLog::Printf("Error: Orphaned page %lld\n",
                                                                        static_cast<long long>(page->id));
                                                 });
}

std::vector<ClsState*> ClsStateSet::SortedByAbsoluteId() const
{
    // The pointers are the set's own records and stay valid while the set holds them.
    std::vector<ClsState*> sorted;
    sorted.reserve(Count());
    for (const Node* node = First(); node; node = Next(node))
        sorted.push_back(node->value.Get());
    std::sort(sorted.begin(), sorted.end(),
              [](const ClsState* a, const ClsState* b)
              {
                  const uint64_t absA = AbsoluteId(a->id);
                  const uint64_t absB = AbsoluteId(b->id);
                  // Ties between an id and its negation put the negative first: ids 3, -1, 2, -2
                  // sort as -1, -2, 2, 3.
                  return absA != absB ? absA < absB : a->id < b->id;
              });
    return sorted;
}

bool ClsStateSet::ApplySorted(ClsStateSet& newer, int32_t flags)
{
    ClsDataObjectMerge<ClsState> merge(flags);
    // When Begin fails nothing is merged and Finish reports the outcome.
    if (!merge.Begin()) return merge.Finish();
    // Every existing state goes through Prune, told whether newer still has its id, before any
    // newer state is taken.
    for (const Node* node = std::as_const(*this).First(); node && merge.Ok();
         node = std::as_const(*this).Next(node))
        merge.Prune(*node->value, newer.Contains(node->value->id));
    // A newer state whose id is not in this set is passed with a null record.
    for (ClsState* state : newer.SortedByAbsoluteId())
    {
        if (!merge.Ok()) break;
        // The set finds an inserted record by its id; a failure shows in Ok().
        (void)merge.Take(Record(state->id), *state);
    }
    return merge.Finish();
}

void ClsStateSet::ReleaseTransitions()
{
    // Only the maps are emptied; the states stay in the set.
    for (const Node* node = std::as_const(*this).First(); node; node = std::as_const(*this).Next(node))
        node->value->transitionMap.Clear();
}
