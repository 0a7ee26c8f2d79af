// A synchronisation that brings 10,000 changes to 2,000 plays (five each,
// spread over time): the change list's Apply, which stores them and replays
// each onto its play, against the same writes done directly on the sqlite3 C
// API in one transaction: the 10,000 change rows inserted and the 10,000 play
// updates run in time order. The direct writes come twice: handed each
// change's JSON text ready-made (the limit of the SQL alone), and doing what
// the replay does with a change's object, which came parsed: its text built
// for the change row (RapidJSON's writer) and the play's length read from it.
// All work on a database file, so that what a transaction costs is counted.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchDatabasePath.h"
#include "data/Change.h"
#include "data/ChangeList.h"
#include "data/CurrentUser.h"
#include "data/Database.h"
#include "data/Play.h"
#include "data/Settings.h"

namespace
{

constexpr int objectCount = 2000;
constexpr int changeCount = 10000;
constexpr int64_t user = 7;
constexpr int64_t firstChangeId = 1000000;

int64_t CurrentUser()
{
    return user;
}

// The tables with 2,000 plays of user 7, made through the schema steps.
bool MakeDatabase(const std::string& path)
{
    std::filesystem::remove(path);
    ClsDatabase& database = ClsDatabase::Instance();
    bool ok = database.Open(ClsString::FromText(path.c_str()), 30000) &&
              database.Execute(ClsString::FromText("CREATE TABLE Users (id INTEGER PRIMARY KEY)")) &&
              database.Execute(ClsString::FromText("CREATE TABLE Songs (id INTEGER PRIMARY KEY)")) &&
              database.Execute(ClsString::FromText("INSERT INTO Users VALUES (7)")) &&
              database.Execute(ClsString::FromText("INSERT INTO Songs VALUES (1)")) &&
              ClsPlay::UpgradeTable(45, 46) && ClsChange::UpgradeTable(45, 46) &&
              ClsChange::UpgradeTable(67, 68) && database.Begin();
    for (int i = 1; ok && i <= objectCount; ++i)
    {
        ClsPlay play;
        play.id = i;
        play.idUser = user;
        play.idSong = 1;
        play.datetime = ClsDateTime::FromParts(2024, 1, 1, 0, 0, 0);
        play.length = 1;
        ok = play.Insert();
    }
    return database.Commit() && ok;
}

// Change i touches play i % 2,000 + 1 at second i, with length i.
ClsChangeList MakeIncoming()
{
    ClsChangeList incoming;
    for (int i = 0; i < changeCount; ++i)
    {
        ClsPlay state;
        state.id = i % objectCount + 1;
        state.idUser = user;
        state.idSong = 1;
        state.datetime = ClsDateTime::FromParts(2024, 1, 1, 0, 0, 0);
        state.length = i;
        ClsPointer<ClsChange> change = ClsPointer<ClsChange>::FromObject(new ClsChange);
        change->id = firstChangeId + i;
        change->idTable = ClsChange::TablePlays;
        change->idObject = state.id;
        change->idUser = user;
        change->change = ClsChange::ChangeUpdate;
        change->datetime = ClsDateTime::FromParts(2024, 2, 1, 0, 0, 0);
        change->datetime.SetTime(
            [&]
            {
                ClsTimeOfDay time;
                time.SetSeconds(i);
                return time;
            }());
        change->uploaded = ClsDateTime::FromParts(2024, 2, 2, 0, 0, 0);
        (void)state.ToJson(change->object);
        (void)incoming.Append(change);
    }
    return incoming;
}

bool Reset()
{
    ClsDatabase& database = ClsDatabase::Instance();
    return database.Execute(ClsString::FromText("DELETE FROM Changes")) &&
           database.Execute(ClsString::FromText("UPDATE Plays SET length = 1"));
}

void ChangeListApply(benchmark::State& state)
{
    const std::string path = BenchDatabasePath("bench-apply");
    ClsCurrentUser::SetSource(CurrentUser);
    if (!MakeDatabase(path)) return state.SkipWithError("cannot make the database");
    ClsChangeList incoming = MakeIncoming();
    for (auto _ : state)
    {
        ClsChangeList stored;
        const bool ok = stored.LoadWhere(ClsString(), ClsString()) && stored.Apply(incoming, 3);
        state.PauseTiming();
        if (!ok || !Reset()) state.SkipWithError("apply failed");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * changeCount);
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
    std::filesystem::remove(path);
}

// The direct writes in one transaction; objectOf(i, change) gives the text
// stored with change i and the length its play takes.
template <typename ObjectOf> void DirectWrites(benchmark::State& state, const char* name, ObjectOf&& objectOf)
{
    const std::string path = BenchDatabasePath(name);
    if (!MakeDatabase(path)) return state.SkipWithError("cannot make the database");
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
    sqlite3* db = nullptr;
    // The constraints that the program's connection enforces.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
        return state.SkipWithError("cannot open the database");
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO Changes(id, idTable, idObject, idUser, datetime, change, object, uploaded) "
        "VALUES(?, 1, ?, 7, ?, 0, ?, '2024-02-02 00:00:00')",
        -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE Plays SET length = ? WHERE id = ?", -1, &update, nullptr);
    ClsChangeList incoming = MakeIncoming();
    for (auto _ : state)
    {
        bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        int i = 0;
        for (const ClsChangeList::Node* node = incoming.head; ok && node; node = node->next, ++i)
        {
            const ClsChange& change = *node->value;
            const ClsString when = change.datetime.ToSqlText();
            const std::pair<std::string_view, double> object = objectOf(i, change);
            sqlite3_bind_int64(insert, 1, change.id);
            sqlite3_bind_int64(insert, 2, change.idObject);
            sqlite3_bind_text(insert, 3, when.CStr(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, object.first.data(), int(object.first.size()), SQLITE_STATIC);
            ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
            sqlite3_bind_double(update, 1, object.second);
            sqlite3_bind_int64(update, 2, change.idObject);
            ok = ok && sqlite3_step(update) == SQLITE_DONE && sqlite3_reset(update) == SQLITE_OK;
        }
        ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        state.PauseTiming();
        ok = sqlite3_exec(db, "DELETE FROM Changes; UPDATE Plays SET length = 1", nullptr, nullptr,
                          nullptr) == SQLITE_OK &&
             ok;
        state.ResumeTiming();
        if (!ok) state.SkipWithError("writes failed");
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * changeCount);
    std::filesystem::remove(path);
}

void DirectWritesWithReadyMadeJsonText(benchmark::State& state)
{
    std::vector<std::string> objects;
    {
        const ClsChangeList incoming = MakeIncoming();
        for (const ClsChangeList::Node* node = incoming.head; node; node = node->next)
            objects.emplace_back(node->value->object.ToText(false).CStr());
    }
    DirectWrites(state, "bench-direct",
                 [&](int i, const ClsChange&) { return std::pair<std::string_view, double>(objects[i], i); });
}

void DirectWritesBuildingEachChangesJson(benchmark::State& state)
{
    // Each change's object as it came from the server, parsed.
    std::vector<rapidjson::Document> objects;
    objects.reserve(changeCount);
    {
        const ClsChangeList incoming = MakeIncoming();
        for (const ClsChangeList::Node* node = incoming.head; node; node = node->next)
        {
            objects.emplace_back();
            if (objects.back().Parse(node->value->object.ToText(false).CStr()).HasParseError() ||
                !objects.back().HasMember("length"))
                return state.SkipWithError("unreadable object");
        }
    }
    rapidjson::StringBuffer text;
    DirectWrites(state, "bench-direct-json",
                 [&](int i, const ClsChange&)
                 {
                     text.Clear();
                     rapidjson::Writer<rapidjson::StringBuffer> writer(text);
                     objects[i].Accept(writer);
                     return std::pair<std::string_view, double>(std::string_view(text.GetString(), text.GetSize()),
                                                                objects[i]["length"].GetDouble());
                 });
}

} // namespace

BENCHMARK(ChangeListApply)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectWritesWithReadyMadeJsonText)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectWritesBuildingEachChangesJson)->Unit(benchmark::kMillisecond);
