#include "data/ChangeList.h"

#include "data/CurrentUser.h"
#include "data/DataObjectQuery.h"
#include "data/QueryFilter.h"
#include "data/Recordset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// The object that a change touches, as the replay knows it: whose, which
// table, which row.
using ClsObjectKey = std::tuple<int64_t, int32_t, int64_t>;

ClsObjectKey KeyOf(const ClsChange& change)
{
    return {change.idUser, change.idTable, change.idObject};
}

// For the look-ups of objects by key.
class ClsObjectKeyHash
{
public:
    size_t operator()(const ClsObjectKey& key) const
    {
        const auto [idUser, idTable, idObject] = key;
        const uint64_t mixed = (static_cast<uint64_t>(idObject) * 31 + static_cast<uint32_t>(idTable)) * 1000003 +
                               static_cast<uint64_t>(idUser);
        return std::hash<uint64_t>()(mixed);
    }
};

// The objects that a synchronisation brought changes to that this database
// did not hold, each with the earliest time of those changes.
using ClsTouchedObjects = std::map<ClsObjectKey, ClsDateTime>;

// Whether a change is new to this database and replayed: changes without a
// user are kept but never replayed.
bool IsNew(const ClsChange& change, const std::unordered_set<int64_t>& known)
{
    return change.idUser != 0 && known.count(change.id) == 0;
}

bool AllRealsFinite(const ClsJson& json)
{
    switch (json.GetType())
    {
    case ClsJson::typeReal:
        return std::isfinite(json.GetReal());
    case ClsJson::typeArray:
        for (uint64_t i = 0; i < json.Count(); i++)
            if (!AllRealsFinite(json.ElementOrNull(i))) return false;
        return true;
    case ClsJson::typeObject:
    {
        // The walk runs to its end: one left halfway would hold off the map's growth.
        bool finite = true;
        const auto& members = json.GetObject();
        for (const auto* node = members.First(); node; node = members.Next(node))
            finite = finite && AllRealsFinite(node->value);
        return finite;
    }
    }
    return true;
}

// The ids of changes, in order, each as often as it comes.
std::vector<int64_t> SortedIds(const ClsDataObjectList<ClsChange>& changes)
{
    std::vector<int64_t> ids;
    ids.reserve(changes.count);
    for (const auto* node = changes.head; node; node = node->next)
        ids.push_back(node->value->id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A change's id and its place in the incoming list, which holds the change
// while the replay runs.
using ClsIdChange = std::pair<int64_t, const ClsPointer<ClsChange>*>;

// The incoming changes that the replay may take as they are instead of
// reading their rows back: stored by this synchronisation from exactly this
// change, so their rows hold what they hold, JSON included, since every
// finite real and every text reads back unchanged. A change whose id comes
// twice is read back, and so is every change when the merge does not
// insert, as it stores none; one whose JSON holds a real without a JSON form
// is told when it is replayed (TakesAsItCame).
class ClsFreshChanges
{
public:
    // added: the incoming changes new to this database; ids: those of all
    // incoming changes, sorted.
    ClsFreshChanges(const std::vector<ClsIdChange>& added, const std::vector<int64_t>& ids, int32_t flags)
    {
        if ((flags & MergeInsert) == 0) return;
        changes.reserve(added.size());
        for (const ClsIdChange& entry : added)
        {
            const auto same = std::equal_range(ids.begin(), ids.end(), entry.first);
            if (same.second - same.first == 1) changes.push_back(entry);
        }
        // A server sends its changes in id order as a rule.
        if (!std::is_sorted(changes.begin(), changes.end(), ById))
            std::sort(changes.begin(), changes.end(), ById);
    }

    // Null when the change of id is not fresh.
    const ClsPointer<ClsChange>* Find(int64_t id) const
    {
        const auto found =
            std::lower_bound(changes.begin(), changes.end(), id, [](const ClsIdChange& entry, int64_t wanted)
                             { return entry.first < wanted; });
        return found != changes.end() && found->first == id ? found->second : nullptr;
    }

    // Told as the change is replayed, when its JSON is at hand anyway: a real
    // without a JSON form was stored as null.
    static bool TakesAsItCame(const ClsChange& change) { return AllRealsFinite(change.object); }

private:
    static bool ById(const ClsIdChange& a, const ClsIdChange& b) { return a.first < b.first; }

    std::vector<ClsIdChange> changes;
};

// The records of the synchronised tables that a set of objects needs,
// loaded once per table.
class ClsLoadedTables
{
public:
    void Add(int32_t idTable, int64_t idObject) { ids[idTable].Append(idObject); }
    [[nodiscard]] bool Load()
    {
        bool ok = true;
        for (auto& [idTable, list] : ids)
        {
            ClsPointer<ClsChangeTable> table = ClsChangeTable::Make(idTable);
            if (table.IsEmpty()) continue;
            ok = table->Load(list) && ok;
            tables[idTable] = table;
        }
        return ok;
    }
    // Null for a table without a record class here.
    ClsChangeTable* Table(int32_t idTable) const
    {
        const auto found = tables.find(idTable);
        return found == tables.end() ? nullptr : found->second.Object();
    }

private:
    std::map<int32_t, ClsList<int64_t>> ids;
    std::map<int32_t, ClsPointer<ClsChangeTable>> tables;
};

ClsReplayResult ReplayOne(const ClsPointer<ClsChange>& change, ClsChangeTable* table)
{
    if (!table)
    {
        ClsLog::Printf("Warning: change %lld of unknown table %d\n", static_cast<long long>(change->id),
                       change->idTable);
        return ReplayIgnored;
    }
    ClsDatabase& database = ClsDatabase::Instance();
    if (!database.Begin()) return ReplayFailed;
    const ClsReplayResult result = table->Replay(change);
    if (result == ReplayFailed)
    {
        (void)database.Rollback(); // the work failed already; Execute logs a failed ROLLBACK
        return result;
    }
    return database.Commit() ? result : ReplayFailed;
}

// The stored changes that a replay takes, each with its time as its row
// holds it; the times share one buffer, so that sorting moves no text.
class ClsReplayRows
{
public:
    struct Row
    {
        size_t offset;
        size_t length;
        int64_t id;
        // The change as it came, for a fresh one.
        const ClsPointer<ClsChange>* fresh;
    };

    void Add(std::string_view time, int64_t id, const ClsPointer<ClsChange>* fresh = nullptr)
    {
        rows.push_back({times.size(), time.size(), id, fresh});
        times.append(time);
    }
    // In time order, equal times in id order.
    void Sort()
    {
        const auto before = [this](const Row& a, const Row& b)
        {
            const int order = Time(a).compare(Time(b));
            return order != 0 ? order < 0 : a.id < b.id;
        };
        // A server sends its changes in this order as a rule.
        if (!std::is_sorted(rows.begin(), rows.end(), before)) std::sort(rows.begin(), rows.end(), before);
    }
    const std::vector<Row>& Rows() const { return rows; }

private:
    std::string_view Time(const Row& row) const { return std::string_view(times).substr(row.offset, row.length); }

    std::string times;
    std::vector<Row> rows;
};

// The replay, in the caller's transaction, of every stored change of the
// touched objects from the earliest new one on, in time order, equal times
// in id order, so that a replay is repeatable. Times compare as SQLite
// compares what the rows hold: texts byte by byte, and a time stored as a
// number before every text, so never taken. The table is scanned for keys and
// times only, and before the incoming changes are stored, so that the scan
// does not visit the rows this batch writes: the fresh ones it takes as they
// came, the others it reads back once stored; joining the objects in SQL and
// sorting whole rows there would spill to temporary files.
class ClsReplay
{
public:
    // incomingIds: those of the incoming changes that the batch stores, sorted.
    ClsReplay(const ClsTouchedObjects& touched, const ClsFreshChanges& fresh, const std::vector<int64_t>& incomingIds)
        : touched(touched), fresh(fresh), incomingIds(incomingIds), earliest(touched.size())
    {
        for (const auto& [key, time] : touched)
        {
            std::string text = time.ToSqlText().CStr();
            if (earliest.empty() || text < first) first = text;
            earliest.emplace(key, std::move(text));
        }
    }

    // Before the incoming changes are stored: the changes stored until now,
    // less those that the batch brings again.
    [[nodiscard]] bool ScanStored() { return touched.empty() || Scan(ClsString(), &incomingIds); }

    // Once they are stored: replays every change in order, the fresh ones as
    // they came, the others read whole; false at the first that fails. A
    // stored change that the batch's own merge removed is no longer there to
    // replay.
    [[nodiscard]] bool Run()
    {
        if (touched.empty()) return true;
        ClsLoadedTables tables;
        for (const auto& [key, time] : touched)
            tables.Add(std::get<1>(key), std::get<2>(key));
        std::unordered_map<int64_t, ClsPointer<ClsChange>> read;
        if (!AddIncoming() || !ReadOthers(read) || !tables.Load()) return false;
        for (const ClsReplayRows::Row& row : rows.Rows())
        {
            ClsPointer<ClsChange> change;
            if (!ChangeOf(row, read, change)) return false;
            if (!change.IsEmpty() && ReplayOne(change, tables.Table(change->idTable)) == ReplayFailed)
                return false;
        }
        return true;
    }

private:
    // Adds the rows that hold a change of a touched object from its earliest
    // new one on, where the condition extra holds too, leaving out the ids
    // in skip.
    [[nodiscard]] bool Scan(const ClsString& extra, const std::vector<int64_t>* skip)
    {
        ClsString sql = ClsString::FromText(
            "SELECT id, idUser, idTable, idObject, datetime FROM Changes WHERE datetime >= ? AND "
            "typeof(idUser) = 'integer' AND typeof(idTable) = 'integer' AND typeof(idObject) = 'integer'");
        if (!extra.IsEmpty())
        {
            sql.AppendText(" AND ");
            sql.Append(extra);
        }
        ClsRecordset recordset;
        if (!recordset.Prepare(sql) || !recordset.BindText(0, ClsString::FromText(first.c_str()))) return false;
        bool ok = true;
        while (recordset.Next(true))
        {
            int64_t id = 0;
            int64_t idUser = 0;
            int64_t idTable = 0;
            int64_t idObject = 0;
            std::string_view datetime;
            if (!recordset.GetInt64(0, id) || !recordset.GetInt64(1, idUser) || !recordset.GetInt64(2, idTable) ||
                !recordset.GetInt64(3, idObject) || !recordset.GetTextView(4, datetime))
            {
                ok = false;
                continue;
            }
            if (idTable != static_cast<int32_t>(idTable) ||
                (skip && std::binary_search(skip->begin(), skip->end(), id)))
                continue;
            if (Takes({idUser, static_cast<int32_t>(idTable), idObject}, datetime)) rows.Add(datetime, id);
        }
        return ok && !recordset.Failed();
    }

    bool Takes(const ClsObjectKey& key, std::string_view datetime) const
    {
        const auto found = earliest.find(key);
        return found != earliest.end() && datetime >= found->second;
    }

    // The incoming changes as stored: a fresh one as it came, with the time
    // its row was given, unless the cutoff kept it out of the table; any
    // other as its row holds it now.
    [[nodiscard]] bool AddIncoming()
    {
        const ClsDateTime cutoff = ClsChange::GetCutoff();
        ClsString others;
        for (const int64_t id : incomingIds)
        {
            const ClsPointer<ClsChange>* found = fresh.Find(id);
            if (!found)
                ClsQueryFilter::AppendId(others, id);
            else if (!(*found)->BeforeCutoff(cutoff))
            {
                const ClsChange& change = **found;
                const ClsString datetime = change.datetime.ToSqlText();
                const std::string_view text(datetime.CStr(), datetime.Length());
                if (Takes(KeyOf(change), text)) rows.Add(text, id, found);
            }
        }
        return others.IsEmpty() || Scan(ClsQueryFilter::IdIn(others), nullptr);
    }

    // The change of row as stored: a fresh one as it came, unless
    // its row holds less; another as read. Empty for a stored change that the
    // batch's own merge removed, which is no longer there to replay.
    [[nodiscard]] static bool ChangeOf(const ClsReplayRows::Row& row,
                                       const std::unordered_map<int64_t, ClsPointer<ClsChange>>& read,
                                       ClsPointer<ClsChange>& change)
    {
        if (row.fresh)
        {
            if (ClsFreshChanges::TakesAsItCame(**row.fresh))
            {
                change = *row.fresh;
                return true;
            }
            change = ClsPointer<ClsChange>::FromObject(new ClsChange);
            return change->LoadRow(row.id);
        }
        const auto stored = read.find(row.id);
        if (stored != read.end()) change = stored->second;
        return true;
    }

    // Puts the rows in replay order and reads whole the changes that are
    // not fresh.
    [[nodiscard]] bool ReadOthers(std::unordered_map<int64_t, ClsPointer<ClsChange>>& read)
    {
        rows.Sort();
        ClsString ids;
        for (const ClsReplayRows::Row& row : rows.Rows())
            if (!row.fresh) ClsQueryFilter::AppendId(ids, row.id);
        return ids.IsEmpty() ||
               ClsDataObjectQuery<ClsChange>::LoadRows(ClsQueryFilter::IdIn(ids), ClsString(),
                                                       [&read](const ClsPointer<ClsChange>& change)
                                                       { read.emplace(change->id, change); });
    }

    const ClsTouchedObjects& touched;
    const ClsFreshChanges& fresh;
    const std::vector<int64_t>& incomingIds;
    // The SQL text of each touched object's earliest new change, and the
    // earliest of them all.
    std::unordered_map<ClsObjectKey, std::string, ClsObjectKeyHash> earliest;
    std::string first;
    ClsReplayRows rows;
};

// Which of ids Changes holds already, as a list for ClsQueryFilter::IdIn.
// The ids drive the search, each found by its row id: a condition
// "id IN (...)" would have SQLite build a temporary index of thousands of
// ids to find the few that a synchronisation brings again.
bool StoredIds(const std::vector<int64_t>& wanted, ClsString& held)
{
    ClsString ids;
    for (const int64_t id : wanted)
        ClsQueryFilter::AppendId(ids, id);
    ClsRecordset recordset;
    if (!recordset.Prepare(ClsString::FromText("SELECT Changes.id FROM json_each('[' || ? || ']') AS incoming "
                                               "CROSS JOIN Changes ON Changes.id = incoming.value")) ||
        !recordset.BindText(0, ids))
        return false;
    bool ok = true;
    while (recordset.Next(true))
    {
        int64_t id = 0;
        if (recordset.GetInt64(0, id))
            ClsQueryFilter::AppendId(held, id);
        else
            ok = false;
    }
    return ok && !recordset.Failed();
}

// After a failure, each object's new changes are stored and replayed in a
// transaction of their own, so that the objects whose changes apply stay
// applied. An object whose replay fails keeps none of its new changes: the
// server still holds them and sends them again at the next synchronisation,
// since the last synchronisation time does not move.
bool ApplyObjectByObject(ClsDataObjectList<ClsChange>& stored, ClsDataObjectList<ClsChange>& incoming,
                         int32_t flags, const std::unordered_set<int64_t>& known,
                         const ClsTouchedObjects& touched, const ClsFreshChanges& fresh)
{
    ClsLog::Printf("Warning: replaying %zu objects one by one\n", touched.size());
    ClsDataObjectList<ClsChange> settled;
    std::map<ClsObjectKey, ClsDataObjectList<ClsChange>> added;
    for (const auto* node = incoming.head; node; node = node->next)
        if (IsNew(*node->value, known))
            added[KeyOf(*node->value)].Add(node->value);
        else
            settled.Add(node->value);
    ClsDatabase& database = ClsDatabase::Instance();
    // The merge of the list itself, not ClsChangeList's, which would replay.
    if (!database.InTransaction([&] { return stored.ClsDataObjectList<ClsChange>::Apply(settled, flags); }))
        return false;
    bool ok = true;
    for (auto& entry : added)
    {
        // References, not a structured binding, which not every compiler lets a lambda capture.
        const ClsObjectKey& key = entry.first;
        ClsDataObjectList<ClsChange>& changes = entry.second;
        ClsDataObjectList<ClsChange> none;
        const ClsTouchedObjects one = {{key, touched.at(key)}};
        const std::vector<int64_t> ids = SortedIds(changes);
        ClsReplay replay(one, fresh, ids);
        if (!database.InTransaction([&]
                                    { return replay.ScanStored() && none.Apply(changes, flags) && replay.Run(); }))
        {
            ClsLog::Printf("Warning: the changes of object %lld of table %d are left for the next "
                           "synchronisation\n",
                           static_cast<long long>(std::get<2>(key)), static_cast<int>(std::get<1>(key)));
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool ClsChangeList::LoadWhere(const ClsString& where, const ClsString& orderBy)
{
    ClsString condition;
    condition.Format("(idUser = %lld OR idUser IS NULL) AND (uploaded > '%s' OR uploaded IS NULL)",
                     static_cast<long long>(ClsCurrentUser::Id()), since.ToSqlText().CStr());
    // In parentheses, so that an OR in where cannot reach past the user.
    if (!where.IsEmpty())
    {
        condition.AppendText(" AND (");
        condition.Append(where);
        condition.AppendText(")");
    }
    return Select(condition, orderBy);
}

bool ClsChangeList::QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString&)
{
    for (const auto* node = parameters.head; node; node = node->next)
        if (node->value.name.EqualsText("since")) since.ParseSqlText(node->value.value);
    return true;
}

bool ClsChangeList::Select(const ClsString& where, const ClsString& orderBy)
{
    Node* last = tail;
    const bool loaded = ClsDataObjectQuery<ClsChange>::LoadRows(
        where, orderBy.IsEmpty() ? ClsString::FromText("datetime, id") : orderBy,
        [this](const ClsPointer<ClsChange>& change) { Append(change); });
    return FillObjects(last) && loaded;
}

bool ClsChangeList::FillObjects(Node* after)
{
    ClsLoadedTables tables;
    bool any = false;
    for (Node* node = after ? after->next : head; node; node = node->next)
        if (node->value->object.IsNull() && node->value->change != ClsChange::ChangeDelete)
        {
            tables.Add(node->value->idTable, node->value->idObject);
            any = true;
        }
    if (!any) return true;
    const bool ok = tables.Load();
    for (Node* node = after ? after->next : head; node; node = node->next)
    {
        ClsChange& change = *node->value;
        const ClsChangeTable* table = tables.Table(change.idTable);
        ClsJson state;
        if (table && change.object.IsNull() && change.change != ClsChange::ChangeDelete &&
            table->ObjectJson(change.idObject, state))
            change.object = state;
    }
    return ok;
}

bool ClsChangeList::ToJson(ClsJson& json) const
{
    json.SetNull();
    if (!json.SetArraySize(count)) return false;
    uint64_t written = 0;
    for (const Node* node = head; node; node = node->next)
    {
        const ClsChange& change = *node->value;
        const ClsChange* next = node->next ? node->next->value.Object() : nullptr;
        if (next && next->idTable == change.idTable && next->idObject == change.idObject &&
            next->idUser == change.idUser && next->change == change.change)
        {
            ClsLog::Printf("\tIgnored outgoing change %lld\n", static_cast<long long>(change.id));
            continue;
        }
        if (!change.ToJson(json.Element(written++)))
        {
            json.SetNull();
            return false;
        }
    }
    // Only shrinks, which keeps the block when it cannot have a smaller one.
    return json.SetArraySize(written);
}

ClsDateTime ClsChangeList::GetLatestUpload() const
{
    ClsDateTime latest = since;
    for (const Node* node = head; node; node = node->next)
        if (!latest.Greater(node->value->uploaded)) latest = node->value->uploaded;
    return latest;
}

// Every incoming change is stored in the transaction that replays it: a
// process ended in between (a crash, a power cut) leaves neither, and the
// next synchronisation brings the changes again as new ones.
bool ClsChangeList::Apply(ClsDataObjectList<ClsChange>& incoming, int32_t flags)
{
    if (incoming.count == 0) return true;
    const ClsChange::ClsCutoffScope cutoff;
    const std::vector<int64_t> ids = SortedIds(incoming);
    ClsString held;
    if (!StoredIds(ids, held) || (!held.IsEmpty() && !Select(ClsQueryFilter::IdIn(held), ClsString())))
        return false;

    std::unordered_set<int64_t> known;
    for (const Node* node = head; node; node = node->next)
        known.insert(node->value->id);
    ClsTouchedObjects touched;
    std::vector<ClsIdChange> added;
    added.reserve(incoming.count);
    for (const Node* node = incoming.head; node; node = node->next)
    {
        const ClsChange& change = *node->value;
        if (!IsNew(change, known)) continue;
        auto [entry, first] = touched.try_emplace(KeyOf(change), change.datetime);
        if (!first && change.datetime.Less(entry->second)) entry->second = change.datetime;
        added.emplace_back(change.id, &node->value);
    }
    // The usual case, every change applies: one transaction holds them all,
    // so that a synchronisation does not pay a commit per change.
    const ClsFreshChanges fresh(added, ids, flags);
    ClsReplay replay(touched, fresh, ids);
    if (ClsDatabase::Instance().InTransaction(
            [&]
            { return replay.ScanStored() && ClsDataObjectList<ClsChange>::Apply(incoming, flags) && replay.Run(); }))
        return true;
    return ApplyObjectByObject(*this, incoming, flags, known, touched, fresh);
}
