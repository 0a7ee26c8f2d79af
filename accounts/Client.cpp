/*
 * Maps client fields and query keys onto the Clients table and builds that table over schema steps
 * 20 and 36. Failed writes are reported with a client-specific message. The set records an "all"
 * request parameter but loads with the filter it is given.
 */
#include "accounts/Client.h"

#include "data/TableStep.h"

std::span<const ClsColumn<ClsClient>> ClsClient::Columns()
{
    static const ClsColumn<ClsClient> columns[] = {
        {"name", &ClsClient::name},
        {"buildVersion", &ClsClient::buildVersion},
        {"databaseVersion", &ClsClient::databaseVersion},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsClient::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"name", "name like %s", QueryContains},
    };
    return keys;
}

bool ClsClient::Insert()
{
    // Fail runs only when InsertRow returns false, and its result becomes the method's result.
    return InsertRow() || Fail("Failed to insert client");
}

bool ClsClient::Update()
{
    return UpdateRow() || Fail("Failed to update client");
}

bool ClsClient::Remove()
{
    return ClsDataObject::Remove() || Fail("Failed to delete client");
}

bool ClsClient::UpgradeTable(int32_t from, int32_t)
{
    // Each case is one schema step, and any other step succeeds with no change. Step 36 gives both
    // version columns a default of 0, so existing rows satisfy NOT NULL.
    switch (from)
    {
    case 20:
        return ClsTableStep::Run({"CREATE TABLE Clients (id INTEGER PRIMARY KEY,name TEXT NOT NULL)"});
    case 36:
        return ClsTableStep::Run({"ALTER TABLE Clients ADD buildVersion INTEGER NOT NULL default 0",
                                  "ALTER TABLE Clients ADD databaseVersion INTEGER NOT NULL default 0"});
    }
    return true;
}

bool ClsClientSet::LoadWhere(const ClsString& where)
{
    if (ClsDataObjectSet::LoadWhere(where)) return true;
    error = ClsString::FromText("Failed to load clients");
    return false;
}

bool ClsClientSet::QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString&)
{
    // Nothing resets the flag, so one all=true pair among the parameters is enough.
    for (const auto* node = parameters.head; node; node = node->next)
        if (node->value.name.EqualsText("all") && node->value.value.EqualsText("true")) all = true;
    return true;
}
