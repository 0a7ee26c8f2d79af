/*
 * Checks the upgrade steps that build the store tables: the exact table definitions after a full
 * upgrade, rows that must survive the later steps with their values moved or filled in, and the
 * remapping of subscribable ids. The AccountsUpgradeKeepsRows fixture runs each ClsKeptRows case
 * through CheckRowsSurvive. Each case names a test, gives the rows to insert, and gives a query
 * with the text it must answer. Upgrade(from, to) answers an empty string on success and the
 * failing step's message otherwise. LegacySubscribableId is state shared across steps, which a
 * test may reset to act like a fresh start of the program.
 */
#include "AccountsFixture.h"

#include "accounts/Orders.h"
#include "accounts/PriceBand.h"
#include "accounts/Subscribable.h"
#include "accounts/Transaction.h"

#include <string>
#include <vector>

namespace
{
using StoreUpgradeTest = AccountsTest;

// Every stored CREATE statement must match character for character, so the column order, types and
// foreign keys all count.
TEST_F(StoreUpgradeTest, FreshDatabaseEndsWithTheFinalStoreTables)
{
    UpgradeFully();
    const std::pair<const char*, const char*> tables[] = {
        {"PriceBands", "CREATE TABLE PriceBands (id INTEGER PRIMARY KEY,name TEXT NOT NULL)"},
        {"PriceBandItems",
         "CREATE TABLE PriceBandItems (id INTEGER PRIMARY KEY,idPriceBand INTEGER NOT NULL,idCurrency "
         "INTEGER NOT "
         "NULL,idSubscribable INTEGER NOT NULL,dbAmount REAL NOT NULL,FOREIGN KEY(idPriceBand) REFERENCES "
         "PriceBands(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id),FOREIGN KEY(idSubscribable) "
         "REFERENCES "
         "Subscribables(id))"},
        {"Products",
         "CREATE TABLE Products (id INTEGER PRIMARY KEY,name TEXT NOT NULL,appleCode TEXT NOT "
         "NULL,stripeCode TEXT NOT NULL,idPriceBand INTEGER NOT NULL,FOREIGN KEY(idPriceBand) REFERENCES "
         "PriceBands(id))"},
        {"ProductItems",
         "CREATE TABLE ProductItems (id INTEGER PRIMARY KEY,idProduct INTEGER NOT NULL,idSong "
         "INTEGER NOT NULL,FOREIGN KEY(idProduct) REFERENCES Products(id),FOREIGN KEY(idSong) "
         "REFERENCES Songs(id))"},
        {"OrderItems",
         "CREATE TABLE OrderItems (id INTEGER PRIMARY KEY,idOrder INTEGER NOT NULL,idUser INTEGER NOT "
         "NULL,idProduct "
         "INTEGER NULL,idSubscribable INTEGER NULL,idPlan INTEGER NULL,externalID TEXT NOT NULL,idCurrency "
         "INTEGER "
         "NOT NULL,amount REAL NOT NULL,fxRate REAL NOT NULL,datetime REAL NOT NULL,FOREIGN KEY(idOrder) "
         "REFERENCES "
         "Orders(id),FOREIGN KEY(idUser) REFERENCES Users(id),FOREIGN KEY(idProduct) REFERENCES "
         "Products(id),FOREIGN KEY(idSubscribable) REFERENCES Subscribables(id),FOREIGN KEY(idPlan) "
         "REFERENCES "
         "Plans(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id))"},
        {"Transactions", "CREATE TABLE Transactions (id INTEGER PRIMARY KEY,idUser INTEGER NOT "
                         "NULL,externalSource INTEGER NOT "
                         "NULL,externalID STRING NOT NULL,idOrder INTEGER NULL,idGrossCurrency INTEGER NOT "
                         "NULL,grossAmount REAL NOT "
                         "NULL,idNetCurrency INTEGER NOT NULL,netAmount REAL NOT NULL,datetime REAL NOT "
                         "NULL,FOREIGN KEY(idUser) "
                         "REFERENCES Users(id),FOREIGN KEY(idGrossCurrency) REFERENCES "
                         "Currencies(id),FOREIGN KEY(idNetCurrency) "
                         "REFERENCES Currencies(id))"},
        {"TransactionItems",
         "CREATE TABLE TransactionItems (id INTEGER PRIMARY KEY,idTransaction INTEGER NOT NULL,idUser "
         "INTEGER NOT "
         "NULL,idProduct INTEGER NULL,idSubscribable INTEGER NULL,idPlan INTEGER NULL,externalID TEXT NOT "
         "NULL,idCurrency INTEGER NOT NULL,amount REAL NOT NULL,fxRate REAL NOT NULL,datetime REAL NOT "
         "NULL,FOREIGN "
         "KEY(idTransaction) REFERENCES Transactions(id),FOREIGN KEY(idUser) REFERENCES Users(id),FOREIGN "
         "KEY(idProduct) REFERENCES Products(id),FOREIGN KEY(idSubscribable) REFERENCES "
         "Subscribables(id),FOREIGN "
         "KEY(idPlan) REFERENCES Plans(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id))"},
    };
    for (const auto& [table, sql] : tables)
        EXPECT_EQ(Schema(table), sql) << table;
    // Only one column of Orders is checked here, not its whole definition.
    EXPECT_NE(Schema("Orders").find("stripeCheckoutSessionID STRING NOT NULL"), std::string::npos);
    // No table whose SQL mentions Temp may remain after the steps.
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%Temp%'"), 0);
}

using StoreUpgradeKeepsRows = AccountsUpgradeKeepsRows;

TEST_P(StoreUpgradeKeepsRows, RowsSurviveTheLaterSteps)
{
    // The whole check is done by the fixture for the case in hand.
    CheckRowsSurvive();
}

// Traced through the expected texts: band items inserted without idSubscribable take 1. Product
// code moves to appleCode, with an empty stripeCode. A transaction's datetime 0 becomes 2017-10-01
// 00:00:00 as text, its currency becomes idGrossCurrency and idOrder stays null. Item 11 takes
// currency 2 and amount 1.49 from its product's band, fxRate 1.0 and its transaction's datetime,
// while item 12, whose product 6 does not exist, is gone. Items of a plan get a null
// idSubscribable, and items of a product get 1.
INSTANTIATE_TEST_SUITE_P(
    Steps, StoreUpgradeKeepsRows,
    ::testing::Values(
        ClsKeptRows{
            "BandKeepsItsNameAndItemsTakeTheLegacyTier",
            1,
            {"INSERT INTO PriceBands (id, name) VALUES (4, 'Standard')",
             "INSERT INTO PriceBandItems (id, idPriceBand, idCurrency, dbAmount) VALUES (9, 4, 1, 0.99)"},
            "SELECT name || '/' || idSubscribable || '/' || dbAmount FROM PriceBands JOIN PriceBandItems ON "
            "idPriceBand = PriceBands.id",
            "Standard/1/0.99"},
        ClsKeptRows{"ProductCodeBecomesAppleCode",
                 1,
                 {"INSERT INTO Products (id, name, code, idPriceBand) VALUES (5, 'Hymns', 'com.hymns', 4)"},
                 "SELECT appleCode || '/' || stripeCode || '/' || idPriceBand FROM Products",
                 "com.hymns//4"},
        ClsKeptRows{
            "UndatedPurchaseIsDatedAndTheDateBecomesText",
            18,
            {"INSERT INTO Transactions (id, idUser, sourceToken, idCurrency, amount, datetime) VALUES (3, 7, "
             "'tok', 2, 9.99, 0)"},
            "SELECT datetime || '/' || externalSource || '/' || idGrossCurrency || '/' || grossAmount || '/' "
            "|| ifnull(idOrder, 'null') FROM Transactions",
            "2017-10-01 00:00:00/1/2/9.99/null"},
        ClsKeptRows{"ItemTakesItsAmountFromThePriceBand",
                 43,
                 {"INSERT INTO PriceBandItems (id, idPriceBand, idCurrency, dbAmount) VALUES (9, 4, 2, 1.49)",
                  "INSERT INTO Products (id, name, code, idPriceBand) VALUES (5, 'Hymns', '', 4)",
                  "INSERT INTO Transactions (id, idUser, externalSource, externalID, idGrossCurrency, "
                  "grossAmount, "
                  "idNetCurrency, netAmount, datetime) VALUES (3, 7, 1, '', 2, 1.49, 1, 0.0, '2020-05-06 "
                  "07:08:09')",
                  "INSERT INTO TransactionItems (id, idTransaction, idUser, idProduct, externalID) VALUES "
                  "(11, 3, 7, "
                  "5, 'x'), (12, 3, 7, 6, 'no product')"},
                 "SELECT group_concat(id || ':' || idCurrency || '/' || amount || '/' || fxRate || '/' || "
                 "datetime "
                 "|| '/' || idSubscribable) FROM TransactionItems",
                 "11:2/1.49/1.0/2020-05-06 07:08:09/1"},
        ClsKeptRows{"PlanItemNamesNoTierAndOldTiersMove",
                 47,
                 {"INSERT INTO TransactionItems (id, idTransaction, idUser, idProduct, idPlan, externalID, "
                  "idCurrency, amount, fxRate, datetime) VALUES (11, 3, 7, NULL, 2, '', 1, 1.0, 1.0, ''), "
                  "(12, 3, 7, "
                  "5, NULL, '', 1, 1.0, 1.0, '')"},
                 "SELECT group_concat(id || ':' || ifnull(idSubscribable, 'null')) FROM TransactionItems",
                 "11:null,12:1"},
        ClsKeptRows{"OrderItemOfAProductNamesTheLegacyTier",
                 57,
                 {"INSERT INTO OrderItems (id, idOrder, idUser, idProduct, idPlan, externalID, idCurrency, "
                  "amount, "
                  "fxRate, datetime) VALUES (1, 1, 7, 5, NULL, '', 1, 1.0, 1.0, ''), (2, 1, 7, NULL, 3, '', "
                  "1, 1.0, "
                  "1.0, '')"},
                 "SELECT group_concat(id || ':' || ifnull(idSubscribable, 'null')) FROM OrderItems",
                 "1:1,2:null"}),
    [](const ::testing::TestParamInfo<ClsKeptRows>& info) { return info.param.name; });

// Between versions 66 and 69, subscribable ids 12 and 14 become 5, while 13 and null are left
// alone.
TEST_F(StoreUpgradeTest, TiersTwelveAndFourteenBecomeFive)
{
    ASSERT_EQ(Upgrade(0, 66), "");
    // Foreign keys are off so the items need no transaction 1 or subscribable rows behind them.
    Exec("PRAGMA foreign_keys = OFF");
    Exec("INSERT INTO TransactionItems (id, idTransaction, idUser, idSubscribable, externalID, idCurrency, "
         "amount, "
         "fxRate, datetime) VALUES (1, 1, 7, 12, '', 1, 0, 0, ''), (2, 1, 7, 14, '', 1, 0, 0, ''), (3, 1, 7, "
         "13, '', "
         "1, 0, 0, ''), (4, 1, 7, NULL, '', 1, 0, 0, '')");
    // The remapping happens within these steps; the expected text shows each item's id and its
    // idSubscribable.
    ASSERT_EQ(Upgrade(66, 69), "");
    EXPECT_EQ(Text("SELECT group_concat(id || ':' || ifnull(idSubscribable, 'null')) FROM TransactionItems"),
              "1:5,2:5,3:13,4:null");
}

// The step at 64 must find the Legacy Songs tier by its name when no earlier step in this run has
// set LegacySubscribableId.
TEST_F(StoreUpgradeTest, AnUpgradeStartedPastTheSeedingFindsTheLegacyTierByName)
{
    ASSERT_EQ(Upgrade(0, 64), "");
    // Moving the tier to id 40 proves the lookup uses the name, not the id that seeding gave it.
    Exec("UPDATE Subscribables SET id = 40 WHERE name = 'Legacy Songs'");
    Exec("INSERT INTO PriceBands (id, name) VALUES (4, 'Standard')");
    LegacySubscribableId = 0; // the program started again
    ASSERT_EQ(Upgrade(64, 69), "");
    // The step must have stored the id that it found by name.
    EXPECT_EQ(LegacySubscribableId, 40);
}

// Without a tier named Legacy Songs, the band step has nothing to give the band items.
TEST_F(StoreUpgradeTest, WithoutALegacyTierTheBandStepFails)
{
    ASSERT_EQ(Upgrade(0, 64), "");
    Exec("DELETE FROM Subscribables WHERE name = 'Legacy Songs'");
    LegacySubscribableId = 0;
    // The answer is the failing step's message, not an empty string.
    EXPECT_EQ(Upgrade(64, 65), "price bands at 64");
}
} // namespace
