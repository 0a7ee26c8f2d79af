#pragma once

#include "data/DataObject.h"
#include "data/DataObjectParent.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"

#include <cstdint>
#include <span>

// A price band's amount in one currency for one tier.
class ClsPriceBandItem : public ClsDataObject<ClsPriceBandItem>
{
public:
    int64_t id = 0;
    int64_t idPriceBand = 0;
    int64_t idCurrency = 0;
    int64_t idSubscribable = 0;
    double amount = 0.0;

    static constexpr const char* Table = "PriceBandItems";
    static std::span<const ClsColumn<ClsPriceBandItem>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsPriceBandItemSet : public ClsDataObjectSet<ClsPriceBandItem>
{
};

// A named price level of the store, with its amounts (items). Every product
// names one.
class ClsPriceBand : public ClsDataObjectParent<ClsPriceBand, ClsPriceBandItemSet>
{
public:
    int64_t id = 0;
    ClsString name;

    static constexpr const char* Table = "PriceBands";
    static constexpr const char* ItemParent = "idPriceBand";
    static constexpr int64_t ClsPriceBandItem::*ItemParentId = &ClsPriceBandItem::idPriceBand;
    static std::span<const ClsColumn<ClsPriceBand>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsPriceBandSet : public ClsDataObjectSet<ClsPriceBand>
{
public:
    // The bands with their items.
    [[nodiscard]] bool LoadWhere(const ClsString& where) override
    {
        return ClsPriceBand::LoadWithItems(*this, where);
    }
};
