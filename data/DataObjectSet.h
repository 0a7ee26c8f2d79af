#pragma once

#include "data/DataObjectMerge.h"
#include "data/DataObjectQuery.h"
#include "data/ErrorText.h"
#include "data/QueryFilter.h"
#include "data/RecordReply.h"
#include "foundation/List.h"
#include "foundation/Map.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "data/HttpParameter.h"

#include <cstdint>
#include <utility>

// Records of one class keyed by id. A set is loaded from its table or from a
// server reply, and merges a newer set into the database with Apply. Loads
// add entries (an entry with the same id is replaced) and never remove any:
// callers Clear a set before loading it again.
template <typename T> class ClsDataObjectSet : public ClsMap<int64_t, ClsPointer<T>>
{
public:
    using Node = typename ClsMap<int64_t, ClsPointer<T>>::Node;
    using RecordType = T;

    virtual ~ClsDataObjectSet() = default;

    // T's SELECT, with " WHERE " where unless where is empty (all rows), kept
    // to T::RowFilter when T has one. A set class with children of its own
    // overrides it.
    [[nodiscard]] virtual bool LoadWhere(const ClsString& where);
    // Called on an empty set: out shares the one record; "Not Found" when
    // there is none.
    [[nodiscard]] virtual bool LoadById(int64_t id, ClsPointer<T>& out);
    // No ids: true without a query.
    [[nodiscard]] virtual bool LoadByIds(const ClsList<int64_t>& ids);
    // "Bad Request" when T's filter or QueryHook refuses the parameters.
    [[nodiscard]] virtual bool LoadByQuery(const ClsList<ClsHttpParameter>& parameters);
    // The rows of the records of other, by their own ids.
    [[nodiscard]] virtual bool LoadByIdsOf(const ClsDataObjectSet& other);
    // A set class's last word on a request's where text.
    [[nodiscard]] virtual bool QueryHook(const ClsList<ClsHttpParameter>&, ClsString&) { return true; }
    // Whether Apply with the same arguments is allowed: every permission
    // question and at most five deletions. Writes nothing.
    [[nodiscard]] virtual bool CheckPermissions(ClsDataObjectSet& newer, int32_t flags);
    // Merges newer into the database (this set holds the stored rows) in one
    // nested transaction; neither set changes membership.
    [[nodiscard]] virtual bool Apply(ClsDataObjectSet& newer, int32_t flags);

    // Enters the records of a server reply; refuses a reply that holds no
    // records (ClsRecordReply) and leaves the reason in error.
    [[nodiscard]] bool LoadFromJson(const ClsString& text)
    {
        ClsRecordReply reply;
        return LoadFromJson(text, reply);
    }
    // The same, with the reply left to tell why it refused.
    [[nodiscard]] bool LoadFromJson(const ClsString& text, ClsRecordReply& reply);

    // The record stored under id, or null.
    T* Record(int64_t id) const;

    // The JSON array form that a record carries its children in. FromJson
    // empties the set, then enters one record per element under its id; an
    // element that refuses its JSON empties the set again. ToJson writes the
    // records in the set's order; a record that refuses makes it null.
    [[nodiscard]] bool FromJson(const ClsJson& json);
    [[nodiscard]] bool ToJson(ClsJson& json) const;
    // Takes record in under its id (replacing a record of the same id).
    void Add(const ClsPointer<T>& record) { this->Insert(record->id, record); }
    // Gives each record the id of the record that owns it in the column
    // parentId and inserts it, in order; false at the first that fails.
    [[nodiscard]] bool InsertAll(int64_t T::*parentId, int64_t id);
    // Counts differ, a record has no counterpart under its id, or a pair
    // differs (T::Differs).
    bool Differs(const ClsDataObjectSet& other) const;
    // Empties the set, then enters a new record with the row of each of
    // other's under its id: nothing is shared. Children and back-pointers
    // are not copied.
    void CopyRowsFrom(const ClsDataObjectSet& other);

    ClsErrorText error;

protected:
    // LoadWhere on an "id IN (...)" list; an empty list loads nothing.
    [[nodiscard]] bool LoadIdList(const ClsString& ids);
};

template <typename T> bool ClsDataObjectSet<T>::LoadWhere(const ClsString& where)
{
    return ClsDataObjectQuery<T>::LoadRows(where, ClsString(),
                                           [this](const ClsPointer<T>& record) { Add(record); });
}

template <typename T> bool ClsDataObjectSet<T>::LoadById(int64_t id, ClsPointer<T>& out)
{
    ClsString where;
    where.Format("id = %lld", static_cast<long long>(id));
    if (!LoadWhere(where)) return false;
    if (this->Count() == 0)
    {
        error = ClsString::FromText("Not Found");
        return false;
    }
    if (this->Count() > 1) return false;
    out = std::as_const(*this).First()->value;
    return true;
}

template <typename T> bool ClsDataObjectSet<T>::LoadIdList(const ClsString& ids)
{
    if (ids.IsEmpty()) return true;
    return LoadWhere(ClsQueryFilter::IdIn(ids));
}

template <typename T> bool ClsDataObjectSet<T>::LoadByIds(const ClsList<int64_t>& ids)
{
    ClsString list;
    for (const auto* node = ids.head; node; node = node->next)
        ClsQueryFilter::AppendId(list, node->value);
    return LoadIdList(list);
}

template <typename T> bool ClsDataObjectSet<T>::LoadByIdsOf(const ClsDataObjectSet& other)
{
    ClsString list;
    for (const Node* node = std::as_const(other).First(); node; node = std::as_const(other).Next(node))
        ClsQueryFilter::AppendId(list, node->value->id);
    return LoadIdList(list);
}

template <typename T> bool ClsDataObjectSet<T>::LoadByQuery(const ClsList<ClsHttpParameter>& parameters)
{
    ClsString where;
    if (!ClsDataObjectQuery<T>::Filter(parameters, where) || !QueryHook(parameters, where))
    {
        error = ClsString::FromText("Bad Request");
        return false;
    }
    return LoadWhere(where);
}

template <typename T> T* ClsDataObjectSet<T>::Record(int64_t id) const
{
    const Node* node = nullptr;
    return this->Find(id, node) ? node->value.Object() : nullptr;
}

template <typename T> bool ClsDataObjectSet<T>::CheckPermissions(ClsDataObjectSet& newer, int32_t flags)
{
    ClsDataObjectMerge<T> merge(flags);
    for (const Node* node = std::as_const(*this).First(); node; node = std::as_const(*this).Next(node))
        if (!merge.MayKeep(*node->value, newer.Contains(node->value->id))) return false;
    for (const Node* node = std::as_const(newer).First(); node; node = std::as_const(newer).Next(node))
        if (!merge.MayTake(*node->value, this->Contains(node->value->id))) return false;
    return true;
}

template <typename T> bool ClsDataObjectSet<T>::Apply(ClsDataObjectSet& newer, int32_t flags)
{
    ClsDataObjectMerge<T> merge(flags);
    typename T::ClsInsertScope inserts;
    typename T::ClsUpdateScope updates;
    if (!merge.Begin()) return merge.Finish();
    for (const Node* node = std::as_const(*this).First(); node && merge.Ok();
         node = std::as_const(*this).Next(node))
        merge.Prune(*node->value, newer.Contains(node->value->id));
    for (const Node* node = std::as_const(newer).First(); node && merge.Ok();
         node = std::as_const(newer).Next(node))
        // The set finds an inserted record by its id; a failure shows in Ok().
        (void)merge.Take(Record(node->value->id), *node->value);
    return merge.Finish();
}

template <typename T> bool ClsDataObjectSet<T>::LoadFromJson(const ClsString& text, ClsRecordReply& reply)
{
    const bool ok = reply.Read<T>(text, [this](const ClsPointer<T>& record) { Add(record); });
    if (!ok) error = reply.error;
    return ok;
}

template <typename T> bool ClsDataObjectSet<T>::FromJson(const ClsJson& json)
{
    this->Clear();
    if (ClsDataObjectQuery<T>::ReadArray(json, [this](const ClsPointer<T>& record) { Add(record); }))
        return true;
    this->Clear();
    return false;
}

template <typename T> bool ClsDataObjectSet<T>::ToJson(ClsJson& json) const
{
    json.SetNull();
    if (!json.SetArraySize(this->Count())) return false;
    uint64_t index = 0;
    for (const Node* node = this->First(); node; node = this->Next(node))
        if (!node->value->ToJson(json.Element(index++)))
        {
            json.SetNull();
            return false;
        }
    return true;
}

template <typename T> bool ClsDataObjectSet<T>::Differs(const ClsDataObjectSet& other) const
{
    if (this->Count() != other.Count()) return true;
    for (const Node* node = this->First(); node; node = this->Next(node))
    {
        const T* match = other.Record(node->value->id);
        if (!match || node->value->Differs(*match)) return true;
    }
    return false;
}

template <typename T> void ClsDataObjectSet<T>::CopyRowsFrom(const ClsDataObjectSet& other)
{
    this->Clear();
    for (const Node* node = other.First(); node; node = other.Next(node))
    {
        ClsPointer<T> copy = ClsPointer<T>::FromObject(new T);
        copy->CopyRow(*node->value);
        Add(copy);
    }
}

template <typename T> bool ClsDataObjectSet<T>::InsertAll(int64_t T::*parentId, int64_t id)
{
    for (const Node* node = std::as_const(*this).First(); node; node = std::as_const(*this).Next(node))
    {
        node->value.Get()->*parentId = id;
        if (!node->value->Insert()) return false;
    }
    return true;
}
