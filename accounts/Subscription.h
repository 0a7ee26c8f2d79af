#pragma once

#include "accounts/Session.h"
#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"
#include "foundation/DateTime.h"

#include <cstdint>
#include <span>

// A subscription of a user to a plan; loads see the current user's only.
class ClsSubscription : public ClsDataObject<ClsSubscription>
{
public:
    int64_t id = 0;
    int64_t idUser = 0;
    int64_t idPlan = 0;
    ClsString stripeCode;
    int32_t status = 0;      // the server's; 1 is a running subscription
    ClsDayNumber validUntil; // the last day paid for

    static constexpr const char* Table = "Subscriptions";
    static std::span<const ClsColumn<ClsSubscription>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();
    static ClsString RowFilter() { return CurrentUserFilter(); }

    [[nodiscard]] bool Insert() override;
    [[nodiscard]] bool Update() override;

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsSubscriptionSet : public ClsDataObjectSet<ClsSubscription>
{
};
