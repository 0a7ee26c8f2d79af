#pragma once

#include "data/DataObjectMerge.h"
#include "data/DataObjectQuery.h"
#include "data/ErrorText.h"
#include "data/HttpParameter.h"
#include "data/QueryFilter.h"
#include "data/RecordReply.h"
#include "foundation/List.h"
#include "foundation/Map.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"

#include <algorithm>
#include <cstdint>

// Records of one class in order: a song's sections, a playlist's items, the
// changes waiting for upload. Loads append in the order of their query and
// never empty the list: callers Clear it before loading it again. Apply
// matches records by id and never reorders: a changed order reaches the
// database as a changed order column (`sequence`) through UpdateFrom.
template <typename T> class ClsDataObjectList : public ClsList<ClsPointer<T>>
{
public:
    using Node = typename ClsList<ClsPointer<T>>::Node;
    using RecordType = T;

    ClsDataObjectList() = default;
    ClsDataObjectList(const ClsDataObjectList& other) : ClsList<ClsPointer<T>>(other), error(other.error) {}
    virtual ~ClsDataObjectList() = default;
    // Shares other's records, in order; the records themselves are not copied.
    ClsDataObjectList& operator=(const ClsDataObjectList& other) { return Assign(other); }
    ClsDataObjectList& Assign(const ClsDataObjectList& other);

    // T's SELECT with " WHERE " where and " ORDER BY " orderBy when they are
    // not empty; rows are appended in result order.
    [[nodiscard]] virtual bool LoadWhere(const ClsString& where, const ClsString& orderBy);
    // Called on an empty list: out shares the one record; "Not Found" when
    // there is none.
    [[nodiscard]] virtual bool LoadById(int64_t id, ClsPointer<T>& out);
    // "Bad Request" when T's filter or QueryHook refuses the parameters.
    [[nodiscard]] virtual bool LoadByQuery(const ClsList<ClsHttpParameter>& parameters);
    // The rows of the records of other, by their ids.
    [[nodiscard]] virtual bool LoadByIdsOf(const ClsDataObjectList& other);
    [[nodiscard]] virtual bool QueryHook(const ClsList<ClsHttpParameter>&, ClsString&) { return true; }
    // Whether Apply with the same arguments is allowed: every permission
    // question and at most five deletions. Writes nothing.
    [[nodiscard]] virtual bool CheckPermissions(ClsDataObjectList& newer, int32_t flags);
    // Merges newer into the database (this list holds the stored rows) in one
    // nested transaction; neither list changes membership or order.
    [[nodiscard]] virtual bool Apply(ClsDataObjectList& newer, int32_t flags);

    // Appends the records of a server reply (equal ids all kept, in reply
    // order); refuses a reply that holds no records and leaves the reason in
    // error.
    [[nodiscard]] bool LoadFromJson(const ClsString& text)
    {
        ClsRecordReply reply;
        return LoadFromJson(text, reply);
    }
    // The same, with the reply left to tell why it refused.
    [[nodiscard]] bool LoadFromJson(const ClsString& text, ClsRecordReply& reply);

    // The JSON array form that a record carries its children in. FromJson
    // empties the list, then appends one record per element in order; an
    // element that refuses its JSON empties the list again. ToJson writes the
    // records in list order; a record that refuses makes it null.
    [[nodiscard]] bool FromJson(const ClsJson& json);
    [[nodiscard]] bool ToJson(ClsJson& json) const;
    // Takes record in at the end.
    void Add(const ClsPointer<T>& record) { this->Append(record); }
    // Gives each record the id of the record that owns it in the column
    // parentId and inserts it, in order; false at the first that fails.
    [[nodiscard]] bool InsertAll(int64_t T::*parentId, int64_t id);
    // Lengths differ, or the records at one position differ (T::Differs).
    bool Differs(const ClsDataObjectList& other) const;
    // Empties the list, then appends a new record with the row of each of
    // other's, in order: nothing is shared. Children and back-pointers are
    // not copied.
    void CopyRowsFrom(const ClsDataObjectList& other);

    ClsErrorText error;

private:
    using Index = ClsMap<int64_t, T*>;
    // id -> record; of equal ids the later one is indexed.
    void BuildIndex(Index& index) const;
};

template <typename T> ClsDataObjectList<T>& ClsDataObjectList<T>::Assign(const ClsDataObjectList& other)
{
    this->CopyFrom(other);
    error = other.error;
    return *this;
}

template <typename T> bool ClsDataObjectList<T>::LoadWhere(const ClsString& where, const ClsString& orderBy)
{
    return ClsDataObjectQuery<T>::LoadRows(where, orderBy,
                                           [this](const ClsPointer<T>& record) { this->Append(record); });
}

template <typename T> bool ClsDataObjectList<T>::LoadById(int64_t id, ClsPointer<T>& out)
{
    ClsString where;
    where.Format("id = %lld", static_cast<long long>(id));
    if (!LoadWhere(where, ClsString())) return false;
    if (this->count == 0)
    {
        error = ClsString::FromText("Not Found");
        return false;
    }
    if (this->count > 1) return false;
    out = this->head->value;
    return true;
}

template <typename T> bool ClsDataObjectList<T>::LoadByQuery(const ClsList<ClsHttpParameter>& parameters)
{
    ClsString where;
    if (!ClsDataObjectQuery<T>::Filter(parameters, where) || !QueryHook(parameters, where))
    {
        error = ClsString::FromText("Bad Request");
        return false;
    }
    return LoadWhere(where, ClsString());
}

template <typename T> bool ClsDataObjectList<T>::LoadByIdsOf(const ClsDataObjectList& other)
{
    if (other.count == 0) return true;
    ClsString ids;
    for (const Node* node = other.head; node; node = node->next)
        ClsQueryFilter::AppendId(ids, node->value->id);
    return LoadWhere(ClsQueryFilter::IdIn(ids), ClsString());
}

template <typename T> void ClsDataObjectList<T>::BuildIndex(Index& index) const
{
    // Sized up front so that filling it never rehashes.
    // Sized up front so that filling it seldom rehashes; a map that cannot
    // have the room grows as it fills.
    (void)index.Rehash(std::max<uint64_t>(8, this->count));
    for (const Node* node = this->head; node; node = node->next)
        index.Insert(node->value->id, node->value.Get());
}

template <typename T> bool ClsDataObjectList<T>::CheckPermissions(ClsDataObjectList& newer, int32_t flags)
{
    ClsDataObjectMerge<T> merge(flags);
    Index newerIds;
    newer.BuildIndex(newerIds);
    for (const Node* node = this->head; node; node = node->next)
        if (!merge.MayKeep(*node->value, newerIds.Contains(node->value->id))) return false;
    Index storedIds;
    BuildIndex(storedIds);
    for (const Node* node = newer.head; node; node = node->next)
        if (!merge.MayTake(*node->value, storedIds.Contains(node->value->id))) return false;
    return true;
}

template <typename T> bool ClsDataObjectList<T>::Apply(ClsDataObjectList& newer, int32_t flags)
{
    ClsDataObjectMerge<T> merge(flags);
    typename T::ClsInsertScope inserts;
    typename T::ClsUpdateScope updates;
    if (!merge.Begin()) return merge.Finish();
    if (flags & MergeDelete)
    {
        Index newerIds;
        newer.BuildIndex(newerIds);
        for (const Node* node = this->head; node && merge.Ok(); node = node->next)
            merge.Prune(*node->value, newerIds.Contains(node->value->id));
    }
    Index stored;
    BuildIndex(stored);
    for (const Node* node = newer.head; node && merge.Ok(); node = node->next)
    {
        T& record = *node->value;
        const typename Index::Node* match = nullptr;
        // An inserted record is indexed under the id it was given, so a later
        // record with the same id updates its row.
        if (merge.Take(stored.Find(record.id, match) ? match->value : nullptr, record))
            stored.Insert(record.id, &record);
    }
    return merge.Finish();
}

template <typename T> bool ClsDataObjectList<T>::LoadFromJson(const ClsString& text, ClsRecordReply& reply)
{
    const bool ok = reply.Read<T>(text, [this](const ClsPointer<T>& record) { this->Append(record); });
    if (!ok) error = reply.error;
    return ok;
}

template <typename T> bool ClsDataObjectList<T>::FromJson(const ClsJson& json)
{
    this->Clear();
    if (ClsDataObjectQuery<T>::ReadArray(json, [this](const ClsPointer<T>& record) { this->Append(record); }))
        return true;
    this->Clear();
    return false;
}

template <typename T> bool ClsDataObjectList<T>::ToJson(ClsJson& json) const
{
    json.SetNull();
    if (!json.SetArraySize(this->count)) return false;
    uint64_t index = 0;
    for (const Node* node = this->head; node; node = node->next)
        if (!node->value->ToJson(json.Element(index++)))
        {
            json.SetNull();
            return false;
        }
    return true;
}

template <typename T> bool ClsDataObjectList<T>::Differs(const ClsDataObjectList& other) const
{
    if (this->count != other.count) return true;
    for (const Node *mine = this->head, *theirs = other.head; mine; mine = mine->next, theirs = theirs->next)
        if (mine->value->Differs(*theirs->value)) return true;
    return false;
}

template <typename T> void ClsDataObjectList<T>::CopyRowsFrom(const ClsDataObjectList& other)
{
    this->Clear();
    for (const Node* node = other.head; node; node = node->next)
    {
        ClsPointer<T> copy = ClsPointer<T>::FromObject(new T);
        copy->CopyRow(*node->value);
        this->Append(copy);
    }
}

template <typename T> bool ClsDataObjectList<T>::InsertAll(int64_t T::*parentId, int64_t id)
{
    for (const Node* node = this->head; node; node = node->next)
    {
        node->value.Get()->*parentId = id;
        if (!node->value->Insert()) return false;
    }
    return true;
}
