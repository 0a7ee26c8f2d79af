#pragma once

#include "data/Database.h"

#include <cstdint>

// Merge flags of Apply and CheckPermissions, combined by bitwise or.
enum ClsMergeFlag : int32_t
{
    MergeInsert = 1, // a newer record whose id is not stored is inserted
    MergeUpdate = 2, // a stored record is updated from its newer version (UpdateFrom)
    MergeDelete = 4, // a stored record missing from the newer collection is removed
    MergeAll = 7,
};

// The rules of one merge of a newer collection of T into the stored one,
// shared by sets and lists, which differ only in how they find a record's
// counterpart. A permission check walks stored records with MayKeep and
// newer ones with MayTake; an apply runs Begin, Prune over the stored
// records, Take over the newer ones and Finish, all in one nested
// transaction that the first failure rolls back.
template <typename T> class ClsDataObjectMerge
{
public:
    // At most this many stored records may be deleted by one merge.
    static constexpr int32_t maxDeletions = 5;

    explicit ClsDataObjectMerge(int32_t flags) : flags(flags) {}

    bool MayKeep(T& stored, bool inNewer);
    bool MayTake(T& newer, bool isStored);

    [[nodiscard]] bool Begin() { return ok = ClsDatabase::Instance().Begin(); }
    // Removes a stored record that the newer collection lacks (flag 4).
    void Prune(T& stored, bool inNewer);
    // Updates stored from newer (flag 2), or inserts newer when nothing is
    // stored under its id (flag 1). True when newer was inserted.
    bool Take(T* stored, T& newer);
    // Commit's verdict, or Rollback and false after a failure.
    [[nodiscard]] bool Finish();
    bool Ok() const { return ok; }

private:
    int32_t flags;
    int32_t deletions = 0;
    bool ok = false;
};

template <typename T> bool ClsDataObjectMerge<T>::MayKeep(T& stored, bool inNewer)
{
    if (inNewer) return !(flags & MergeUpdate) || stored.CanUpdate();
    if (!(flags & MergeDelete)) return true;
    return stored.CanDelete() && ++deletions <= maxDeletions;
}

template <typename T> bool ClsDataObjectMerge<T>::MayTake(T& newer, bool isStored)
{
    if (isStored) return !(flags & MergeUpdate) || newer.CanUpdate();
    return !(flags & MergeInsert) || newer.CanInsert();
}

template <typename T> void ClsDataObjectMerge<T>::Prune(T& stored, bool inNewer)
{
    if (ok && (flags & MergeDelete) && !inNewer) ok = stored.Remove();
}

template <typename T> bool ClsDataObjectMerge<T>::Take(T* stored, T& newer)
{
    if (!ok) return false;
    if (stored)
    {
        if (flags & MergeUpdate) ok = stored->UpdateFrom(newer);
        return false;
    }
    if (!(flags & MergeInsert)) return false;
    ok = newer.Insert();
    return ok;
}

template <typename T> bool ClsDataObjectMerge<T>::Finish()
{
    ClsDatabase& database = ClsDatabase::Instance();
    if (ok) return database.Commit();
    (void)database.Rollback(); // the work failed already; Execute logs a failed ROLLBACK
    return false;
}
