/*
 * Maps price bands and their per-currency amounts to two tables, with each band's items loaded
 * through the parent layer. The schema steps move the tier reference around. At step 64 each band
 * gains idSubscribable, set to the legacy tier. At step 65 the items gain that column, filled the
 * same way, and the bands lose it again.
 */
#include "accounts/PriceBand.h"

#include "accounts/Subscribable.h"
#include "data/TableStep.h"

std::span<const ClsColumn<ClsPriceBandItem>> ClsPriceBandItem::Columns()
{
    static const ClsColumn<ClsPriceBandItem> columns[] = {
        {"idPriceBand", &ClsPriceBandItem::idPriceBand, ColumnNullInJson},
        {"idCurrency", &ClsPriceBandItem::idCurrency, ColumnNullInJson},
        {"idSubscribable", &ClsPriceBandItem::idSubscribable, ColumnNullInJson},
        {"dbAmount", "amount", &ClsPriceBandItem::amount},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsPriceBandItem::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"idPriceBand", "idPriceBand = %s", QueryLiteral},
        {"idCurrency", "idCurrency = %s", QueryLiteral},
        {"idSubscribable", "idSubscribable = %s", QueryLiteral},
    };
    return keys;
}

bool ClsPriceBandItem::UpgradeTable(int32_t from, int32_t)
{
    switch (from)
    {
    case 0:
        return ClsTableStep::Run({"CREATE TABLE PriceBandItems (id INTEGER PRIMARY KEY,idPriceBand INTEGER "
                                  "NOT NULL,idCurrency INTEGER NOT "
                                  "NULL,dbAmount REAL NOT NULL,FOREIGN KEY(idPriceBand) REFERENCES "
                                  "PriceBands(id),FOREIGN KEY(idCurrency) "
                                  "REFERENCES Currencies(id))"});
    case 65:
    {
        // Every amount known so far is one of the legacy tier.
        int64_t legacy = 0;
        // The lookup happens before the rebuild, so a failed lookup returns false and the table is
        // left as it was.
        if (!FindLegacySubscribable(legacy)) return false;
        ClsString copy;
        // For example, a legacy id of 3 gives "SELECT id, idPriceBand, idCurrency, 3, dbAmount".
        // Every copied item keeps its id and gets that tier, which satisfies the new NOT NULL
        // column.
        copy.Format(
            "INSERT INTO PriceBandItems (id, idPriceBand, idCurrency, idSubscribable, dbAmount) SELECT id, "
            "idPriceBand, idCurrency, %lld, dbAmount FROM TempPriceBandItems",
            static_cast<long long>(legacy));
        return ClsTableStep::Rebuild(
            "PriceBandItems", "TempPriceBandItems",
            "CREATE TABLE PriceBandItems (id INTEGER PRIMARY KEY,idPriceBand INTEGER NOT NULL,idCurrency "
            "INTEGER NOT "
            "NULL,idSubscribable INTEGER NOT NULL,dbAmount REAL NOT NULL,FOREIGN KEY(idPriceBand) REFERENCES "
            "PriceBands(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id),FOREIGN KEY(idSubscribable) "
            "REFERENCES Subscribables(id))",
            {copy.CStr()});
    }
    }
    return true;
}

std::span<const ClsColumn<ClsPriceBand>> ClsPriceBand::Columns()
{
    static const ClsColumn<ClsPriceBand> columns[] = {
        {"name", &ClsPriceBand::name},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsPriceBand::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"name", "name like %s", QueryContains},
    };
    return keys;
}

bool ClsPriceBand::UpgradeTable(int32_t from, int32_t)
{
    switch (from)
    {
    case 0:
        return ClsTableStep::Run({"CREATE TABLE PriceBands (id INTEGER PRIMARY KEY,name TEXT NOT NULL)"});
    // Step 64 attaches every existing band to the legacy tier through a NOT NULL idSubscribable,
    // found the same way as for the items.
    case 64:
    {
        int64_t legacy = 0;
        if (!FindLegacySubscribable(legacy)) return false;
        ClsString copy;
        copy.Format(
            "INSERT INTO PriceBands (id, idSubscribable, name) SELECT id, %lld, name FROM TempPriceBands",
            static_cast<long long>(legacy));
        // Rebuild copies the old rows from TempPriceBands, the name given as the second argument.
        return ClsTableStep::Rebuild(
            "PriceBands", "TempPriceBands",
            "CREATE TABLE PriceBands (id INTEGER PRIMARY KEY,idSubscribable INTEGER NOT "
            "NULL,name TEXT NOT NULL,FOREIGN KEY(idSubscribable) REFERENCES "
            "Subscribables(id))",
            {copy.CStr()});
    }
    // Only id and name are copied here, so each band's tier value is dropped. The items' own step
    // 65 sets their tier from the legacy lookup rather than from this value.
    case 65:
        // The tier moved from the band to its items.
        return ClsTableStep::Rebuild(
            "PriceBands", "TempPriceBands",
            "CREATE TABLE PriceBands (id INTEGER PRIMARY KEY,name TEXT NOT NULL)",
            {"INSERT INTO PriceBands (id, name) SELECT id, name FROM TempPriceBands"});
    }
    // Other steps succeed with no change.
    return true;
}
