#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"

#include <cstdint>
#include <span>

// One play of a song by a user: when it started, how many seconds it ran,
// whether the lyrics were on the external display and whether the song was
// played without a purchase of it. Written once when the song ends; updated
// or removed here only by changes that come from the server.
class ClsPlay : public ClsDataObject<ClsPlay>
{
public:
    int64_t id = 0;
    int64_t idUser = 0;
    int64_t idSong = 0;
    ClsDateTime datetime; // UTC start
    double length = 0.0;  // seconds
    bool externalScreen = false;
    bool subscribed = false;
    ClsDateTime uploaded; // when the server took it in; null for plays made here

    static constexpr const char* Table = "Plays";
    static std::span<const ClsColumn<ClsPlay>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();
    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

// The current user's plays by id.
class ClsPlaySet : public ClsDataObjectSet<ClsPlay>
{
public:
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
};
