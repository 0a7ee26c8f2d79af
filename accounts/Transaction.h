#pragma once

#include "accounts/Session.h"
#include "data/DataObject.h"
#include "data/DataObjectList.h"
#include "data/DataObjectParent.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"
#include "foundation/DateTime.h"

#include <cstdint>
#include <span>

// What one purchase bought: a product, a tier or a plan, at an amount in a
// currency. Always the current user's: loads see only the current user's
// items, and JSON in and out names the current user.
class ClsTransactionItem : public ClsDataObject<ClsTransactionItem>
{
public:
    int64_t id = 0;
    int64_t idTransaction = 0;
    int64_t idUser = 0;
    int64_t idProduct = 0;
    int64_t idSubscribable = 0;
    int64_t idPlan = 0;
    ClsString externalID;
    int64_t idCurrency = 0;
    double amount = 0.0;
    double fxRate = 0.0;
    ClsDateTime datetime; // UTC

    static constexpr const char* Table = "TransactionItems";
    static std::span<const ClsColumn<ClsTransactionItem>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();
    static ClsString RowFilter() { return CurrentUserFilter(); }

    [[nodiscard]] bool FromJson(const ClsJson& json) override;
    // The columns are all it reads.
    static void AddJsonMembers(ClsJsonRecordMembers&) {}
    [[nodiscard]] bool ToJson(ClsJson& json) const override;

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsTransactionItemSet : public ClsDataObjectSet<ClsTransactionItem>
{
};

class ClsTransactionItemList : public ClsDataObjectList<ClsTransactionItem>
{
};

// One purchase of the current user, with its items in order.
class ClsTransaction : public ClsDataObjectParent<ClsTransaction, ClsTransactionItemList>
{
public:
    int64_t id = 0;
    int64_t idUser = 0;
    int32_t externalSource = 1; // the channel of the purchase, as the server numbers it
    ClsString externalID;
    int64_t idOrder = 0;
    int64_t idGrossCurrency = 0;
    double grossAmount = 0.0;
    int64_t idNetCurrency = 2;
    double netAmount = 0.0;
    ClsDateTime datetime; // UTC

    static constexpr const char* Table = "Transactions";
    static constexpr const char* ItemParent = "idTransaction";
    static constexpr int64_t ClsTransactionItem::*ItemParentId = &ClsTransactionItem::idTransaction;
    static std::span<const ClsColumn<ClsTransaction>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();
    static ClsString RowFilter() { return CurrentUserFilter(); }

    // Dated now (what the JSON said is replaced); items without a date take
    // the same time.
    [[nodiscard]] bool Insert() override;
    // The row and every item by its id.
    [[nodiscard]] bool Update() override;
    // Every item, then the row.
    [[nodiscard]] bool Remove() override;
    [[nodiscard]] bool FromJson(const ClsJson& json) override;
    [[nodiscard]] bool ToJson(ClsJson& json) const override;

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsTransactionSet : public ClsDataObjectSet<ClsTransaction>
{
public:
    // The current user's transactions that where selects, with their items.
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
};
