#pragma once

#include "data/Change.h"
#include "data/DataObjectSet.h"
#include "foundation/List.h"
#include "foundation/Log.h"
#include "foundation/Pointer.h"

#include <cstdint>
#include <type_traits>

// How the replay of one change onto its object ended.
enum ClsReplayResult : int32_t
{
    ReplayApplied,
    // Nothing here to act on (an object already gone, a change without a
    // state, an unknown kind): logged, and settled as it is.
    ReplayIgnored,
    // The database or the record refused: the change must be tried again.
    ReplayFailed,
};

// Replays one change onto the object that its idObject names, whose record,
// when it exists here, set holds; set follows the object (replaced, added or
// removed). The change's JSON is the object's whole state, so an insert and
// an update alike make the row equal to it.
template <typename T>
ClsReplayResult ApplyChange(const ClsPointer<ClsChange>& change, ClsDataObjectSet<T>& set);

// The records of one synchronised table, loaded by the change log, which
// reaches them through this interface without knowing their class. The
// tables are known by their idTable code: Plays from the start, the others
// entered by the layers that hold their record classes.
class ClsChangeTable
{
public:
    using Maker = ClsPointer<ClsChangeTable> (*)();

    virtual ~ClsChangeTable() = default;

    [[nodiscard]] virtual bool Load(const ClsList<int64_t>& ids) = 0;
    // The JSON of a loaded record; false when it was not loaded.
    [[nodiscard]] virtual bool ObjectJson(int64_t id, ClsJson& json) const = 0;
    virtual ClsReplayResult Replay(const ClsPointer<ClsChange>& change) = 0;

    // The maker of a table held in a Set; prepare, when given, is a constant
    // callable that sets the set's options before it loads:
    //     ClsChangeTable::Enter(code, ClsChangeTable::Of<ClsSomeSet, [](ClsSomeSet& set) { ... }>);
    template <typename Set, auto prepare = nullptr> static ClsPointer<ClsChangeTable> Of();

    // A table of idTable with nothing loaded; empty for an unknown code.
    static ClsPointer<ClsChangeTable> Make(int32_t idTable);
    // From now on changes of idTable reach the table that maker makes; a
    // null maker forgets the code.
    static void Enter(int32_t idTable, Maker maker);
};

template <typename Set, auto prepare> class ClsChangeTableOf : public ClsChangeTable
{
public:
    ClsChangeTableOf()
    {
        if constexpr (!std::is_null_pointer_v<decltype(prepare)>) prepare(set);
    }
    bool Load(const ClsList<int64_t>& ids) override { return set.LoadByIds(ids); }
    bool ObjectJson(int64_t id, ClsJson& json) const override
    {
        const auto* record = set.Record(id);
        return record && record->ToJson(json);
    }
    ClsReplayResult Replay(const ClsPointer<ClsChange>& change) override { return ApplyChange(change, set); }

private:
    using Record = typename Set::RecordType;

    Set set;
    // The rows that the replay of a batch writes reuse one INSERT and one
    // UPDATE while the table lives.
    typename Record::ClsInsertScope inserts;
    typename Record::ClsUpdateScope updates;
    typename Record::ClsColumnUpdateScope columnUpdates;
};

template <typename Set, auto prepare> ClsPointer<ClsChangeTable> ClsChangeTable::Of()
{
    return ClsPointer<ClsChangeTable>::FromObject(new ClsChangeTableOf<Set, prepare>);
}

template <typename T>
ClsReplayResult ApplyChange(const ClsPointer<ClsChange>& change, ClsDataObjectSet<T>& set)
{
    const long long id = change->id;
    const long long idObject = change->idObject;
    const int32_t kind = change->change;
    if (kind != ClsChange::ChangeInsert && kind != ClsChange::ChangeUpdate && kind != ClsChange::ChangeDelete)
        return ReplayIgnored;
    if (idObject <= 0)
    {
        ClsLog::Printf("Warning: change %lld names no object\n", id);
        return ReplayIgnored;
    }
    T* current = set.Record(idObject);
    if (kind == ClsChange::ChangeDelete)
    {
        if (!current)
        {
            ClsLog::Printf("Warning: change %lld no object %lld to delete\n", id, idObject);
            return ReplayIgnored;
        }
        if (!current->CanDelete())
        {
            ClsLog::Printf("Warning: change %lld cannot delete object %lld\n", id, idObject);
            return ReplayFailed;
        }
        if (!current->Remove())
        {
            ClsLog::Printf("Warning: change %lld failed to delete object %lld\n", id, idObject);
            return ReplayFailed;
        }
        typename ClsDataObjectSet<T>::Node* node = nullptr;
        if (set.Find(idObject, node)) set.RemoveNode(node);
        ClsLog::Printf("Change %lld deleted object %lld\n", id, idObject);
        return ReplayApplied;
    }
    ClsPointer<T> state = ClsPointer<T>::FromObject(new T);
    if (change->object.IsNull() || !state->FromJson(change->object))
    {
        ClsLog::Printf("Warning: change %lld cannot update blank object %lld\n", id, idObject);
        return ReplayIgnored;
    }
    // The change names the row; an id inside its JSON does not move it.
    state->id = idObject;
    if (current)
    {
        if (!current->CanUpdateFrom(*state))
        {
            ClsLog::Printf("Warning: change %lld cannot update object %lld\n", id, idObject);
            return ReplayFailed;
        }
        // The set's record is the row as the table holds it: loaded in the
        // replay's transaction and replaced by every write since.
        if (!current->UpdateFromCurrent(*state))
        {
            ClsLog::Printf("Warning: change %lld failed to update object %lld\n", id, idObject);
            return ReplayFailed;
        }
        set.Insert(idObject, state);
        ClsLog::Printf("Change %lld updated object %lld\n", id, idObject);
        return ReplayApplied;
    }
    if (!state->CanInsert())
    {
        ClsLog::Printf("Warning: change %lld cannot insert object %lld\n", id, idObject);
        return ReplayFailed;
    }
    if (!state->Insert())
    {
        ClsLog::Printf("Warning: change %lld failed to insert object %lld\n", id, idObject);
        return ReplayFailed;
    }
    set.Insert(idObject, state);
    ClsLog::Printf("Change %lld inserted object %lld\n", id, idObject);
    return ReplayApplied;
}
