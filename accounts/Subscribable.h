#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"

#include <cstdint>
#include <span>

// A subscription tier of the store: what a plan or a purchase is for.
class ClsSubscribable : public ClsDataObject<ClsSubscribable>
{
public:
    int64_t id = 0;
    ClsString name;
    ClsString stripeCode; // the tier's code at the payment provider
    int32_t bits = 0;     // the server's mask, only stored and merged here

    static constexpr const char* Table = "Subscribables";
    static std::span<const ClsColumn<ClsSubscribable>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    // Step 63 to 64 seeds the tiers "Legacy Songs" and "Free Songs".
    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsSubscribableSet : public ClsDataObjectSet<ClsSubscribable>
{
};

// The id of the tier "Legacy Songs" once the subscribables' step 63 to 64
// has run in this process, else 0; later steps of other tables write it into
// their new tier columns.
extern int64_t LegacySubscribableId;

// LegacySubscribableId, looked up by name when it is still 0 (an upgrade that
// started past version 63); false when there is no such tier.
[[nodiscard]] bool FindLegacySubscribable(int64_t& id);
