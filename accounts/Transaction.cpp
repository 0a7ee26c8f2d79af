/*
 * Maps purchases and the items they bought onto the Transactions and TransactionItems tables. A
 * transaction's items are written, updated and removed together with it inside InTransaction. On
 * insert, each item takes the transaction's id and, when undated, its time. JSON read into either
 * type takes the current session's user, and JSON written out names that user, whatever the rows
 * hold. The upgrade steps build each table version by version. The item step from 64 needs the
 * legacy tier id, which the subscribables' step from 63 stores or FindLegacySubscribable finds by
 * name.
 */
#include "accounts/Transaction.h"

#include "accounts/Subscribable.h"
#include "data/TableStep.h"

namespace
{
const ClsString& UserKey()
{
    // Built once and shared by both ToJson methods.
    static const ClsString key = ClsString::FromText("idUser");
    return key;
}
} // namespace

std::span<const ClsColumn<ClsTransactionItem>> ClsTransactionItem::Columns()
{
    // The three ColumnReference columns are the ones the table lets be NULL after the steps from
    // 46 and 64.
    static const ClsColumn<ClsTransactionItem> columns[] = {
        {"idTransaction", &ClsTransactionItem::idTransaction, ColumnNullInJson},
        {"idUser", &ClsTransactionItem::idUser, ColumnNullInJson},
        {"idProduct", &ClsTransactionItem::idProduct, ColumnReference},
        {"idSubscribable", &ClsTransactionItem::idSubscribable, ColumnReference},
        {"idPlan", &ClsTransactionItem::idPlan, ColumnReference},
        {"externalID", &ClsTransactionItem::externalID},
        {"idCurrency", &ClsTransactionItem::idCurrency, ColumnNullInJson},
        {"amount", &ClsTransactionItem::amount},
        {"fxRate", &ClsTransactionItem::fxRate},
        {"datetime", &ClsTransactionItem::datetime},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsTransactionItem::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"idTransaction", "idTransaction = %s", QueryLiteral},
    };
    return keys;
}

bool ClsTransactionItem::FromJson(const ClsJson& json)
{
    // Any idUser the JSON held is replaced by the current session's user once the base has read
    // the columns.
    if (!ClsDataObject::FromJson(json)) return false;
    idUser = GetCurrentSession().idUser;
    return true;
}

bool ClsTransactionItem::ToJson(ClsJson& json) const
{
    if (!ClsDataObject::ToJson(json)) return false;
    // Added after the base members, so the written object names the current session's user rather
    // than the item's stored idUser.
    json.SetMember(UserKey(), ClsJson::FromId(GetCurrentSession().idUser));
    return true;
}

bool ClsTransactionItem::UpgradeTable(int32_t from, int32_t)
{
    // Each case is the step out of the version named. A version with no case leaves the table as
    // it is and answers true.
    switch (from)
    {
    case 18:
        return ClsTableStep::Run(
            {"CREATE TABLE TransactionItems (id INTEGER PRIMARY KEY,idTransaction INTEGER NOT NULL,idUser "
             "INTEGER NOT "
             "NULL,idProduct INTEGER NOT NULL,FOREIGN KEY(idTransaction) REFERENCES Transactions(id),FOREIGN "
             "KEY(idUser) REFERENCES Users(id),FOREIGN KEY(idProduct) REFERENCES Products(id))"});
    // Adds externalID, with '' for every existing item.
    case 33:
        return ClsTableStep::Rebuild(
            "TransactionItems", "TempTransactionItems",
            "CREATE TABLE TransactionItems (id INTEGER PRIMARY KEY,idTransaction INTEGER NOT NULL,idUser "
            "INTEGER NOT "
            "NULL,idProduct INTEGER NOT NULL,externalID TEXT NOT NULL,FOREIGN KEY(idTransaction) REFERENCES "
            "Transactions(id),FOREIGN KEY(idUser) REFERENCES Users(id),FOREIGN KEY(idProduct) REFERENCES "
            "Products(id))",
            {"INSERT INTO TransactionItems (id, idTransaction, idUser, idProduct, externalID) SELECT id, "
             "idTransaction, idUser, idProduct, '' FROM TempTransactionItems"});
    // Each item takes its currency and datetime from its transaction, and its fxRate becomes 1.0.
    // The amount is the price band's dbAmount only when the transaction's externalSource is 1,
    // else 0.0. Example: an item of a transaction with source 2 keeps its row with amount 0.0,
    // while an item whose product's band has no row in the gross currency is dropped by the inner
    // join.
    case 43:
        // An item takes its amount from its product's price band in the
        // transaction's currency; one without them is not carried over.
        return ClsTableStep::Rebuild(
            "TransactionItems", "TempTransactionItems",
            "CREATE TABLE TransactionItems (id INTEGER PRIMARY KEY,idTransaction INTEGER NOT NULL,idUser "
            "INTEGER NOT "
            "NULL,idProduct INTEGER NOT NULL,externalID TEXT NOT NULL,idCurrency INTEGER NOT NULL,amount "
            "REAL NOT "
            "NULL,fxRate REAL NOT NULL,datetime REAL NOT NULL,FOREIGN KEY(idTransaction) REFERENCES "
            "Transactions(id),FOREIGN KEY(idUser) REFERENCES Users(id),FOREIGN KEY(idProduct) REFERENCES "
            "Products(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id))",
            {"INSERT INTO TransactionItems (id, idTransaction, idUser, idProduct, externalID, idCurrency, "
             "amount, "
             "fxRate, datetime) SELECT TempTransactionItems.id, TempTransactionItems.idTransaction, "
             "TempTransactionItems.idUser, TempTransactionItems.idProduct, TempTransactionItems.externalID, "
             "Transactions.idGrossCurrency, CASE WHEN Transactions.externalSource = 1 THEN "
             "PriceBandItems.dbAmount "
             "ELSE 0.0 END, 1.0, Transactions.datetime FROM TempTransactionItems JOIN Transactions ON "
             "Transactions.id = TempTransactionItems.idTransaction JOIN Products ON Products.id = "
             "TempTransactionItems.idProduct JOIN PriceBandItems ON PriceBandItems.idPriceBand = "
             "Products.idPriceBand "
             "AND PriceBandItems.idCurrency = Transactions.idGrossCurrency"});
    // idProduct becomes NULL-able and idPlan is added as NULL, so a plan item can exist without a
    // product.
    case 46:
        return ClsTableStep::Rebuild(
            "TransactionItems", "TempTransactionItems",
            "CREATE TABLE TransactionItems (id INTEGER PRIMARY KEY,idTransaction INTEGER NOT NULL,idUser "
            "INTEGER NOT "
            "NULL,idProduct INTEGER NULL,idPlan INTEGER NULL,externalID TEXT NOT NULL,idCurrency INTEGER NOT "
            "NULL,amount REAL NOT NULL,fxRate REAL NOT NULL,datetime REAL NOT NULL,FOREIGN "
            "KEY(idTransaction) "
            "REFERENCES Transactions(id),FOREIGN KEY(idUser) REFERENCES Users(id),FOREIGN KEY(idProduct) "
            "REFERENCES "
            "Products(id),FOREIGN KEY(idPlan) REFERENCES Plans(id),FOREIGN KEY(idCurrency) REFERENCES "
            "Currencies(id))",
            {"INSERT INTO TransactionItems (id, idTransaction, idUser, idProduct, idPlan, externalID, "
             "idCurrency, "
             "amount, fxRate, datetime)SELECT id, idTransaction, idUser, idProduct, NULL, externalID, "
             "idCurrency, "
             "amount, fxRate, datetime FROM TempTransactionItems"});
    case 64:
    {
        // Items of a product were for the legacy tier; plan items name none.
        int64_t legacy = 0;
        // Without the tier id the step answers false before any rebuild, leaving the table as it
        // was.
        if (!FindLegacySubscribable(legacy)) return false;
        // The tier id is written into the SQL text as a number, so every product item gets the
        // same tier. This statement runs after the one for items without a product. The two copy
        // disjoint rows and keep their ids.
        ClsString withProduct;
        withProduct.Format(
            "INSERT INTO TransactionItems (id, idTransaction, idUser, idProduct, idSubscribable, "
            "idPlan, externalID, idCurrency, amount, fxRate, datetime) SELECT id, idTransaction, "
            "idUser, idProduct, %lld, idPlan, externalID, idCurrency, amount, fxRate, datetime FROM "
            "TempTransactionItems WHERE idProduct IS NOT NULL",
            static_cast<long long>(legacy));
        return ClsTableStep::Rebuild(
            "TransactionItems", "TempTransactionItems",
            "CREATE TABLE TransactionItems (id INTEGER PRIMARY KEY,idTransaction INTEGER NOT NULL,idUser "
            "INTEGER NOT "
            "NULL,idProduct INTEGER NULL,idSubscribable INTEGER NULL,idPlan INTEGER NULL,externalID TEXT NOT "
            "NULL,idCurrency INTEGER NOT NULL,amount REAL NOT NULL,fxRate REAL NOT NULL,datetime REAL NOT "
            "NULL,FOREIGN KEY(idTransaction) REFERENCES Transactions(id),FOREIGN KEY(idUser) REFERENCES "
            "Users(id),FOREIGN KEY(idProduct) REFERENCES Products(id),FOREIGN KEY(idSubscribable) REFERENCES "
            "Subscribables(id),FOREIGN KEY(idPlan) REFERENCES Plans(id),FOREIGN KEY(idCurrency) REFERENCES "
            "Currencies(id))",
            {"INSERT INTO TransactionItems (id, idTransaction, idUser, idProduct, idSubscribable, idPlan, "
             "externalID, idCurrency, amount, fxRate, datetime) SELECT id, idTransaction, idUser, idProduct, "
             "NULL, "
             "idPlan, externalID, idCurrency, amount, fxRate, datetime FROM TempTransactionItems WHERE "
             "idProduct IS "
             "NULL",
             withProduct.CStr()});
    }
    case 66:
        // Only idSubscribable changes; items naming any other tier, or none, stay as they are.
        return ClsTableStep::Run({"UPDATE TransactionItems SET idSubscribable = 5 WHERE idSubscribable = 12 "
                                  "OR idSubscribable = 14"});
    }
    return true;
}

std::span<const ClsColumn<ClsTransaction>> ClsTransaction::Columns()
{
    static const ClsColumn<ClsTransaction> columns[] = {
        {"idUser", &ClsTransaction::idUser, ColumnNullInJson},
        {"externalSource", &ClsTransaction::externalSource},
        {"externalID", &ClsTransaction::externalID},
        {"idOrder", &ClsTransaction::idOrder, ColumnReference},
        {"idGrossCurrency", &ClsTransaction::idGrossCurrency, ColumnNullInJson},
        {"grossAmount", &ClsTransaction::grossAmount},
        {"idNetCurrency", &ClsTransaction::idNetCurrency, ColumnNullInJson},
        {"netAmount", &ClsTransaction::netAmount},
        {"datetime", &ClsTransaction::datetime},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsTransaction::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
    };
    return keys;
}

bool ClsTransaction::Insert()
{
    // Restored when any step fails, so a failed insert leaves the object with the id it came in
    // with.
    const int64_t oldId = id;
    const bool ok = InTransaction(
        [this]
        {
            if (!AllocateId()) return Fail("Failed to generate transaction id");
            // The server's purchase time is kept; a purchase without one is dated now.
            if (datetime.IsNull()) datetime = ClsDateTime::NowUtc();
            if (!WriteRow()) return Fail("Failed to insert transaction");
            // Items are inserted in list order after the row, since each needs the new id as its
            // idTransaction.
            for (const auto* node = items.head; node; node = node->next)
            {
                ClsTransactionItem& item = *node->value;
                item.idTransaction = id;
                // An undated item takes the purchase's time, which is set by this point.
                if (item.datetime.IsNull()) item.datetime = datetime;
                if (!item.Insert()) return Fail("Failed to insert transaction item");
            }
            return true;
        });
    if (!ok) id = oldId;
    return ok;
}

bool ClsTransaction::Update()
{
    // An unsaved transaction answers false without recording a message.
    if (id == 0) return false;
    return InTransaction(
        [this]
        {
            if (!UpdateRow()) return Fail("Failed to update transaction");
            // Items are updated by their own ids; this loop inserts none.
            for (const auto* node = items.head; node; node = node->next)
                if (!node->value->Update()) return Fail("Failed to update transaction item");
            return true;
        });
}

bool ClsTransaction::Remove()
{
    return InTransaction(
        [this]
        {
            // Items go first because their idTransaction references the row; deleting the row
            // first would leave items that point at a missing transaction.
            for (const auto* node = items.head; node; node = node->next)
                if (!node->value->Remove()) return Fail("Failed to delete transaction item");
            return ClsDataObject::Remove() || Fail("Failed to delete transaction");
        });
}

bool ClsTransaction::FromJson(const ClsJson& json)
{
    if (!ClsDataObjectParent::FromJson(json)) return false;
    // As for items, the idUser read from JSON is replaced by the current session's user.
    idUser = GetCurrentSession().idUser;
    return true;
}

bool ClsTransaction::ToJson(ClsJson& json) const
{
    if (!ClsDataObjectParent::ToJson(json)) return false;
    json.SetMember(UserKey(), ClsJson::FromId(GetCurrentSession().idUser));
    return true;
}

bool ClsTransaction::UpgradeTable(int32_t from, int32_t)
{
    // The schema from version 31 until the step from 56. Step 30 creates it, and step 31 rebuilds
    // into it again to swap the date column.
    static const char* const createAt31 =
        "CREATE TABLE Transactions (id INTEGER PRIMARY KEY,idUser INTEGER NOT NULL,externalSource INTEGER "
        "NOT "
        "NULL,externalID STRING NOT NULL,idGrossCurrency INTEGER NOT NULL,grossAmount REAL NOT "
        "NULL,idNetCurrency "
        "INTEGER NOT NULL,netAmount REAL NOT NULL,datetime REAL NOT NULL,FOREIGN KEY(idUser) REFERENCES "
        "Users(id),FOREIGN KEY(idGrossCurrency) REFERENCES Currencies(id),FOREIGN KEY(idNetCurrency) "
        "REFERENCES "
        "Currencies(id))";
    switch (from)
    {
    case 17:
        return ClsTableStep::Run({"CREATE TABLE Transactions (id INTEGER PRIMARY KEY,idUser INTEGER NOT "
                                  "NULL,sourceToken STRING NOT "
                                  "NULL,idCurrency INTEGER NOT NULL,amount REAL NOT NULL,datetime REAL NOT "
                                  "NULL,FOREIGN KEY(idUser) "
                                  "REFERENCES Users(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id))"});
    case 26:
        // Undated purchases are dated 2017-10-01 (day 43009).
        return ClsTableStep::Run({"UPDATE Transactions SET datetime = 43009 WHERE datetime = 0"});
    case 30:
        // Old rows get externalSource 1 and an empty externalID. Their old currency and amount
        // become the gross ones, with net currency 1 and net amount 0.0.
        return ClsTableStep::Rebuild("Transactions", "TempTransactions", createAt31,
                                     {"INSERT INTO Transactions (id, idUser, externalSource, externalID, "
                                      "idGrossCurrency, grossAmount, "
                                      "idNetCurrency, netAmount, datetime) SELECT id, idUser, 1, '', "
                                      "idCurrency, amount, 1, 0.0, datetime "
                                      "FROM TempTransactions"});
    // AddDateTimeText fills datetime2 beside datetime. Only when that succeeds does the rebuild
    // copy datetime2 into the new datetime column, so the day numbers are not carried over.
    case 31:
        // The date changes from a number of days to date-time text.
        return ClsTableStep::AddDateTimeText("Transactions", "datetime", "datetime2") &&
               ClsTableStep::Rebuild(
                   "Transactions", "TempTransactions", createAt31,
                   {"INSERT INTO Transactions (id, idUser, externalSource, externalID, idGrossCurrency, "
                    "grossAmount, idNetCurrency, netAmount, datetime) SELECT id, idUser, externalSource, "
                    "externalID, idGrossCurrency, grossAmount, idNetCurrency, netAmount, datetime2 FROM "
                    "TempTransactions"});
    case 56:
        // Adds idOrder, NULL for every existing purchase.
        return ClsTableStep::Rebuild(
            "Transactions", "TempTransactions",
            "CREATE TABLE Transactions (id INTEGER PRIMARY KEY,idUser INTEGER NOT NULL,externalSource "
            "INTEGER NOT "
            "NULL,externalID STRING NOT NULL,idOrder INTEGER NULL,idGrossCurrency INTEGER NOT "
            "NULL,grossAmount REAL "
            "NOT NULL,idNetCurrency INTEGER NOT NULL,netAmount REAL NOT NULL,datetime REAL NOT NULL,FOREIGN "
            "KEY(idUser) REFERENCES Users(id),FOREIGN KEY(idGrossCurrency) REFERENCES Currencies(id),FOREIGN "
            "KEY(idNetCurrency) REFERENCES Currencies(id))",
            {"INSERT INTO Transactions (id, idUser, externalSource, externalID, idOrder, idGrossCurrency, "
             "grossAmount, idNetCurrency, netAmount, datetime) SELECT id, idUser, externalSource, "
             "externalID, NULL, "
             "idGrossCurrency, grossAmount, idNetCurrency, netAmount, datetime FROM TempTransactions"});
    }
    return true;
}

bool ClsTransactionSet::LoadWhere(const ClsString& where)
{
    // On failure the set's error is set to a fixed message.
    if (ClsTransaction::LoadWithItems(*this, where)) return true;
    error = ClsString::FromText("Failed to load transactions");
    return false;
}
