#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"

#include <cstdint>
#include <span>

// An account known to this installation, above all the current user.
class ClsUser : public ClsDataObject<ClsUser>
{
public:
    int64_t id = 0;
    ClsString email;
    ClsString password; // only a registration sends one; stored rows hold ""
    ClsString salt;
    ClsString name;
    int64_t idCountry = 0;
    int64_t idCurrency = 0;
    ClsString stripeID;
    int64_t idPaymentMethod = 0;
    int32_t maxClients = 0;

    static constexpr const char* Table = "Users";
    static std::span<const ClsColumn<ClsUser>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();
    // A query is always about the current user.
    static void QueryBase(ClsString& where);

    [[nodiscard]] bool Insert() override;
    [[nodiscard]] bool Update() override;

    // Fills user from the stored row of id; false, user unchanged, when none.
    [[nodiscard]] static bool LoadById(ClsUser& user, int64_t id);

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsUserSet : public ClsDataObjectSet<ClsUser>
{
};
