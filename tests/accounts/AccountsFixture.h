#pragma once

#include "accounts/Session.h"
#include "data/Database.h"
#include "foundation/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One table's schema step, as the upgrade driver calls it.
struct ClsAccountsStep
{
    const char* table;
    bool (*upgrade)(int32_t from, int32_t to);
};

// A fresh database file per test, nobody logged in, no legacy tier known.
class AccountsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the steps of this subsystem's tables from version from to version
    // to, table by table in the driver's order within each version step.
    // The failing table, or "" when every step succeeded.
    static std::string Upgrade(int32_t from, int32_t to);
    // Upgrade(0, 69) with nothing failing.
    static void UpgradeFully();

    static void Exec(const char* sql);
    // The first column of the first row as text; "<none>" when no row.
    static std::string Text(const char* sql);
    static int64_t Integer(const char* sql);
    // The CREATE TABLE text of a table, as SQLite keeps it.
    static std::string Schema(const char* table)
    {
        const std::string sql =
            "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + std::string(table) + "'";
        return Text(sql.c_str());
    }

    // Logs in user idUser (stored first when missing) with session id.
    static void LogIn(int64_t id, int64_t idUser);

    static ClsJson Parse(const char* text);
    template <typename T> static ClsJson Json(const T& record)
    {
        ClsJson json;
        EXPECT_TRUE(record.ToJson(json));
        return json;
    }

    std::filesystem::path path;
};

// Rows written at one version, and what a query reads after the remaining steps.
struct ClsKeptRows
{
    const char* name;
    int32_t version;
    std::vector<const char*> rows;
    const char* query;
    const char* expected;

    friend void PrintTo(const ClsKeptRows& rows, std::ostream* out) { *out << rows.name; }
};

class AccountsUpgradeKeepsRows : public AccountsTest, public ::testing::WithParamInterface<ClsKeptRows>
{
protected:
    // Upgrades to the case's version, writes its rows (foreign keys off: they
    // may name rows of other tables that are not there), upgrades to the end.
    void CheckRowsSurvive()
    {
        const ClsKeptRows& c = GetParam();
        ASSERT_EQ(Upgrade(0, c.version), "");
        Exec("PRAGMA foreign_keys = OFF");
        for (const char* row : c.rows)
            Exec(row);
        Exec("PRAGMA foreign_keys = ON");
        ASSERT_EQ(Upgrade(c.version, 69), "");
        EXPECT_EQ(Text(c.query), c.expected);
    }
};

// Equal JSON values, shown as text when they differ.
#define EXPECT_JSON_EQ(actual, expected)                                                                     \
    EXPECT_TRUE((actual).Equals(expected))                                                                   \
        << (actual).ToText(false).CStr() << "\n  expected " << (expected).ToText(false).CStr()
