/*
 * Maps plan fields and query keys to the Plans table and creates that table at schema step 46. A
 * plan belongs to one tier and one currency and holds an amount per interval.
 */
#include "accounts/Plan.h"

#include "data/TableStep.h"

std::span<const ClsColumn<ClsPlan>> ClsPlan::Columns()
{
    static const ClsColumn<ClsPlan> columns[] = {
        {"idSubscribable", &ClsPlan::idSubscribable, ColumnNullInJson},
        {"idCurrency", &ClsPlan::idCurrency, ColumnNullInJson},
        {"interval", &ClsPlan::interval},
        {"dbAmount", "amount", &ClsPlan::amount},
        {"stripeCode", &ClsPlan::stripeCode},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsPlan::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"idSubscribable", "idSubscribable = %s", QueryLiteral},
        {"idCurrency", "idCurrency = %s", QueryLiteral},
        {"interval", "interval = %s", QueryLiteral},
        {"stripeCode", "stripeCode like %s", QueryContains},
    };
    return keys;
}

bool ClsPlan::UpgradeTable(int32_t from, int32_t)
{
    if (from != 46) return true;
    return ClsTableStep::Run(
        {"CREATE TABLE Plans (id INTEGER PRIMARY KEY,idSubscribable INTEGER NOT NULL,idCurrency INTEGER NOT "
         "NULL,interval TEXT NOT NULL,dbAmount REAL NOT NULL,stripeCode TEXT NOT NULL,FOREIGN "
         "KEY(idSubscribable) "
         "REFERENCES Subscribables(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id))"});
}
