/*
 * Checks the accounts schema upgrades against a real database file. A full upgrade from an empty
 * file must leave exact CREATE TABLE texts, the placeholder user, the seeded tiers and one
 * currency group. Parameterised cases write rows at an intermediate version and read them back
 * after the remaining steps. Further tests check that the tier mask step can run twice, that the
 * legacy tier is found by name, and that a step whose statement fails reports false.
 */
#include "AccountsFixture.h"

#include "accounts/Currency.h"
#include "accounts/Subscribable.h"
#include "accounts/User.h"

#include <string>
#include <vector>

namespace
{
using AccountsUpgradeTest = AccountsTest;

TEST_F(AccountsUpgradeTest, FreshDatabaseEndsWithTheFinalTables)
{
    UpgradeFully();
    // Stored texts are compared character for character, spacing included, so any change to a
    // step's SQL shows up here.
    const std::pair<const char*, const char*> tables[] = {
        {"Users",
         "CREATE TABLE Users (id INTEGER PRIMARY KEY,email TEXT NOT NULL,password TEXT NOT NULL,salt TEXT "
         "NOT NULL,name TEXT NOT NULL,idCountry INTEGER NULL,idCurrency INTEGER NULL,stripeID TEXT NOT "
         "NULL,idPaymentMethod INTEGER NULL,maxClients INTEGER NOT NULL,FOREIGN KEY(idCountry) REFERENCES "
         "Countries(id),FOREIGN KEY(idCurrency) REFERENCES Currencies(id))"},
        {"Sessions", "CREATE TABLE Sessions (id INTEGER PRIMARY KEY,value TEXT NOT NULL,idUser INTEGER NOT "
                     "NULL,idClient INTEGER NULL,timeout TEXT NOT NULL,FOREIGN KEY(idUser) REFERENCES "
                     "Users(id),FOREIGN KEY(idClient) REFERENCES Clients(id))"},
        {"Clients",
         "CREATE TABLE Clients (id INTEGER PRIMARY KEY,name TEXT NOT NULL, buildVersion INTEGER NOT NULL "
         "default 0, databaseVersion INTEGER NOT NULL default 0)"},
        {"Currencies",
         "CREATE TABLE Currencies (id INTEGER PRIMARY KEY,name TEXT NOT NULL,format TEXT NOT NULL, "
         "code TEXT NOT NULL default '')"},
        {"Countries",
         "CREATE TABLE Countries (id INTEGER PRIMARY KEY,name TEXT NOT NULL,idDefaultCurrency INTEGER "
         "NOT NULL,FOREIGN KEY(idDefaultCurrency) REFERENCES Currencies(id))"},
        {"CurrencyGroups", "CREATE TABLE CurrencyGroups (id INTEGER PRIMARY KEY,name TEXT NOT NULL)"},
        {"Subscribables",
         "CREATE TABLE Subscribables (id INTEGER PRIMARY KEY,name TEXT NOT NULL,stripeCode TEXT "
         "NOT NULL,bits INTEGER NOT NULL)"},
        {"Plans",
         "CREATE TABLE Plans (id INTEGER PRIMARY KEY,idSubscribable INTEGER NOT NULL,idCurrency INTEGER "
         "NOT NULL,interval TEXT NOT NULL,dbAmount REAL NOT NULL,stripeCode TEXT NOT NULL,FOREIGN "
         "KEY(idSubscribable) REFERENCES Subscribables(id),FOREIGN KEY(idCurrency) REFERENCES "
         "Currencies(id))"},
        {"Subscriptions",
         "CREATE TABLE Subscriptions (id INTEGER PRIMARY KEY,idUser INTEGER NOT NULL,idPlan "
         "INTEGER NOT NULL,stripeCode TEXT NOT NULL,status INTEGER NOT NULL,validUntil REAL NOT "
         "NULL,FOREIGN KEY(idUser) REFERENCES Users(id),FOREIGN KEY(idPlan) REFERENCES Plans(id))"},
    };
    // Streaming the table name labels whichever comparison fails.
    for (const auto& [table, sql] : tables)
        EXPECT_EQ(Schema(table), sql) << table;
    // No rebuild left a reference to a temporary table behind.
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%Temp%'"), 0);
}

TEST_F(AccountsUpgradeTest, FreshDatabaseHoldsThePlaceholderUserAndTheTwoSeededTiers)
{
    UpgradeFully();
    // The placeholder user has id 0, maxClients 0 and an empty email, so the concatenation ends at
    // the last slash.
    EXPECT_EQ(Text("SELECT id || '/' || maxClients || '/' || email FROM Users"), "0/0/");
    // Exactly two tiers are expected, the legacy one first with id 1.
    EXPECT_EQ(Text("SELECT group_concat(id || ':' || name, ',') FROM Subscribables"),
              "1:Legacy Songs,2:Free Songs");
    // SetUp zeroed the cached id, so the upgrade itself must have set it.
    EXPECT_EQ(LegacySubscribableId, 1);
    // One currency group, with id 1 and an empty name.
    EXPECT_EQ(Text("SELECT id || ':' || name FROM CurrencyGroups"), "1:");
}

// Each ClsKeptRows case below runs through CheckRowsSurvive: upgrade, insert, finish, compare.
TEST_P(AccountsUpgradeKeepsRows, RowsSurviveTheLaterSteps)
{
    CheckRowsSurvive();
}

// A user row in the column layout of version 11, where the token still has its earlier column
// name; the case below expects its value back in the renamed column.
const char* const userAt11 =
    "INSERT INTO Users (id, email, password, name, idCountry, idCurrency, stripeToken, salt) "
    "VALUES (7, 'a@b.c', '', 'Ann', 1, 1, 'tok', '')";

// The cases cover defaults filled in by later steps (three clients per user, a null payment
// method, zero versions, an empty currency code and membership of group 1), values carried across
// column renames, a numeric session timeout turned into date text and an unreadable one into an
// empty text, and a stored legacy tier kept at id 12 with only the free tier seeded after it as
// 13. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Steps, AccountsUpgradeKeepsRows,
    ::testing::Values(
        ClsKeptRows{"UserGetsThreeClientsAndKeepsItsToken",
                 25,
                 {"INSERT INTO Users (id, email, password, salt, name, idCountry, idCurrency, stripeToken) "
                  "VALUES (7, "
                  "'a@b.c', 'pw', 's', 'Ann', NULL, NULL, 'cus_1')"},
                 "SELECT email || '/' || name || '/' || stripeID || '/' || maxClients || '/' || "
                 "ifnull(idPaymentMethod, 'null') FROM Users WHERE id = 7",
                 "a@b.c/Ann/cus_1/3/null"},
        ClsKeptRows{"UserOfVersionElevenKeepsItsCountry",
                 11,
                 {"INSERT INTO Currencies (id, name, format) VALUES (1, 'Euro', '%.2f')",
                  "INSERT INTO Countries (id, name, idDefaultCurrency) VALUES (1, 'Ireland', 1)", userAt11},
                 "SELECT idCountry || '/' || salt || '/' || stripeID FROM Users WHERE id = 7",
                 "1//tok"},
        ClsKeptRows{
            "SessionTimeoutInDaysBecomesText",
            24,
            {"INSERT INTO Users (id, email, password, salt, name, idCountry, idCurrency, stripeToken) VALUES "
             "(7, "
             "'', '', '', '', NULL, NULL, '')",
             "INSERT INTO Sessions (id, value, idUser, timeout) VALUES (3, 'tok', 7, 43009.5)"},
            "SELECT value || '/' || ifnull(idClient, 'null') || '/' || timeout FROM Sessions WHERE id = 3",
            "tok/null/2017-10-01 12:00:00"},
        ClsKeptRows{"UnreadableSessionTimeoutBecomesEmpty",
                 31,
                 {"INSERT INTO Users (id, email, password, salt, name, idCountry, idCurrency, stripeToken, "
                  "maxClients) VALUES (7, '', '', '', '', NULL, NULL, '', 3)",
                  "INSERT INTO Sessions (id, value, idUser, idClient, timeout) VALUES (3, 'tok', 7, NULL, "
                  "'soon')"},
                 "SELECT '[' || timeout || ']' FROM Sessions WHERE id = 3",
                 "[]"},
        ClsKeptRows{"CurrencyGetsAnEmptyCodeAndTheGroup",
                 23,
                 {"INSERT INTO Currencies (id, name, format) VALUES (4, 'Euro', '%.2f')"},
                 "SELECT name || '/' || code || '/' || (SELECT idCurrencyGroup FROM CurrencyGroupItems WHERE "
                 "idCurrency = 4) FROM Currencies WHERE id = 4",
                 "Euro//1"},
        ClsKeptRows{"ClientGetsVersionsZero",
                 21,
                 {"INSERT INTO Clients (id, name) VALUES (9, 'Windows PC')"},
                 "SELECT name || '/' || buildVersion || '/' || databaseVersion FROM Clients",
                 "Windows PC/0/0"},
        ClsKeptRows{"StoredLegacyTierKeepsItsIdAndNoSecondIsMade",
                 47,
                 {"INSERT INTO Subscribables (id, name, stripeCode) VALUES (12, 'Legacy Songs', 'prod_1')"},
                 "SELECT group_concat(id || ':' || name, ',') FROM Subscribables",
                 "12:Legacy Songs,13:Free Songs"}),
    [](const ::testing::TestParamInfo<ClsKeptRows>& info) { return info.param.name; });

TEST_F(AccountsUpgradeTest, TierMasksAreReplacedOnce)
{
    // Stopping at version 47 lets a third tier be inserted before the later steps that set tier
    // bits run.
    ASSERT_EQ(Upgrade(0, 47), "");
    Exec("INSERT INTO Subscribables (id, name, stripeCode) VALUES (3, 'Songs', '')");
    ASSERT_EQ(Upgrade(47, 69), "");
    // The inserted tier's bits must end up different from the legacy tier's.
    const int64_t songs = Integer("SELECT bits FROM Subscribables WHERE id = 3");
    EXPECT_NE(songs, Integer("SELECT bits FROM Subscribables WHERE name = 'Legacy Songs'"));
    // Step 63 to 64 run a second time finds both tiers and changes nothing.
    ASSERT_TRUE(ClsSubscribable::UpgradeTable(63, 64));
    // Still three rows: the rerun added no tier.
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM Subscribables"), 3);
    EXPECT_EQ(Integer("SELECT bits FROM Subscribables WHERE id = 3"), songs);
}

TEST_F(AccountsUpgradeTest, LegacyTierIsLookedUpByNameAfterARestart)
{
    ASSERT_EQ(Upgrade(0, 69), "");
    // Zeroing the cached id makes FindLegacySubscribable look the tier up in the table, as after a
    // restart.
    LegacySubscribableId = 0;
    int64_t id = 0;
    ASSERT_TRUE(FindLegacySubscribable(id));
    EXPECT_EQ(id, 1);
    Exec("DELETE FROM Subscribables");
    LegacySubscribableId = 0;
    // With the table empty there is nothing to find by name.
    EXPECT_FALSE(FindLegacySubscribable(id));
}

// Steps run again on a finished database: those creating what already exists fail, and one with
// nothing to do succeeds.
TEST_F(AccountsUpgradeTest, AFailingStatementFailsItsStep)
{
    UpgradeFully();
    EXPECT_FALSE(ClsUser::UpgradeTable(0, 1));       // Users exists already
    EXPECT_FALSE(ClsCurrency::UpgradeTable(23, 24)); // code exists already
    EXPECT_TRUE(ClsSession::UpgradeTable(68, 69));   // nothing to do
}
} // namespace
