#pragma once

#include "data/DataObject.h"
#include "data/DataObjectList.h"
#include "data/DataObjectParent.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"
#include "foundation/Pointer.h"
#include "library/ArrangementSimple.h"

#include <cstdint>
#include <functional>
#include <span>

class ClsArrangement;

// One entry of a playlist: an arrangement to play, or, without one, a pause
// (no background, both colours 0) or a picture (a background and its two
// colours).
class ClsPlaylistItem : public ClsDataObject<ClsPlaylistItem>
{
public:
    int32_t sequence = 0; // 0 for the first item
    int64_t id = 0;
    int64_t idPlaylist = 0;
    int64_t idArrangement = 0; // 0: none
    // As the background chooser gives it; empty for none.
    ClsString background;
    // (red << 24) | (green << 16) | (blue << 8).
    int32_t colourFrom = 0;
    int32_t colourTo = 0;
    // The arrangement's summary, filled by the playlist loaders when the
    // arrangement is a default one or the current user's and its song is
    // stored; not stored, not in JSON, not compared.
    ClsPointer<ClsArrangementSimple> arrangement;

    ClsPlaylistItem() = default;
    // The row only: the copy has no arrangement summary.
    ClsPlaylistItem(const ClsPlaylistItem& other) : ClsDataObject<ClsPlaylistItem>(other) { CopyRow(other); }

    static constexpr const char* Table = "PlaylistItems";
    static std::span<const ClsColumn<ClsPlaylistItem>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();
    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

// The items of one playlist in play order.
class ClsPlaylistItemList : public ClsDataObjectList<ClsPlaylistItem>
{
};

// A user's named, ordered list of items to run in a service. Every load
// keeps to the current user's playlists.
//
// After Insert every item has the playlist's id and its index as sequence;
// Update and UpdateFrom store the items with the idPlaylist and sequence
// they carry. Items that name an arrangement which is not stored are left
// out of every write (and out of `items`) with a log line: the table refuses
// them, and one of them would otherwise fail the whole playlist.
class ClsPlaylist : public ClsDataObjectParent<ClsPlaylist, ClsPlaylistItemList>
{
public:
    int64_t id = 0;
    int64_t idUser = 0; // 0 is stored as 0
    ClsString name;

    static constexpr const char* Table = "Playlists";
    static constexpr const char* ItemParent = "idPlaylist";
    static constexpr int64_t ClsPlaylistItem::*ItemParentId = &ClsPlaylistItem::idPlaylist;
    static std::span<const ClsColumn<ClsPlaylist>> Columns();
    // id, name (contained) and idArrangement (a list of ids: the playlists
    // none of whose items plays another arrangement); any other name is
    // refused.
    static std::span<const ClsQueryKey> QueryKeys();
    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);

    // The row, then the items numbered 0, 1, 2 ... with this id.
    [[nodiscard]] bool Insert() override;
    // The row, then the items merged with the stored ones.
    [[nodiscard]] bool Update() override;
    // this is the stored playlist with its items: newer's row, then newer's
    // items merged with this one's.
    [[nodiscard]] bool UpdateFrom(ClsPlaylist& newer) override;
};

// The current user's playlists by id, each with its items in sequence order.
class ClsPlaylistSet : public ClsDataObjectSet<ClsPlaylist>
{
public:
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
};

// The current user's playlists in the order asked for.
class ClsPlaylistList : public ClsDataObjectList<ClsPlaylist>
{
public:
    [[nodiscard]] bool LoadWhere(const ClsString& where, const ClsString& orderBy) override;
};

// Removes arrangement, whose playlist items go with it, as one transaction
// with the changes that tell the server: recordRemoval records the
// arrangement's own, and every playlist of the current user that played it
// gets a change with its remaining items, which the next sync sends. Nothing
// is removed unless every change is recorded.
[[nodiscard]] bool RemoveArrangementRecorded(ClsArrangement& arrangement, const std::function<bool()>& recordRemoval);
