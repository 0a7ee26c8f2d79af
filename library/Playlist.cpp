/*
 * Stores the current user's playlists and their items. Each table has its column and query-key
 * lists, and UpgradeTable steps that build it one schema version at a time. LoadPlaylists reads
 * arrangement summaries, playlists and items in three queries and joins them in memory. Before
 * every write, the items whose arrangement is not stored are dropped. An insert renumbers the
 * items' sequence, while an update merges the items against the stored rows. Removing an
 * arrangement takes it out of each playlist that plays it and records every changed playlist, all
 * in one transaction.
 */
#include "library/Playlist.h"

#include "accounts/Session.h"
#include "data/Change.h"
#include "data/DataObjectMerge.h"
#include "data/DataObjectQuery.h"
#include "data/Recordset.h"
#include "data/TableStep.h"
#include "library/Arrangement.h"
#include "foundation/Log.h"
#include "foundation/Map.h"

#include <utility>
#include <vector>

namespace
{
// Leaves out of items, with a log line each, those that name an arrangement
// which is not stored. False, items untouched, when the stored arrangements
// cannot be read: every item would then look like one without.
[[nodiscard]] bool DropItemsWithoutArrangement(ClsPlaylistItemList& items)
{
    // Items with idArrangement 0 play nothing, so they are neither looked up nor dropped.
    ClsString ids;
    for (const auto* node = items.head; node; node = node->next)
        if (node->value->idArrangement != 0) ClsQueryFilter::AppendId(ids, node->value->idArrangement);
    if (ids.IsEmpty()) return true;
    ClsString sql;
    sql.Format("SELECT id FROM Arrangements WHERE id IN (%s)", ids.CStr());
    ClsMap<int64_t, bool> stored;
    ClsRecordset rows;
    if (!rows.Prepare(sql)) return false;
    while (rows.Next(true))
    {
        int64_t id = 0;
        if (!rows.GetInt64(0, id)) return false;
        stored.Insert(id, true);
    }
    if (rows.Failed()) return false;
    // The items are collected first and removed afterwards, so no node is removed while the loop
    // is still walking the list.
    std::vector<ClsPointer<ClsPlaylistItem>> dropped;
    for (const auto* node = items.head; node; node = node->next)
        if (node->value->idArrangement != 0 && !stored.Contains(node->value->idArrangement))
        {
            ClsLog::Printf(
                "Warning: playlist item %lld names arrangement %lld, which is not stored: left out\n",
                static_cast<long long>(node->value->id), static_cast<long long>(node->value->idArrangement));
            dropped.push_back(node->value);
        }
    for (const ClsPointer<ClsPlaylistItem>& item : dropped)
        (void)items.Remove(item); // taken from the list just now: it is there
    return true;
}

// The current user's playlists of where, each handed to enter in row order
// (orderBy when not empty), then their items attached in sequence order with
// their arrangement summaries. False when a part cannot be read; what was
// handed to enter is then incomplete.
template <typename Enter>
[[nodiscard]] bool LoadPlaylists(const ClsString& where, const ClsString& orderBy, Enter&& enter)
{
    ClsString playlists = CurrentUserFilter();
    if (!where.IsEmpty())
    {
        // In parentheses, so that an OR in where cannot reach past the user.
        ClsString clause;
        clause.Format("(%s)", where.CStr());
        ClsQueryFilter::And(playlists, clause);
    }
    // Items and arrangements are chosen by subqueries on the same playlist filter, so each of the
    // three reads covers only these playlists.
    ClsString itemFilter;
    itemFilter.Format("idPlaylist IN (SELECT id FROM Playlists WHERE %s)", playlists.CStr());
    ClsString arrangementFilter;
    arrangementFilter.Format("id IN (SELECT idArrangement FROM PlaylistItems WHERE %s)", itemFilter.CStr());
    ClsArrangementSimpleSet arrangements;
    arrangements.defaults = true;
    arrangements.user = true;
    // The summaries are read first, defaults and the user's own alike, so that each item can be
    // given its summary as it arrives.
    if (!arrangements.LoadWhere(arrangementFilter)) return false;

    // Playlists indexed by id, so that the items, which come from a separate query, can find the
    // playlist they belong to.
    ClsMap<int64_t, ClsPlaylist*> loaded;
    if (!ClsDataObjectQuery<ClsPlaylist>::LoadRows(playlists, orderBy,
                                                   [&](const ClsPointer<ClsPlaylist>& playlist)
                                                   {
                                                       enter(playlist);
                                                       loaded.Insert(playlist->id, playlist.Get());
                                                   }))
        return false;
    return ClsDataObjectQuery<ClsPlaylistItem>::LoadRows(
        itemFilter, ClsString::FromText("idPlaylist, sequence"),
        [&](const ClsPointer<ClsPlaylistItem>& item)
        {
            const ClsMap<int64_t, ClsPlaylist*>::Node* playlist = nullptr;
            // An item whose playlist is not among those read is logged and left out.
            if (!std::as_const(loaded).Find(item->idPlaylist, playlist))
            {
                ClsLog::Printf("Error: Orphaned playlistItem %lld\n", static_cast<long long>(item->id));
                return;
            }
            const ClsArrangementSimpleSet::Node* arrangement = nullptr;
            // An item whose arrangement was not read keeps an empty arrangement pointer.
            if (std::as_const(arrangements).Find(item->idArrangement, arrangement))
                item->arrangement = arrangement->value;
            // The items come ordered by idPlaylist and then sequence, so each playlist gets its
            // items in sequence order.
            playlist->value->items.Add(item);
        });
}
} // namespace

std::span<const ClsColumn<ClsPlaylistItem>> ClsPlaylistItem::Columns()
{
    static const ClsColumn<ClsPlaylistItem> columns[] = {
        {"idPlaylist", &ClsPlaylistItem::idPlaylist, ColumnNullInJson},
        {"sequence", &ClsPlaylistItem::sequence},
        {"idArrangement", &ClsPlaylistItem::idArrangement, ColumnReference},
        {"background", &ClsPlaylistItem::background},
        {"colourFrom", &ClsPlaylistItem::colourFrom},
        {"colourTo", &ClsPlaylistItem::colourTo},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsPlaylistItem::QueryKeys()
{
    // Each key maps a query field to its SQL condition; the kind decides how %s is filled.
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"idPlaylist", "idPlaylist = %s", QueryLiteral},
        {"sequence", "sequence = %s", QueryLiteral},
        {"idArrangement", "idArrangement = %s", QueryLiteral},
    };
    return keys;
}

bool ClsPlaylistItem::UpgradeTable(int32_t from, int32_t to)
{
    // Only a step of one version changes anything. A jump such as 7 to 9 returns true untouched,
    // and so does any step not listed below.
    if (to != from + 1) return true;
    switch (from)
    {
    case 7:
        // From 7 to 8 the table is created, with idArrangement required.
        return ClsTableStep::Run(
            {"CREATE TABLE PlaylistItems (id INTEGER PRIMARY KEY,idPlaylist INTEGER NOT NULL,sequence "
             "INTEGER NOT "
             "NULL,idArrangement INTEGER NOT NULL,FOREIGN KEY(idPlaylist) REFERENCES Playlists(id),FOREIGN "
             "KEY(idArrangement) REFERENCES Arrangements(id))"});
    case 22:
        // idArrangement becomes optional.
        return ClsTableStep::Rebuild(
            "PlaylistItems", "Temps",
            "CREATE TABLE PlaylistItems (id INTEGER PRIMARY KEY,idPlaylist INTEGER NOT NULL,sequence INTEGER "
            "NOT "
            "NULL,idArrangement INTEGER NULL,FOREIGN KEY(idPlaylist) REFERENCES Playlists(id),FOREIGN "
            "KEY(idArrangement) REFERENCES Arrangements(id))",
            {"INSERT INTO PlaylistItems (id, idPlaylist, sequence, idArrangement) SELECT id, idPlaylist, "
             "sequence, "
             "idArrangement FROM Temps"});
    // From 48 to 49 the table gains background, colourFrom and colourTo; existing rows get '', 0
    // and 0.
    case 48:
        return ClsTableStep::Rebuild(
            "PlaylistItems", "TempPlaylistItems",
            "CREATE TABLE PlaylistItems (id INTEGER PRIMARY KEY,idPlaylist INTEGER NOT NULL,sequence INTEGER "
            "NOT "
            "NULL,idArrangement INTEGER NULL,background TEXT NOT NULL,colourFrom INTEGER NOT NULL,colourTo "
            "INTEGER NOT NULL,FOREIGN KEY(idPlaylist) REFERENCES Playlists(id),FOREIGN KEY(idArrangement) "
            "REFERENCES Arrangements(id))",
            {"INSERT INTO PlaylistItems (id, idPlaylist, sequence, idArrangement, background, colourFrom, "
             "colourTo) SELECT id, idPlaylist, sequence, idArrangement, '', 0, 0 FROM TempPlaylistItems"});
    }
    return true;
}

std::span<const ClsColumn<ClsPlaylist>> ClsPlaylist::Columns()
{
    static const ClsColumn<ClsPlaylist> columns[] = {
        {"idUser", &ClsPlaylist::idUser, ColumnNullInJson},
        {"name", &ClsPlaylist::name},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsPlaylist::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"name", "name like %s", QueryContains},
        {"idArrangement", "id NOT IN (SELECT idPlaylist FROM PlaylistItems WHERE idArrangement NOT IN (%s))",
         QueryIdList},
    };
    return keys;
}

namespace
{
// Every playlist goes to the first user; the old table stays.
bool GiveOwners()
{
    // Foreign keys stay off from the rename until the rows have been copied, and are switched back
    // on last.
    if (!ClsTableStep::Run(
            {"PRAGMA foreign_keys = OFF", "ALTER TABLE Playlists RENAME TO TempPlaylists",
             "CREATE TABLE Playlists (id INTEGER PRIMARY KEY,idUser INTEGER NOT NULL,name TEXT NOT "
             "NULL,FOREIGN KEY(idUser) REFERENCES Users(id))"}))
        return false;
    int64_t idUser = 0;
    // The owner is the user with the lowest id: with users 3 and 5, every playlist gets idUser 3.
    if (!ClsTableStep::LowestUserId(idUser)) return false;
    ClsString copy;
    // Ids are copied unchanged, so the items' idPlaylist still names their playlists.
    copy.Format("INSERT INTO Playlists (id, idUser, name) SELECT id, %lld, name FROM TempPlaylists",
                static_cast<long long>(idUser));
    return ClsTableStep::Run({copy.CStr(), "PRAGMA foreign_keys = ON"});
}
} // namespace

bool ClsPlaylist::UpgradeTable(int32_t from, int32_t to)
{
    if (to != from + 1) return true;
    switch (from)
    {
    case 7:
        return ClsTableStep::Run({"CREATE TABLE Playlists (id INTEGER PRIMARY KEY,name TEXT NOT NULL)"});
    case 28:
        return GiveOwners();
    // From 50 to 51 one insert change, dated now, is queued for each user-owned playlist.
    case 50:
    {
        // Every user-owned playlist goes to the server once more.
        ClsString changes;
        changes.Format(
            "INSERT INTO Changes (idTable, idObject, idUser, datetime, change) SELECT %d, id, idUser, "
            "datetime('now'), %d FROM Playlists WHERE idUser IS NOT NULL",
            static_cast<int>(ClsChange::TablePlaylists), static_cast<int>(ClsChange::ChangeInsert));
        return ClsTableStep::Run({changes.CStr()});
    }
    }
    return true;
}

bool ClsPlaylist::Insert()
{
    // Dropping happens before the insert, so the items stay gone from the list even when the
    // insert fails.
    if (!DropItemsWithoutArrangement(items)) return false;
    return InsertWith(
        [this]
        {
            // No stored playlist has this id: the items that name it were
            // left by one lost to a damaged file, and its own take their place.
            if (!DeleteItemRows()) return false;
            // Sequence is renumbered from 0 in list order, whatever the items held before, so the
            // stored order is the list's order.
            int32_t sequence = 0;
            for (const auto* node = items.head; node; node = node->next)
            {
                node->value->idPlaylist = id;
                node->value->sequence = sequence++;
                if (!node->value->Insert()) return false;
            }
            return true;
        });
}

bool ClsPlaylist::Update()
{
    if (!DropItemsWithoutArrangement(items)) return false;
    return InTransaction(
        [this]
        {
            // A playlist that was never inserted has id 0 and cannot be updated.
            if (id == 0 || !UpdateRow()) return false;
            ClsString where;
            where.Format("idPlaylist = %lld", static_cast<long long>(id));
            // A merge against items that were not read would delete them all.
            ClsPlaylistItemList stored;
            return stored.LoadWhere(where, ClsString::FromText("sequence")) && stored.Apply(items, MergeAll);
        });
}

bool ClsPlaylist::UpdateFrom(ClsPlaylist& newer)
{
    if (!DropItemsWithoutArrangement(newer.items)) return false;
    // An unchanged newer playlist writes nothing and counts as success.
    if (!Differs(newer)) return true;
    // Newer's row is written, and the items this playlist holds in memory, not a fresh read, are
    // merged toward newer's items.
    return InTransaction([&] { return newer.UpdateRow() && items.Apply(newer.items, MergeAll); });
}

bool ClsPlaylistSet::LoadWhere(const ClsString& where)
{
    // The set takes the playlists without an order; the list below passes orderBy on.
    return LoadPlaylists(where, ClsString(),
                         [this](const ClsPointer<ClsPlaylist>& playlist) { Add(playlist); });
}

bool ClsPlaylistList::LoadWhere(const ClsString& where, const ClsString& orderBy)
{
    return LoadPlaylists(where, orderBy, [this](const ClsPointer<ClsPlaylist>& playlist) { Add(playlist); });
}

bool RemoveArrangementRecorded(ClsArrangement& arrangement, const std::function<bool()>& recordRemoval)
{
    ClsString where;
    where.Format("id IN (SELECT idPlaylist FROM PlaylistItems WHERE idArrangement = %lld)",
                 static_cast<long long>(arrangement.id));
    // Only the current user's playlists are read, because LoadPlaylists always adds the user
    // filter.
    ClsPlaylistSet playing;
    // The removal comes last: it also empties the record in memory, which
    // a failure before it would otherwise leave half gone.
    return ClsDatabase::Instance().InTransaction(
        [&]
        {
            // recordRemoval runs after the playlists are read and before any change is recorded;
            // its false ends the transaction with false.
            if (!playing.LoadWhere(where) || !recordRemoval()) return false;
            for (const auto* node = std::as_const(playing).First(); node != nullptr;
                 node = std::as_const(playing).Next(node))
            {
                ClsPlaylist& playlist = *node->value;
                ClsPlaylistItemList kept;
                for (const auto* item = playlist.items.head; item != nullptr; item = item->next)
                    if (item->value->idArrangement != arrangement.id) kept.Append(item->value);
                // Only the items in memory change here. The recorded update carries the playlist
                // without the items that play the removed arrangement.
                playlist.items = kept;
                ClsChange change;
                change.idTable = ClsChange::TablePlaylists;
                change.idObject = playlist.id;
                change.idUser = playlist.idUser;
                change.change = ClsChange::ChangeUpdate;
                if (!change.Record(playlist)) return false;
            }
            return arrangement.Remove();
        });
}
