#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"

#include <cstdint>
#include <span>

// A country with its default currency; the rows come from the server.
class ClsCountry : public ClsDataObject<ClsCountry>
{
public:
    int64_t id = 0;
    ClsString name;
    int64_t idDefaultCurrency = 0; // NOT NULL: 0 is stored as 0

    static constexpr const char* Table = "Countries";
    static std::span<const ClsColumn<ClsCountry>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsCountrySet : public ClsDataObjectSet<ClsCountry>
{
};
