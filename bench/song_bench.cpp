// Full songs in a database of 5,000 of them (10 sections, 30 states, 90
// regions, 30 pages, 100 transitions and 5 facts each): loading one song,
// loading all, merging 1,000 new songs from JSON and an update that removes
// states, each beside the raw SQLite limit for the same rows; the merge also
// beside the same job done the plain way, its JSON parsed by RapidJSON.
// Argument 0 runs without the child-key indexes, 1 with them.

#include "BenchDatabasePath.h"
#include "data/Database.h"
#include "library/Song.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <cstdio>
#include <malloc.h>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Songs stored in the shared database. mergeCount is both the batch size used to build it and the
// number of new songs merged.
constexpr int songCount = 5000;
constexpr int mergeCount = 1000;
constexpr int sectionsPerSong = 10;
constexpr int statesPerSong = 30;
constexpr int regionsPerState = 3;
constexpr int transitionsPerSong = 100;
constexpr int factsPerSong = 5;
// Ids of one song's children: song * stride + n.
constexpr int64_t stride = 1000;

// Seven tables without indexes. Facts, sections and states hang from Songs by idSong, and regions
// and pages from States by idState. Transitions point to States twice and to Sections once.
// UseIndexes adds or drops the indexes per benchmark.
const char* const schema[] = {
    "CREATE TABLE Songs (id INTEGER PRIMARY KEY,lvxID INTEGER NOT NULL,productID TEXT NOT NULL,directory "
    "TEXT NOT "
    "NULL,title TEXT NOT NULL,subtitle TEXT NOT NULL,version INTEGER NOT NULL,downloaded INTEGER NOT NULL "
    "default "
    "0,key TEXT NOT NULL default '',composer TEXT NOT NULL default '')",
    "CREATE TABLE SongFacts (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT NULL,value TEXT "
    "NOT "
    "NULL,sequence INTEGER NOT NULL,FOREIGN KEY(idSong) REFERENCES Songs(id))",
    "CREATE TABLE Sections (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT NULL,sequence "
    "INTEGER NOT "
    "NULL,FOREIGN KEY(idSong) REFERENCES Songs(id))",
    "CREATE TABLE States (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT NULL,duration REAL "
    "NOT "
    "NULL,levelAcoustic REAL NOT NULL default 1.0,FOREIGN KEY(idSong) REFERENCES Songs(id))",
    "CREATE TABLE Regions (id INTEGER PRIMARY KEY,idState INTEGER NOT NULL,type INTEGER NOT NULL,filename "
    "TEXT NOT "
    "NULL,offset REAL NOT NULL,FOREIGN KEY(idState) REFERENCES States(id))",
    "CREATE TABLE Pages (id INTEGER PRIMARY KEY,idState INTEGER NOT NULL,idArrangement INTEGER NULL,lyrics "
    "TEXT "
    "NOT NULL,offset REAL NOT NULL,idArrangementSection INTEGER NULL,FOREIGN KEY(idState) REFERENCES "
    "States(id))",
    "CREATE TABLE Transitions (id INTEGER PRIMARY KEY,fromState INTEGER NOT NULL,toSection INTEGER NOT "
    "NULL,state "
    "INTEGER NOT NULL,sequence INTEGER NOT NULL,FOREIGN KEY(fromState) REFERENCES States(id),FOREIGN "
    "KEY(toSection) REFERENCES Sections(id),FOREIGN KEY(State) REFERENCES States(id))",
};

// The rows of song s, as JSON text (what the server sends) or inserted.
struct ClsSongRows
{
    int64_t song;
    // Each kind of child takes its own block of a song's 1,000 ids: facts +0, sections +10, states
    // +100, regions +200 (90 of them, to +289), pages +300, transitions +400 to +499. So no two
    // songs share an id; song 7's state 3 is 7,000 + 100 + 3 = 7,103.
    int64_t Fact(int n) const { return song * stride + n; }
    int64_t Section(int n) const { return song * stride + 10 + n; }
    int64_t State(int n) const { return song * stride + 100 + n; }
    int64_t Region(int n) const { return song * stride + 200 + n; }
    int64_t Page(int n) const { return song * stride + 300 + n; }
    int64_t Transition(int n) const { return song * stride + 400 + n; }
    // Transition n leaves state n % 30 for section n % 10 through state 7n % 30; for n = 13 that
    // is state 13, section 3 and state 91 % 30 = 1.
    int TransitionFrom(int n) const { return n % statesPerSong; }
    int TransitionTo(int n) const { return n % sectionsPerSong; }
    int TransitionState(int n) const { return (n * 7) % statesPerSong; }
};

// Writes one song as a JSON object: its columns, then facts, sections, states (each with three
// regions and one page) and transitions. The transitions are bare arrays of id, from, to, state
// and sequence.
std::string SongJson(int64_t song)
{
    const ClsSongRows rows{song};
    char buffer[512];
    std::snprintf(
        buffer, sizeof buffer,
        "{\"id\":%lld,\"lvxID\":%lld,\"productID\":\"p%lld\",\"directory\":\"Song%lld\",\"title\":\"Song "
        "%lld\",\"subtitle\":\"\",\"composer\":\"Writer\",\"version\":1,\"key\":\"G\",\"facts\":[",
        (long long)song, (long long)song, (long long)song, (long long)song, (long long)song);
    std::string text = buffer;
    for (int n = 0; n < factsPerSong; n++)
    {
        // The separator goes before every element but the first, so n = 0 writes none.
        std::snprintf(buffer, sizeof buffer,
                      "%s{\"id\":%lld,\"idSong\":%lld,\"name\":\"Fact%d\",\"value\":\"Value "
                      "%d\",\"sequence\":%d}",
                      n ? "," : "", (long long)rows.Fact(n), (long long)song, n, n, n);
        text += buffer;
    }
    text += "],\"sections\":[";
    for (int n = 0; n < sectionsPerSong; n++)
    {
        std::snprintf(buffer, sizeof buffer,
                      "%s{\"id\":%lld,\"idSong\":%lld,\"name\":\"Section %d\",\"sequence\":%d}", n ? "," : "",
                      (long long)rows.Section(n), (long long)song, n, n);
        text += buffer;
    }
    text += "],\"states\":[";
    for (int n = 0; n < statesPerSong; n++)
    {
        std::snprintf(
            buffer, sizeof buffer,
            "%s{\"id\":%lld,\"idSong\":%lld,\"name\":\"State %d\",\"duration\":8.5,\"levelAcoustic\":1.0,"
            "\"regions\":[",
            n ? "," : "", (long long)rows.State(n), (long long)song, n);
        text += buffer;
        for (int r = 0; r < regionsPerState; r++)
        {
            std::snprintf(
                buffer, sizeof buffer,
                "%s{\"id\":%lld,\"idState\":%lld,\"type\":%d,\"filename\":\"s%d-%d.ogg\",\"offset\":0.0}",
                r ? "," : "", (long long)rows.Region(n * regionsPerState + r), (long long)rows.State(n),
                r + 1, n, r);
            text += buffer;
        }
        // %% writes a literal per cent sign into the lyrics, and \\n the JSON escape for a
        // newline. This piece also closes the regions array and the state object.
        std::snprintf(
            buffer, sizeof buffer,
            "],\"pages\":[{\"id\":%lld,\"idState\":%lld,\"lyrics\":\"[%%B]Line one of %d\\n[%%6]Line "
            "two\",\"offset\":0.5}]}",
            (long long)rows.Page(n), (long long)rows.State(n), n);
        text += buffer;
    }
    text += "],\"transitions\":[";
    for (int n = 0; n < transitionsPerSong; n++)
    {
        // Sequence is n / 30 in integer steps: transitions 0 to 29 get 0, 30 to 59 get 1, and so
        // on up to 90 to 99 with 3.
        std::snprintf(buffer, sizeof buffer, "%s[%lld,%lld,%lld,%lld,%d]", n ? "," : "",
                      (long long)rows.Transition(n), (long long)rows.State(rows.TransitionFrom(n)),
                      (long long)rows.Section(rows.TransitionTo(n)),
                      (long long)rows.State(rows.TransitionState(n)), n / statesPerSong);
        text += buffer;
    }
    return text + "]}";
}

// An array of count songs numbered from first; SongsJson(5001, 1000) gives songs 5,001 to 6,000.
std::string SongsJson(int64_t first, int count)
{
    std::string text = "[";
    for (int i = 0; i < count; i++)
        text += (i ? "," : "") + SongJson(first + i);
    return text + "]";
}

// The benchmark database, made once per run from the songs' JSON through the
// records themselves, then kept for every benchmark.
class ClsBenchDatabase
{
public:
    // Starts from no file, makes the schema and switches the journal to WAL. The songs then go in
    // through the records' own JSON load and merge. A failure only prints a message; nothing
    // aborts.
    ClsBenchDatabase()
    {
        path = BenchDatabasePath("song-bench");
        std::filesystem::remove(path);
        ClsDatabase& database = ClsDatabase::Instance();
        bool ok = database.Open(ClsString::FromText(path.c_str()), 30000);
        for (const char* statement : schema)
            ok = ok && database.Execute(ClsString::FromText(statement));
        ok = ok && database.Execute(ClsString::FromText("PRAGMA journal_mode = WAL"));
        ClsSongSet stored;
        // Five batches of 1,000 songs (first = 1, 1,001, ..., 4,001); ok stops the loop at the
        // first failed batch.
        for (int first = 1; ok && first <= songCount; first += mergeCount)
        {
            ClsSongSet newer;
            ok = newer.LoadFromJson(ClsString::FromText(SongsJson(first, mergeCount).c_str())) &&
                 stored.Apply(newer, MergeInsert);
            ClsSong::Cache().Clear();
        }
        if (!ok) std::fprintf(stderr, "cannot make the benchmark database\n");
    }
    ~ClsBenchDatabase()
    {
        ClsDatabase::Destroy();
        std::filesystem::remove(path);
    }
    // When on, the record's own index set is made; when off, each of the eight indexes is dropped
    // by name. IF EXISTS lets a drop of an absent index pass, so either setting can follow either.
    static void UseIndexes(bool on)
    {
        ClsDatabase& database = ClsDatabase::Instance();
        if (on)
            (void)ClsSong::CreateIndexes();
        else
            for (const char* index :
                 {"SongFactsIdSong", "SectionsIdSong", "StatesIdSong", "RegionsIdState", "PagesIdState",
                  "TransitionsFromState", "TransitionsState", "TransitionsToSection"})
                (void)database.Execute(
                    ClsString::FromText((std::string("DROP INDEX IF EXISTS ") + index).c_str()));
    }

private:
    std::filesystem::path path;
};

void Prepare(benchmark::State& state)
{
    // Made by the first benchmark that runs and kept to the end of the program. Every benchmark
    // then sets the indexes by its argument 0, so runs with and without them share one database.
    static ClsBenchDatabase database;
    ClsBenchDatabase::UseIndexes(state.range(0) != 0);
}

int64_t SongOf(int64_t iteration)
{
    // Iteration i loads song 1 + (7,919 i mod 5,000): 1, 2,921, 839, and so on. 7,919 shares no
    // factor with 5,000, so any 5,000 consecutive iterations visit every song once.
    return 1 + (iteration * 7919) % songCount;
}

void LoadOneSong(benchmark::State& state)
{
    Prepare(state);
    int64_t n = 0;
    for (auto _ : state)
    {
        ClsSongSet set;
        ClsPointer<ClsSong> song;
        // The count of states checks that the whole song came back.
        if (!set.LoadById(SongOf(n++), song) || song->states.Count() != statesPerSong)
            state.SkipWithError("load failed");
        // The cache is cleared after every load, here and after each timed step below, so each
        // iteration starts with an empty cache.
        ClsSong::Cache().Clear();
    }
}
BENCHMARK(LoadOneSong)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The limit: the loader's queries stepped with every column read, no records
// made, each value added to sum. With payload, the bytes of every value read
// are added there: texts by their length, every other value (NULL included)
// as 8 bytes. False when a statement fails.
bool RawQuery(sqlite3* handle, const std::string& sql, int64_t& sum, double* payload)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
    const int columns = sqlite3_column_count(statement);
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW)
        for (int c = 0; c < columns; c++)
        {
            const bool text = sqlite3_column_type(statement, c) == SQLITE_TEXT;
            sum += text ? sqlite3_column_bytes(statement, c) : sqlite3_column_int64(statement, c);
            if (payload) *payload += text ? sqlite3_column_bytes(statement, c) : 8;
        }
    sqlite3_finalize(statement);
    return code == SQLITE_DONE;
}

// Returns false at the first query that fails, leaving later tables unread.
[[nodiscard]] bool RawLoad(const std::string& where, double* payload = nullptr)
{
    sqlite3* handle = ClsDatabase::Instance().Handle();
    // With a filter, every child query narrows by nested IN subqueries. For where = "id = 42",
    // regions read WHERE idState IN (SELECT id FROM States WHERE idSong IN (SELECT id FROM Songs
    // WHERE id = 42)). An empty filter reads every row of every table.
    const std::string songs = where.empty() ? "" : " WHERE " + where;
    const std::string children = where.empty() ? "" : " WHERE idSong IN (SELECT id FROM Songs" + songs + ")";
    // Pages already have a WHERE clause, so their state filter joins it with AND.
    const std::string states = where.empty() ? "" : " AND idState IN (SELECT id FROM States" + children + ")";
    const std::string ofStates =
        where.empty() ? "" : " WHERE idState IN (SELECT id FROM States" + children + ")";
    const std::string fromStates =
        where.empty() ? "" : " WHERE fromState IN (SELECT id FROM States" + children + ")";
    const std::string queries[] = {
        "SELECT id, lvxID, productID, directory, title, subtitle, composer, version, downloaded, key FROM "
        "Songs" +
            songs,
        "SELECT id, idSong, name, value, sequence FROM SongFacts" + children + " ORDER BY idSong, sequence",
        "SELECT id, idSong, name, sequence FROM Sections" + children + " ORDER BY idSong, sequence",
        "SELECT id, idSong, name, duration, levelAcoustic FROM States" + children,
        "SELECT id, idState, type, filename, offset FROM Regions" + ofStates,
        "SELECT id, idState, idArrangementSection, lyrics, offset FROM Pages WHERE idArrangementSection IS "
        "NULL" +
            states + " ORDER BY offset",
        "SELECT id, fromState, toSection, state, sequence FROM Transitions" + fromStates +
            " ORDER BY sequence",
    };
    int64_t sum = 0;
    for (const std::string& sql : queries)
        if (!RawQuery(handle, sql, sum, payload)) return false;
    // DoNotOptimize keeps the sum, and with it every column read, from being dropped.
    benchmark::DoNotOptimize(sum);
    return true;
}

void RawLoadOneSong(benchmark::State& state)
{
    Prepare(state);
    int64_t n = 0;
    for (auto _ : state)
        if (!RawLoad("id = " + std::to_string(SongOf(n++)))) return state.SkipWithError("raw load failed");
}
BENCHMARK(RawLoadOneSong)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The heap that the loaded songs hold, beside the bytes of every value the
// load reads (the raw load's columns, which are the records' own).
// Negative when the raw load fails.
double PayloadMegabytes()
{
    double bytes = 0;
    // Bytes become megabytes by dividing by 1e6; -1 marks a failed raw load, which the caller
    // turns into an error.
    return RawLoad("", &bytes) ? bytes / 1e6 : -1;
}

// Blocks in use, the allocator's own headers and rounding included, and the
// large ones it maps apart (a big bucket array).
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void LoadAllSongs(benchmark::State& state)
{
    Prepare(state);
    size_t held = 0;
    for (auto _ : state)
    {
        // The heap is measured around the load while the set still holds every song; held keeps
        // the last iteration's figure.
        const size_t before = HeapInUse();
        ClsSongSet set;
        // A full load must return all 5,000 songs.
        if (!set.LoadWhere(ClsString()) || set.Count() != songCount) state.SkipWithError("load failed");
        held = HeapInUse() - before;
        ClsSong::Cache().Clear();
    }
    state.counters["held_MB"] = double(held) / 1e6;
    // Payload is measured once after the loop, outside timing, by a raw load of every table.
    const double payload = PayloadMegabytes();
    if (payload < 0) return state.SkipWithError("raw load failed");
    state.counters["payload_MB"] = payload;
}
BENCHMARK(LoadAllSongs)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void RawLoadAllSongs(benchmark::State& state)
{
    Prepare(state);
    for (auto _ : state)
        if (!RawLoad("")) return state.SkipWithError("raw load failed");
}
BENCHMARK(RawLoadAllSongs)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 new songs from the server's JSON text into the database, rolled back
// afterwards.
void MergeSongsFromJson(benchmark::State& state)
{
    Prepare(state);
    // Ids from 5,001 on, so every merged song is new to the database.
    const ClsString reply = ClsString::FromText(SongsJson(songCount + 1, mergeCount).c_str());
    ClsDatabase& database = ClsDatabase::Instance();
    // Each iteration runs in its own transaction. The rollback, outside timing, takes the 1,000
    // songs out again, so the next iteration merges into the same database.
    for (auto _ : state)
    {
        (void)database.Begin();
        ClsSongSet stored;
        ClsSongSet newer;
        if (!newer.LoadFromJson(reply) || !stored.Apply(newer, MergeAll)) state.SkipWithError("merge failed");
        state.PauseTiming();
        (void)database.Rollback();
        ClsSong::Cache().Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(MergeSongsFromJson)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The limit: the same rows, no JSON read, through one reused statement per
// table.
void RawInsertSongsWithoutJson(benchmark::State& state)
{
    Prepare(state);
    sqlite3* handle = ClsDatabase::Instance().Handle();
    // Only ids and counters are bound; every other value is a literal, so no text is bound at all.
    // ?1 serves as both id and lvxID.
    const char* inserts[] = {
        "INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, composer, version, downloaded, "
        "key) "
        "VALUES(?1, ?1, 'p', 'dir', 'title', '', 'Writer', 1, 0, 'G')",
        "INSERT INTO SongFacts(id, idSong, name, value, sequence) VALUES(?1, ?2, 'Fact', 'Value', ?3)",
        "INSERT INTO Sections(id, idSong, name, sequence) VALUES(?1, ?2, 'Section', ?3)",
        "INSERT INTO States(id, idSong, name, duration, levelAcoustic) VALUES(?1, ?2, 'State', 8.5, 1.0)",
        "INSERT INTO Regions(id, idState, type, filename, offset) VALUES(?1, ?2, ?3, 'file.ogg', 0.0)",
        "INSERT INTO Pages(id, idState, idArrangementSection, lyrics, offset) VALUES(?1, ?2, NULL, '[%B]Line "
        "one "
        "of\n[%6]Line two', 0.5)",
        "INSERT INTO Transitions(id, fromState, toSection, state, sequence) VALUES(?1, ?2, ?3, ?4, ?5)",
    };
    for (auto _ : state)
    {
        sqlite3_exec(handle, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        // Seven statements, one per table in schema order, prepared once per iteration and reused
        // for every row.
        sqlite3_stmt* statements[7];
        for (int i = 0; i < 7; i++)
            sqlite3_prepare_v2(handle, inserts[i], -1, &statements[i], nullptr);
        // Binds values to parameters 1, 2, ... in order, steps and resets, so the next row can
        // reuse the statement.
        auto run = [](sqlite3_stmt* statement, std::initializer_list<int64_t> values)
        {
            int index = 1;
            for (int64_t value : values)
                sqlite3_bind_int64(statement, index++, value);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        };
        // The same ids as the merge: 5,001 to 6,000.
        for (int64_t song = songCount + 1; song <= songCount + mergeCount; song++)
        {
            const ClsSongRows rows{song};
            run(statements[0], {song});
            for (int n = 0; n < factsPerSong; n++)
                run(statements[1], {rows.Fact(n), song, n});
            for (int n = 0; n < sectionsPerSong; n++)
                run(statements[2], {rows.Section(n), song, n});
            for (int n = 0; n < statesPerSong; n++)
            {
                run(statements[3], {rows.State(n), song});
                for (int r = 0; r < regionsPerState; r++)
                    run(statements[4], {rows.Region(n * regionsPerState + r), rows.State(n), r + 1});
                run(statements[5], {rows.Page(n), rows.State(n)});
            }
            for (int n = 0; n < transitionsPerSong; n++)
                run(statements[6], {rows.Transition(n), rows.State(rows.TransitionFrom(n)),
                                    rows.Section(rows.TransitionTo(n)), rows.State(rows.TransitionState(n)),
                                    n / statesPerSong});
        }
        for (sqlite3_stmt* statement : statements)
            sqlite3_finalize(statement);
        state.PauseTiming();
        sqlite3_exec(handle, "ROLLBACK;", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(RawInsertSongsWithoutJson)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Binds the named members of a record, in order, from the first parameter
// on, and steps the statement; false when the row is not stored.
bool InsertMembers(sqlite3_stmt* statement, const rapidjson::Value& record,
                   std::initializer_list<const char*> names)
{
    // Integers are tried before other numbers, so 1 binds as an integer and 8.5 as a real. Strings
    // are bound without a copy, pointing into the document, which lives until after the step. A
    // missing member or a value of any other type returns false before stepping.
    int index = 1;
    for (const char* name : names)
    {
        const auto member = record.FindMember(name);
        if (member == record.MemberEnd()) return false;
        const rapidjson::Value& value = member->value;
        if (value.IsString())
            sqlite3_bind_text(statement, index++, value.GetString(), int(value.GetStringLength()), SQLITE_STATIC);
        else if (value.IsInt64())
            sqlite3_bind_int64(statement, index++, value.GetInt64());
        else if (value.IsNumber())
            sqlite3_bind_double(statement, index++, value.GetDouble());
        else
            return false;
    }
    const bool stored = sqlite3_step(statement) == SQLITE_DONE;
    // The reset runs even after a failed step, so the statement can take the next row.
    return sqlite3_reset(statement) == SQLITE_OK && stored;
}

// The merge's job on new songs done the plain way: the reply parsed with
// RapidJSON and every column bound from its document, through one reused
// statement per table.
void RapidJsonParseAndInsertSongs(benchmark::State& state)
{
    Prepare(state);
    sqlite3* handle = ClsDatabase::Instance().Handle();
    const std::string reply = SongsJson(songCount + 1, mergeCount);
    // downloaded is a literal 0, so Songs binds nine members for its nine placeholders.
    const char* inserts[] = {
        ("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, composer, version, "
         "downloaded, key) VALUES(?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
        "INSERT INTO SongFacts(id, idSong, name, value, sequence) VALUES(?, ?, ?, ?, ?)",
        "INSERT INTO Sections(id, idSong, name, sequence) VALUES(?, ?, ?, ?)",
        "INSERT INTO States(id, idSong, name, duration, levelAcoustic) VALUES(?, ?, ?, ?, ?)",
        "INSERT INTO Regions(id, idState, type, filename, offset) VALUES(?, ?, ?, ?, ?)",
        "INSERT INTO Pages(id, idState, idArrangementSection, lyrics, offset) VALUES(?, ?, NULL, ?, ?)",
        "INSERT INTO Transitions(id, fromState, toSection, state, sequence) VALUES(?, ?, ?, ?, ?)",
    };
    for (auto _ : state)
    {
        sqlite3_exec(handle, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_stmt* statements[7];
        for (int i = 0; i < 7; i++)
            sqlite3_prepare_v2(handle, inserts[i], -1, &statements[i], nullptr);
        rapidjson::Document document;
        // A reply that does not parse as an array leaves an empty one to walk, with ok false to
        // report.
        bool ok = !document.Parse(reply.c_str()).HasParseError() && document.IsArray();
        if (!ok) document.SetArray();
        for (const rapidjson::Value& song : document.GetArray())
        {
            // Once ok is false, the && skips every later insert, though the loops still walk the
            // document.
            ok = ok && InsertMembers(statements[0], song,
                                     {"id", "lvxID", "productID", "directory", "title", "subtitle", "composer",
                                      "version", "key"});
            for (const rapidjson::Value& fact : song["facts"].GetArray())
                ok = ok && InsertMembers(statements[1], fact, {"id", "idSong", "name", "value", "sequence"});
            for (const rapidjson::Value& section : song["sections"].GetArray())
                ok = ok && InsertMembers(statements[2], section, {"id", "idSong", "name", "sequence"});
            for (const rapidjson::Value& songState : song["states"].GetArray())
            {
                ok = ok && InsertMembers(statements[3], songState,
                                         {"id", "idSong", "name", "duration", "levelAcoustic"});
                for (const rapidjson::Value& region : songState["regions"].GetArray())
                    ok = ok && InsertMembers(statements[4], region, {"id", "idState", "type", "filename", "offset"});
                for (const rapidjson::Value& page : songState["pages"].GetArray())
                    ok = ok && InsertMembers(statements[5], page, {"id", "idState", "lyrics", "offset"});
            }
            for (const rapidjson::Value& transition : song["transitions"].GetArray())
            {
                // Transitions are bare arrays: element k binds parameter k + 1, in the order
                // SongJson writes them (id, from, to, state, sequence).
                for (rapidjson::SizeType k = 0; k < transition.Size(); k++)
                    sqlite3_bind_int64(statements[6], int(k) + 1, transition[k].GetInt64());
                ok = ok && sqlite3_step(statements[6]) == SQLITE_DONE && sqlite3_reset(statements[6]) == SQLITE_OK;
            }
        }
        for (sqlite3_stmt* statement : statements)
            sqlite3_finalize(statement);
        state.PauseTiming();
        sqlite3_exec(handle, "ROLLBACK;", nullptr, nullptr, nullptr);
        // The failure is reported only after the rollback, so the tables are back as they were.
        if (!ok) state.SkipWithError("plain merge failed");
        state.ResumeTiming();
    }
}
BENCHMARK(RapidJsonParseAndInsertSongs)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A stored song updated from a newer version that lacks 10 of its states and
// the transitions that name them, rolled back afterwards.
void UpdateFromRemovingStates(benchmark::State& state)
{
    Prepare(state);
    ClsDatabase& database = ClsDatabase::Instance();
    int64_t n = 0;
    for (auto _ : state)
    {
        // Everything but UpdateFrom runs with the clock paused: the two loads, the trimming, and
        // the transaction's start and rollback.
        state.PauseTiming();
        const int64_t id = SongOf(n++);
        ClsSongSet storedSet;
        ClsSongSet newerSet;
        ClsPointer<ClsSong> stored;
        ClsPointer<ClsSong> newer;
        if (!storedSet.LoadById(id, stored) || !newerSet.LoadById(id, newer))
            state.SkipWithError("load failed");
        const ClsSongRows rows{id};
        // The last ten states, 20 to 29, are taken from the newer copy.
        for (int s = statesPerSong - 10; s < statesPerSong; s++)
        {
            ClsStateSet::Node* node = nullptr;
            if (newer->states.Find(rows.State(s), node)) newer->states.RemoveNode(node);
        }
        for (int t = 0; t < transitionsPerSong; t++)
        {
            ClsTransitionSet::Node* node = nullptr;
            // A transition goes when it leaves or passes through one of those states. t = 3 (from
            // 3, through 21) and t = 25 (from 25) go; t = 13 (from 13, through 1) stays.
            if ((rows.TransitionFrom(t) >= statesPerSong - 10 ||
                 rows.TransitionState(t) >= statesPerSong - 10) &&
                newer->transitions.Find(rows.Transition(t), node))
                newer->transitions.RemoveNode(node);
        }
        (void)database.Begin();
        state.ResumeTiming();
        if (!stored->UpdateFrom(*newer)) state.SkipWithError("update failed");
        state.PauseTiming();
        (void)database.Rollback();
        newer->ReleaseStates();
        ClsSong::Cache().Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(UpdateFromRemovingStates)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The limit: the same rows deleted with one statement per table.
void RawDeleteStates(benchmark::State& state)
{
    Prepare(state);
    sqlite3* handle = ClsDatabase::Instance().Handle();
    int64_t n = 0;
    for (auto _ : state)
    {
        const ClsSongRows rows{SongOf(n++)};
        // The removed states of song s have ids s·1,000 + 120 to s·1,000 + 129; for song 1, that
        // is BETWEEN 1120 AND 1129.
        const std::string first = std::to_string(rows.State(statesPerSong - 10));
        const std::string last = std::to_string(rows.State(statesPerSong - 1));
        const std::string range = " BETWEEN " + first + " AND " + last;
        sqlite3_exec(handle, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        // Transitions go first, then regions and pages, then the states themselves: each table
        // before the rows its ids point at. The same leave-or-pass-through rule as the update's
        // trimming applies.
        for (const std::string& sql :
             {"DELETE FROM Transitions WHERE fromState" + range + " OR state" + range,
              "DELETE FROM Regions WHERE idState" + range, "DELETE FROM Pages WHERE idState" + range,
              "DELETE FROM States WHERE id" + range})
            sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(handle, "ROLLBACK;", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(RawDeleteStates)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace
