#pragma once

#include "data/QueryFilter.h"
#include "data/Recordset.h"
#include "foundation/DateTime.h"
#include "foundation/Map.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"

#include <cstdint>
#include <vector>

// A process-wide cache of records by id. An entry lives 300 seconds of the
// tick clock from its put; a look-up that meets a lapsed entry removes it.
// Core thread only, no lock.
template <typename T> class ClsRecordCache
{
public:
    static constexpr uint64_t lifetimeSeconds = 300;
    using Clock = uint64_t (*)();

    // Inserts the entry or replaces the one of the same id.
    void Put(int64_t id, const ClsPointer<T>& record)
    {
        Entry* entry = entries.Slot(id);
        if (!entry) return;
        entry->expiry = Now() + lifetimeSeconds;
        entry->record = record;
    }
    // The record of a valid entry; a lapsed entry is removed.
    bool Find(int64_t id, ClsPointer<T>& record)
    {
        typename Map::Node* node = nullptr;
        if (!entries.Find(id, node)) return false;
        if (Now() < node->value.expiry)
        {
            record = node->value.record;
            return true;
        }
        entries.RemoveNode(node);
        return false;
    }
    void Remove(int64_t id)
    {
        typename Map::Node* node = nullptr;
        if (entries.Find(id, node)) entries.RemoveNode(node);
    }
    // Hands the valid cached records among the rows of table that where
    // selects (all when it is empty) to enter, and narrows where to the
    // others: "id IN (...)", or "id IN ()" when every one was cached. One id
    // query, whatever the number of rows. False, where untouched, when the
    // ids cannot be read: a narrowed condition would leave rows out unseen.
    template <typename Enter>
    [[nodiscard]] bool TakeCached(const char* table, ClsString& where, Enter&& enter)
    {
        ClsString sql;
        sql.Format("SELECT id FROM %s", table);
        if (!where.IsEmpty())
        {
            sql.AppendText(" WHERE ");
            sql.Append(where);
        }
        std::vector<ClsPointer<T>> cached;
        ClsString unread;
        ClsRecordset recordset;
        if (!recordset.Prepare(sql)) return false;
        while (recordset.Next(true))
        {
            int64_t id = 0;
            if (!recordset.GetInt64(0, id)) return false;
            ClsPointer<T> record;
            if (Find(id, record))
                cached.push_back(record);
            else
                ClsQueryFilter::AppendId(unread, id);
        }
        if (recordset.Failed()) return false;
        for (const ClsPointer<T>& record : cached)
            enter(record);
        where.Format("id IN (%s)", unread.CStr());
        return true;
    }
    void Clear() { entries.Clear(); }
    uint64_t Count() const { return entries.Count(); }
    // Milliseconds of the clock that ages the entries; tests move it on.
    void SetClock(Clock now) { clock = now; }

private:
    struct Entry
    {
        uint64_t expiry = 0; // whole seconds of the clock
        ClsPointer<T> record;
    };
    using Map = ClsMap<int64_t, Entry>;

    uint64_t Now() const { return clock() / 1000; }

    Map entries;
    Clock clock = GetTickCountMs;
};
