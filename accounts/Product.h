#pragma once

#include "data/DataObject.h"
#include "data/DataObjectParent.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"

#include <cstdint>
#include <span>

// A song that a product contains, with the song's folder joined from Songs:
// an item whose song is not stored is not loaded.
class ClsProductItem : public ClsDataObject<ClsProductItem>
{
public:
    int64_t id = 0;
    int64_t idProduct = 0;
    int64_t idSong = 0;
    ClsString directory; // the song's, never written with the item

    static constexpr const char* Table = "ProductItems";
    static constexpr const char* Source =
        "(SELECT ProductItems.id AS id, ProductItems.idProduct AS idProduct, ProductItems.idSong AS idSong, "
        "Songs.directory AS directory FROM ProductItems JOIN Songs ON ProductItems.idSong = Songs.id)";
    static std::span<const ClsColumn<ClsProductItem>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsProductItemSet : public ClsDataObjectSet<ClsProductItem>
{
};

// A unit the store sells: its codes at two payment channels, its price band
// and its songs (items).
class ClsProduct : public ClsDataObjectParent<ClsProduct, ClsProductItemSet>
{
public:
    int64_t id = 0;
    ClsString name;
    ClsString appleCode; // also written to JSON as "code"
    ClsString stripeCode;
    int64_t idPriceBand = 0;

    static constexpr const char* Table = "Products";
    static constexpr const char* ItemParent = "idProduct";
    static constexpr int64_t ClsProductItem::*ItemParentId = &ClsProductItem::idProduct;
    static constexpr bool QuerySkipsUnknown = true; // "purchased" is the set's option
    static std::span<const ClsColumn<ClsProduct>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    [[nodiscard]] bool ToJson(ClsJson& json) const override;

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsProductSet : public ClsDataObjectSet<ClsProduct>
{
public:
    // The products (with their items) that where selects; with purchased,
    // only among those the current user bought and those of price band 1.
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
    // purchased=true sets purchased; nothing clears it.
    [[nodiscard]] bool QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString& where) override;

    bool purchased = false;
};
