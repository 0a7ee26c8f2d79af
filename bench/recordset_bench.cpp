// 100,000 inserts in one transaction through one reused statement: the
// recordset's bind/step/reset loop against the same loop on the raw sqlite3
// C API, which is the limit. Both write to an in-memory database, so that the
// cost of the wrapper is not hidden behind the disk.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

#include "data/Database.h"
#include "data/Recordset.h"

namespace
{

// Rows inserted per iteration, and the factor behind the items-per-second figure.
constexpr int rowCount = 100000;
constexpr const char* createSql =
    "CREATE TABLE Items (id INTEGER PRIMARY KEY, number INTEGER, real REAL, text TEXT)";
constexpr const char* insertSql = "INSERT INTO Items (id, number, real, text) VALUES (?, ?, ?, ?)";

// The same texts for both loops, made before the clock runs.
const std::vector<ClsString>& Texts()
{
    // Built once, on the first call from either benchmark, so making the 100 texts is never timed
    // and both loops bind the same strings.
    static const std::vector<ClsString> texts = []
    {
        std::vector<ClsString> made(100);
        for (size_t i = 0; i < made.size(); ++i)
            made[i].Format("Verse %zu: and can it be that I should gain", i);
        return made;
    }();
    return texts;
}

void RecordsetInserts(benchmark::State& state)
{
    ClsDatabase db;
    if (!db.Open(ClsString::FromText(":memory:"), 1000) || !db.Execute(ClsString::FromText(createSql)))
        return state.SkipWithError("cannot open the database");
    const std::vector<ClsString>& texts = Texts();
    for (auto _ : state)
    {
        // ok chains the steps: once one fails, the && skips the rest of the binds. Commit is
        // written first in its expression so it still runs and closes the transaction.
        bool ok = db.Begin();
        ClsRecordset insert(db);
        ok = ok && insert.Prepare(ClsString::FromText(insertSql));
        // The recordset's parameter indexes start at 0, where the raw loop binds the same columns
        // from 1.
        for (int i = 1; ok && i <= rowCount; ++i)
            ok = insert.BindInt64(0, i, true) && insert.BindInt(1, i) && insert.BindDouble(2, i * 0.5) &&
                 insert.BindText(3, texts[i % texts.size()]) && insert.Execute(false);
        ok = db.Commit() && ok;
        // The table is emptied outside the timing; without it the next iteration's ids 1 to
        // 100,000 would clash with the primary key.
        state.PauseTiming();
        ok = db.Execute(ClsString::FromText("DELETE FROM Items")) && ok;
        state.ResumeTiming();
        if (!ok) return state.SkipWithError("insert failed");
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void RawSqliteInserts(benchmark::State& state)
{
    sqlite3* db = nullptr;
    // sqlite3_open can hand back a handle even when it fails, so the handle is closed on either
    // failure; closing a null handle does nothing.
    if (sqlite3_open(":memory:", &db) != SQLITE_OK || sqlite3_exec(db, createSql, nullptr, nullptr, nullptr))
    {
        sqlite3_close(db);
        return state.SkipWithError("cannot open the database");
    }
    const std::vector<ClsString>& texts = Texts();
    for (auto _ : state)
    {
        bool ok = sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* insert = nullptr;
        ok = ok && sqlite3_prepare_v2(db, insertSql, -1, &insert, nullptr) == SQLITE_OK;
        for (int i = 1; ok && i <= rowCount; ++i)
        {
            const ClsString& text = texts[i % texts.size()];
            sqlite3_bind_int64(insert, 1, i);
            sqlite3_bind_int(insert, 2, i);
            sqlite3_bind_double(insert, 3, i * 0.5);
            // With SQLITE_STATIC, sqlite does not copy the text; the static vector outlives the
            // statement.
            sqlite3_bind_text(insert, 4, text.CStr(), static_cast<int>(text.Length()), SQLITE_STATIC);
            // A reset after every step lets the one statement run again; its bindings stay until
            // the next row overwrites them.
            ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
        }
        sqlite3_finalize(insert);
        // COMMIT runs even after a failed step, ending the transaction before the error is
        // reported.
        ok = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        state.PauseTiming();
        ok = sqlite3_exec(db, "DELETE FROM Items", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        state.ResumeTiming();
        if (!ok)
        {
            sqlite3_close(db);
            return state.SkipWithError("insert failed");
        }
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * rowCount);
}

} // namespace

BENCHMARK(RecordsetInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSqliteInserts)->Unit(benchmark::kMillisecond);
