#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"
#include "foundation/DateTime.h"

#include <cstdint>
#include <span>

// A way to pay for a tier: an amount in one currency per billing interval.
class ClsPlan : public ClsDataObject<ClsPlan>
{
public:
    int64_t id = 0;
    int64_t idSubscribable = 0;
    int64_t idCurrency = 0;
    ClsDate interval; // the billing interval as the server gives it
    double amount = 0.0;
    ClsString stripeCode;

    static constexpr const char* Table = "Plans";
    static std::span<const ClsColumn<ClsPlan>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsPlanSet : public ClsDataObjectSet<ClsPlan>
{
};
