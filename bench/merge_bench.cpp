// Merging a server reply of 5,000 new records into an empty table, against
// the limit: the same rows inserted through one reused prepared statement in
// one transaction; and against the same job done the plain way, the reply
// read with RapidJSON and each record bound from its document to that
// statement. And a re-merge of the same reply, which writes nothing.

#include "BenchDatabasePath.h"
#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/Database.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
// Records in the generated reply, and the count each benchmark multiplies by its iterations for
// SetItemsProcessed, so the report reads as records per second.
constexpr int recordCount = 5000;

// Shaped like a playlist item.
class ClsBenchItem : public ClsDataObject<ClsBenchItem>
{
public:
    // Unlike every other field, id has no entry in Columns(); the raw benchmarks bind it directly
    // as parameter 1.
    int64_t id = 0;
    int64_t idPlaylist = 0;
    int32_t sequence = 0;
    int64_t idArrangement = 0;
    ClsString background;
    int32_t colourFrom = 0;
    int32_t colourTo = 0;

    // Must match the table that ClsBenchDatabase creates and the name in InsertRows' INSERT, since
    // the raw benchmarks write to BenchItems by name.
    static constexpr const char* Table = "BenchItems";
    static std::span<const ClsColumn<ClsBenchItem>> Columns()
    {
        // A function-local static, so the array is built once and the returned span stays valid
        // after each call. Only idArrangement carries ColumnReference, and it is also the only
        // column the table declares NULL.
        static const ClsColumn<ClsBenchItem> columns[] = {
            {"idPlaylist", &ClsBenchItem::idPlaylist},
            {"sequence", &ClsBenchItem::sequence},
            {"idArrangement", &ClsBenchItem::idArrangement, ColumnReference},
            {"background", &ClsBenchItem::background},
            {"colourFrom", &ClsBenchItem::colourFrom},
            {"colourTo", &ClsBenchItem::colourTo},
        };
        return columns;
    }
};

using ClsBenchItemSet = ClsDataObjectSet<ClsBenchItem>;

// For i = 40 the record is
// {"id":40,"idPlaylist":3,"sequence":0,"idArrangement":120,"background":"visual/item40.jpg","colourFrom":10240,"colourTo":20480}.
// RawReusedStatementInserts binds the same values, so all benchmarks write identical rows.
std::string ReplyText()
{
    std::string text = "[";
    char item[256];
    for (int i = 1; i <= recordCount; i++)
    {
        // The first argument puts a comma before every record but the first, so the array never
        // has a trailing comma.
        std::snprintf(item, sizeof item,
                      "%s{\"id\":%d,\"idPlaylist\":%d,\"sequence\":%d,\"idArrangement\":%d,"
                      "\"background\":\"visual/item%d.jpg\",\"colourFrom\":%d,\"colourTo\":%d}",
                      i == 1 ? "" : ",", i, i / 20 + 1, i % 20, i * 3, i, i * 256, i * 512);
        text += item;
    }
    return text + "]";
}

// A fresh database file with the empty table, for the whole benchmark run.
class ClsBenchDatabase
{
public:
    // Removing a file left by an earlier run matters because the CREATE TABLE has no IF NOT EXISTS
    // and would fail on an existing table. A failure here is only printed.
    ClsBenchDatabase()
    {
        path = BenchDatabasePath("merge-bench");
        std::filesystem::remove(path);
        if (!ClsDatabase::Instance().Open(ClsString::FromText(path.c_str()), 30000) ||
            !ClsDatabase::Instance().Execute(
                ClsString::FromText("CREATE TABLE BenchItems (id INTEGER PRIMARY KEY,idPlaylist INTEGER NOT "
                                    "NULL,sequence INTEGER NOT "
                                    "NULL,idArrangement INTEGER NULL,background TEXT NOT NULL,colourFrom "
                                    "INTEGER NOT NULL,colourTo "
                                    "INTEGER NOT NULL)")))
            std::fprintf(stderr, "cannot make the benchmark database\n");
    }
    ~ClsBenchDatabase()
    {
        ClsDatabase::Destroy();
        std::filesystem::remove(path);
    }
    // Called with timing paused, so each iteration starts from an empty table; the result of
    // Execute is discarded.
    static void Empty()
    {
        (void)ClsDatabase::Instance().Execute(ClsString::FromText("DELETE FROM BenchItems"));
    }

private:
    std::filesystem::path path;
};

// Each benchmark calls this first, so whichever one a filter selects, the table exists before it
// runs; the one instance lives until exit, when its destructor removes the file.
ClsBenchDatabase& Database()
{
    static ClsBenchDatabase database;
    return database;
}

void MergeNewRecordsFromJson(benchmark::State& state)
{
    Database();
    const ClsString reply = ClsString::FromText(ReplyText().c_str());
    for (auto _ : state)
    {
        state.PauseTiming();
        ClsBenchDatabase::Empty();
        state.ResumeTiming();
        ClsBenchItemSet stored;
        ClsBenchItemSet newer;
        // Each step runs only if the one before it succeeded; stored is loaded from the
        // just-emptied table, so it holds no rows when newer is applied with MergeInsert.
        if (!stored.LoadWhere(ClsString()) || !newer.LoadFromJson(reply) || !stored.Apply(newer, MergeInsert))
            state.SkipWithError("merge failed");
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(MergeNewRecordsFromJson)->Unit(benchmark::kMillisecond);

// The rows that bindRow(statement, index) binds for each index, inserted
// through one statement, reset and rebound for each row, in one transaction.
template <typename BindRow> void InsertRows(benchmark::State& state, int count, BindRow&& bindRow)
{
    sqlite3* handle = ClsDatabase::Instance().Handle();
    sqlite3_stmt* statement = nullptr;
    // One transaction around all rows, so SQLite commits once instead of once per insert as in
    // autocommit mode.
    sqlite3_exec(handle, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
    // A length of -1 makes SQLite read the SQL up to its terminating NUL; the statement is
    // prepared once per call and reused for every row.
    sqlite3_prepare_v2(
        handle,
        "INSERT INTO BenchItems(id, idPlaylist, sequence, idArrangement, background, colourFrom, "
        "colourTo) VALUES(?, ?, ?, ?, ?, ?, ?)",
        -1, &statement, nullptr);
    for (int i = 0; i < count; i++)
    {
        // bindRow must bind all seven parameters each time: sqlite3_reset keeps earlier bindings,
        // so a missed one would carry the previous row's value.
        bindRow(statement, i);
        if (sqlite3_step(statement) != SQLITE_DONE) state.SkipWithError("insert failed");
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_exec(handle, "COMMIT;", nullptr, nullptr, nullptr);
}

// The limit: the same rows from memory.
void RawReusedStatementInserts(benchmark::State& state)
{
    Database();
    // Reused for each row; SQLITE_TRANSIENT below makes SQLite copy the text at bind time, so the
    // next row may overwrite the buffer.
    char background[64];
    for (auto _ : state)
    {
        state.PauseTiming();
        ClsBenchDatabase::Empty();
        state.ResumeTiming();
        InsertRows(state, recordCount,
                   [&](sqlite3_stmt* statement, int index)
                   {
                       // index runs from 0 and ids from 1 as in ReplyText: index 0 binds id 1,
                       // idPlaylist 1, sequence 1, idArrangement 3, background "visual/item1.jpg",
                       // colours 256 and 512.
                       const int i = index + 1;
                       std::snprintf(background, sizeof background, "visual/item%d.jpg", i);
                       sqlite3_bind_int64(statement, 1, i);
                       sqlite3_bind_int64(statement, 2, i / 20 + 1);
                       sqlite3_bind_int(statement, 3, i % 20);
                       sqlite3_bind_int64(statement, 4, i * 3);
                       sqlite3_bind_text(statement, 5, background, -1, SQLITE_TRANSIENT);
                       sqlite3_bind_int(statement, 6, i * 256);
                       sqlite3_bind_int(statement, 7, i * 512);
                   });
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(RawReusedStatementInserts)->Unit(benchmark::kMillisecond);

// The merge's job on an empty table done the plain way: the reply read with
// RapidJSON, each record's members bound from its document.
void RapidJsonReadAndInserts(benchmark::State& state)
{
    Database();
    const std::string reply = ReplyText();
    for (auto _ : state)
    {
        state.PauseTiming();
        ClsBenchDatabase::Empty();
        state.ResumeTiming();
        // A new Document each iteration, so parsing and its allocations are timed every time, as
        // in the merge.
        rapidjson::Document document;
        if (document.Parse(reply.c_str()).HasParseError() || !document.IsArray())
        {
            state.SkipWithError("unreadable reply");
            // The same text would fail every iteration, so the loop stops here.
            break;
        }
        const auto records = document.GetArray();
        InsertRows(state, static_cast<int>(records.Size()),
                   [&](sqlite3_stmt* statement, int index)
                   {
                       const rapidjson::Value& record = records[static_cast<rapidjson::SizeType>(index)];
                       const rapidjson::Value& background = record["background"];
                       sqlite3_bind_int64(statement, 1, record["id"].GetInt64());
                       sqlite3_bind_int64(statement, 2, record["idPlaylist"].GetInt64());
                       sqlite3_bind_int(statement, 3, record["sequence"].GetInt());
                       sqlite3_bind_int64(statement, 4, record["idArrangement"].GetInt64());
                       // SQLITE_STATIC lets SQLite use the document's string in place without
                       // copying; it stays valid because document outlives the InsertRows call,
                       // and the explicit length spares a scan for the terminator.
                       sqlite3_bind_text(statement, 5, background.GetString(),
                                         static_cast<int>(background.GetStringLength()), SQLITE_STATIC);
                       sqlite3_bind_int(statement, 6, record["colourFrom"].GetInt());
                       sqlite3_bind_int(statement, 7, record["colourTo"].GetInt());
                   });
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(RapidJsonReadAndInserts)->Unit(benchmark::kMillisecond);

// The data manager's whole round for an unchanged reply: load the stored
// rows, read the reply, merge with every flag. Nothing is written.
void ReMergeOfUnchangedRecords(benchmark::State& state)
{
    Database();
    const ClsString reply = ClsString::FromText(ReplyText().c_str());
    // Untimed setup: the reply is merged once with MergeInsert into a table just emptied, so each
    // timed merge below meets rows already stored from the same reply.
    ClsBenchDatabase::Empty();
    {
        ClsBenchItemSet stored;
        ClsBenchItemSet newer;
        if (!newer.LoadFromJson(reply) || !stored.Apply(newer, MergeInsert))
            state.SkipWithError("setup failed");
    }
    // No Empty between iterations: each one loads what setup left and applies the reply with
    // MergeAll.
    for (auto _ : state)
    {
        ClsBenchItemSet stored;
        ClsBenchItemSet newer;
        if (!stored.LoadWhere(ClsString()) || !newer.LoadFromJson(reply) || !stored.Apply(newer, MergeAll))
            state.SkipWithError("merge failed");
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(ReMergeOfUnchangedRecords)->Unit(benchmark::kMillisecond);
} // namespace
