#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"

#include <cstdint>
#include <span>

// A currency of the store's prices; the rows come from the server.
class ClsCurrency : public ClsDataObject<ClsCurrency>
{
public:
    int64_t id = 0;
    ClsString name;
    ClsString format; // the server's, kept unchanged
    ClsString code;

    static constexpr const char* Table = "Currencies";
    static std::span<const ClsColumn<ClsCurrency>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
    // The currency group tables, which only the schema knows: the groups and
    // their items are separate steps because their failures are told apart.
    [[nodiscard]] static bool UpgradeGroupsTable(int32_t from, int32_t to);
    [[nodiscard]] static bool UpgradeGroupItemsTable(int32_t from, int32_t to);
};

class ClsCurrencySet : public ClsDataObjectSet<ClsCurrency>
{
};
