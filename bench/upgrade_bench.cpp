// The upgrade of an empty database file to the current schema version, one
// transaction per version step with its version write, foreign keys off
// around each step and checked after it, then the indexes, consolidation and
// optimize; against the same statements on the sqlite3 C API in one
// transaction on an empty file (the limit). The statements are the ones the
// upgrade ran, recorded once with their bound values.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchDatabasePath.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "library/DatabaseUpgrade.h"

namespace
{

// Every statement but the transaction and foreign-key switches, which the
// limit replaces by its one transaction.
int Record(unsigned, void* context, void* statement, void*)
{
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (!sql) return 0;
    const char* skipped[] = {"BEGIN", "COMMIT", "ROLLBACK", "PRAGMA foreign_keys"};
    bool keep = true;
    for (const char* prefix : skipped)
        if (std::strncmp(sql, prefix, std::strlen(prefix)) == 0) keep = false;
    if (keep) static_cast<std::vector<std::string>*>(context)->push_back(sql);
    sqlite3_free(sql);
    return 0;
}

// Upgrades the empty file at path; statements, when given, receive what ran.
bool UpgradeEmptyFile(const std::string& path, std::vector<std::string>* statements)
{
    std::filesystem::remove(path);
    ClsDatabase& database = ClsDatabase::Instance();
    bool ok = database.Open(ClsString::FromText(path.c_str()), 30000);
    if (ok && statements) sqlite3_trace_v2(database.Handle(), SQLITE_TRACE_STMT, Record, statements);
    ClsString error;
    ok = ok && UpgradeDatabase(error);
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
    return ok;
}

void UpgradeFromEmpty(benchmark::State& state)
{
    const std::string path = BenchDatabasePath("bench-upgrade");
    for (auto _ : state)
        if (!UpgradeEmptyFile(path, nullptr)) state.SkipWithError("upgrade failed");
    std::filesystem::remove(path);
}

void SameStatementsInOneTransaction(benchmark::State& state)
{
    const std::string path = BenchDatabasePath("bench-upgrade-limit");
    std::vector<std::string> statements;
    if (!UpgradeEmptyFile(path, &statements))
    {
        state.SkipWithError("upgrade failed");
        return;
    }
    for (auto _ : state)
    {
        std::filesystem::remove(path);
        sqlite3* handle = nullptr;
        bool ok =
            sqlite3_open(path.c_str(), &handle) == SQLITE_OK &&
            sqlite3_exec(handle, "PRAGMA legacy_alter_table = ON", nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = ok && sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (const std::string& sql : statements)
            ok = ok && sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = ok && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) state.SkipWithError(sqlite3_errmsg(handle));
        sqlite3_close(handle);
        if (!ok) break;
    }
    state.counters["statements"] = static_cast<double>(statements.size());
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(UpgradeFromEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(SameStatementsInOneTransaction)->Unit(benchmark::kMillisecond);
