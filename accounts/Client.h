#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/QueryFilter.h"

#include <cstdint>
#include <span>

// This installation's registration with the server. The id is the server's,
// or, for a row made here, the next row id of the table: it is the high half
// of every id this installation gives out.
class ClsClient : public ClsDataObject<ClsClient>
{
public:
    int64_t id = 0;
    ClsString name;
    int32_t buildVersion = 0;
    int32_t databaseVersion = 0;

    static constexpr const char* Table = "Clients";
    static constexpr bool IdFromRowId = true;
    static constexpr bool QuerySkipsUnknown = true; // "all" is the set's option
    static std::span<const ClsColumn<ClsClient>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    [[nodiscard]] bool Insert() override;
    [[nodiscard]] bool Update() override;
    [[nodiscard]] bool Remove() override;

    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
};

class ClsClientSet : public ClsDataObjectSet<ClsClient>
{
public:
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
    // all=true sets the option all.
    [[nodiscard]] bool QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString& where) override;

    // Asked for every installation of the account; it does not change what
    // is loaded from the local table.
    bool all = false;
};
