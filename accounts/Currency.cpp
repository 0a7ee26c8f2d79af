/*
 * Declares the Currencies columns and search keys, plus the schema steps that build currencies and
 * currency groups. The table is created at step 0, gains its code at step 23, and both group
 * tables appear at step 39.
 */
#include "accounts/Currency.h"

#include "data/TableStep.h"

std::span<const ClsColumn<ClsCurrency>> ClsCurrency::Columns()
{
    static const ClsColumn<ClsCurrency> columns[] = {
        {"name", &ClsCurrency::name},
        {"format", &ClsCurrency::format},
        {"code", &ClsCurrency::code},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsCurrency::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"name", "name like %s", QueryContains},
        {"code", "code like %s", QueryContains},
    };
    return keys;
}

bool ClsCurrency::UpgradeTable(int32_t from, int32_t)
{
    switch (from)
    {
    case 0:
        return ClsTableStep::Run(
            {"CREATE TABLE Currencies (id INTEGER PRIMARY KEY,name TEXT NOT NULL,format TEXT NOT NULL)"});
    case 23:
        // Existing rows get an empty code, so the NOT NULL column can be added.
        return ClsTableStep::Run({"ALTER TABLE Currencies ADD code TEXT NOT NULL default ''"});
    }
    return true;
}

bool ClsCurrency::UpgradeGroupsTable(int32_t from, int32_t)
{
    if (from != 39) return true;
    // The single group is the first row of a new table, so it gets id 1. The items step selects
    // that literal 1, so it must run after this one.
    return ClsTableStep::Run({"CREATE TABLE CurrencyGroups (id INTEGER PRIMARY KEY,name TEXT NOT NULL)",
                              "INSERT INTO CurrencyGroups(name) VALUES('')"});
}

bool ClsCurrency::UpgradeGroupItemsTable(int32_t from, int32_t)
{
    if (from != 39) return true;
    // Every currency known at this step joins the one group.
    return ClsTableStep::Run(
        {"CREATE TABLE CurrencyGroupItems (id INTEGER PRIMARY KEY,idCurrencyGroup INTEGER NOT "
         "NULL,idCurrency "
         "INTEGER NOT NULL,FOREIGN KEY(idCurrencyGroup) REFERENCES CurrencyGroups(id),FOREIGN "
         "KEY(idCurrency) "
         "REFERENCES Currencies(id))",
         "INSERT INTO CurrencyGroupItems (idCurrencyGroup, idCurrency) SELECT 1, id FROM Currencies;"});
}
