/*
 * Describes the Countries table to the generic data layer, marking the default currency id as
 * null-in-JSON, and creates the table only at schema step 0.
 */
#include "accounts/Country.h"

#include "data/TableStep.h"

std::span<const ClsColumn<ClsCountry>> ClsCountry::Columns()
{
    static const ClsColumn<ClsCountry> columns[] = {
        {"name", &ClsCountry::name},
        {"idDefaultCurrency", &ClsCountry::idDefaultCurrency, ColumnNullInJson},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsCountry::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"name", "name like %s", QueryContains},
    };
    return keys;
}

bool ClsCountry::UpgradeTable(int32_t from, int32_t)
{
    // Any step other than 0 has nothing to do and reports success.
    if (from != 0) return true;
    return ClsTableStep::Run(
        {"CREATE TABLE Countries (id INTEGER PRIMARY KEY,name TEXT NOT NULL,idDefaultCurrency "
         "INTEGER NOT NULL,FOREIGN KEY(idDefaultCurrency) REFERENCES Currencies(id))"});
}
