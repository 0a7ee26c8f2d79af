// The start-up check of a library of 5,000 full songs (10 sections, 30
// states, 90 regions, 30 pages, 100 transitions and 5 facts each, in the
// program's own schema with its indexes), as a start meets it: after a clean
// end (the file as that end left it: no full check), after an unclean end
// (the check that compares every index with its table), and on a file
// damaged outside its rows (the check, then every row carried into a new
// file); beside opening the file alone, a start without the check, and
// beside SQLite's quick check, which leaves the indexes unchecked. Each with
// the file in the page cache (warm, argument 0) and read from the disk
// (cold, 1): run it with TMPDIR on a disk, not on tmpfs.

#include "BenchDatabasePath.h"
#include "PageCache.h"
#include "data/Database.h"
#include "data/DatabaseFile.h"
#include "data/DatabaseRepair.h"
#include "data/Recordset.h"
#include "data/Settings.h"
#include "library/DatabaseUpgrade.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int songCount = 5000;
// Ids of one song's children: song * stride + n.
constexpr int64_t stride = 1000;

struct ChildTable
{
    const char* name;
    int perSong;
};
constexpr ChildTable childTables[] = {{"Sections", 10}, {"States", 30},       {"Regions", 90},
                                      {"Pages", 30},    {"Transitions", 100}, {"SongFacts", 5}};
constexpr int statesPerSong = 30;

struct Column
{
    std::string name;
    std::string type;
};

std::vector<Column> Columns(sqlite3* handle, const char* table)
{
    std::vector<Column> columns;
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("PRAGMA table_info(") + table + ")";
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return columns;
    while (sqlite3_step(statement) == SQLITE_ROW)
        columns.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                           reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))});
    sqlite3_finalize(statement);
    return columns;
}

// Rows whose every column holds a value of its type: a reference to a song
// or a state points at one of the same song, every other number and text is
// the row's own, so that each index holds as many keys as its table rows.
bool FillTable(sqlite3* handle, const char* table, int perSong)
{
    const std::vector<Column> columns = Columns(handle, table);
    std::string sql = std::string("INSERT INTO ") + table + " VALUES (";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += i == 0 ? "?" : ",?";
    sql += ")";
    sqlite3_stmt* statement = nullptr;
    if (columns.empty() || sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    for (int64_t song = 1; ok && song <= songCount; ++song)
        for (int64_t n = 0; ok && n < perSong; ++n)
        {
            const int64_t id = perSong == 1 ? song : song * stride + n;
            for (size_t i = 0; i < columns.size(); ++i)
            {
                const Column& column = columns[i];
                const int index = static_cast<int>(i) + 1;
                if (column.name == "id")
                    sqlite3_bind_int64(statement, index, id);
                else if (column.name == "idSong")
                    sqlite3_bind_int64(statement, index, song);
                else if (column.name == "idState" || column.name == "fromState" || column.name == "state")
                    sqlite3_bind_int64(statement, index, song * stride + n % statesPerSong);
                else if (column.type.find("INT") != std::string::npos)
                    sqlite3_bind_int64(statement, index, id);
                else if (column.type.find("REAL") != std::string::npos)
                    sqlite3_bind_double(statement, index, 1.5);
                else
                    sqlite3_bind_text(statement, index, (column.name + " " + std::to_string(id)).c_str(), -1,
                                      SQLITE_TRANSIENT);
            }
            ok = sqlite3_step(statement) == SQLITE_DONE && sqlite3_reset(statement) == SQLITE_OK;
        }
    sqlite3_finalize(statement);
    return ok;
}

// The library file, made once for the whole run.
const std::string& Library()
{
    static const std::string path = []
    {
        const std::string file = BenchDatabasePath("bench-check");
        std::filesystem::remove(file);
        ClsDatabase& database = ClsDatabase::Instance();
        ClsString error;
        bool ok = database.Open(ClsString::FromText(file.c_str()), 30000) && UpgradeDatabase(error);
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        sqlite3* handle = nullptr;
        ok = ok && sqlite3_open(file.c_str(), &handle) == SQLITE_OK &&
             sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
             FillTable(handle, "Songs", 1);
        for (const ChildTable& table : childTables)
            ok = ok && FillTable(handle, table.name, table.perSong);
        ok = ok && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(handle);
        return ok ? file : std::string();
    }();
    return path;
}

// The folder of the start's client.db, which is a copy of the library.
const std::string& Folder()
{
    static const std::string folder = []
    {
        std::string path = BenchDatabasePath("bench-check-folder");
        path.resize(path.size() - 3);
        std::filesystem::create_directories(path);
        return path + "/";
    }();
    return folder;
}

std::string ClientDb()
{
    return Folder() + "client.db";
}

ClsString FolderText()
{
    return ClsString::FromText(Folder().c_str());
}

// The library with one page past its end that nothing uses, as the header
// counts it: damage outside the rows.
const std::string& DamagedLibrary()
{
    static const std::string path = []
    {
        const std::string file = BenchDatabasePath("bench-check-damaged");
        std::filesystem::copy_file(Library(), file, std::filesystem::copy_options::overwrite_existing);
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char header[32] = {};
        bytes.read(reinterpret_cast<char*>(header), sizeof header);
        const uint32_t pageSize = header[16] << 8 | header[17];
        const uint32_t pages = static_cast<uint32_t>(std::filesystem::file_size(file) / pageSize) + 1;
        for (int i = 0; i < 4; i++)
            header[28 + i] = static_cast<unsigned char>(pages >> (24 - 8 * i));
        bytes.seekp(0);
        bytes.write(reinterpret_cast<const char*>(header), sizeof header);
        bytes.seekp(0, std::ios::end);
        bytes.write(std::string(pageSize, '\0').data(), pageSize);
        return bytes.flush() ? file : std::string();
    }();
    return path;
}

// Before each start: client.db is a fresh copy of source when one is given,
// and out of the page cache when the start is a cold one.
bool PrepareStart(benchmark::State& state, const std::string& source)
{
    if (!source.empty())
    {
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        std::filesystem::copy_file(source, ClientDb());
    }
    if (state.range(0) == 1 && !DropFromPageCache(ClientDb()))
    {
        state.SkipWithError("the file stays in the page cache (tmpfs?)");
        return false;
    }
    return true;
}

// Each start's client.db is a copy of the library: the starts after an end
// leave it as it is.
bool CopyLibrary(benchmark::State& state)
{
    if (Library().empty() || !PrepareStart(state, Library()))
    {
        if (!state.error_occurred()) state.SkipWithError("no library");
        return false;
    }
    return true;
}

// A start without the check: the open and its foreign-key audit.
void PlainOpen(benchmark::State& state)
{
    if (!CopyLibrary(state)) return;
    const ClsString path = ClsString::FromText(ClientDb().c_str());
    for (auto _ : state)
    {
        state.PauseTiming();
        const bool prepared = PrepareStart(state, std::string());
        state.ResumeTiming();
        ClsDatabase database;
        if (!prepared || !database.Open(path, 30000) || !database.Close()) state.SkipWithError("open failed");
    }
}

// The file as the last clean end left it: the full check is skipped.
void StartAfterACleanEnd(benchmark::State& state)
{
    if (!CopyLibrary(state)) return;
    const ClsString path = ClsString::FromText(ClientDb().c_str());
    for (auto _ : state)
    {
        state.PauseTiming();
        // Marked first: the mark reads the file's header, which a cold start must not find cached.
        const bool prepared = MarkCleanEnd(FolderText()) && PrepareStart(state, std::string());
        state.ResumeTiming();
        ClsDatabase database;
        if (!prepared || !TakeCleanEnd(FolderText()) || !database.Open(path, 30000) || !database.Close())
            state.SkipWithError("the clean start failed");
    }
}

// No mark of a clean end: the full check.
void StartAfterAnUncleanEnd(benchmark::State& state)
{
    if (!CopyLibrary(state)) return;
    const ClsString path = ClsString::FromText(ClientDb().c_str());
    for (auto _ : state)
    {
        state.PauseTiming();
        const bool prepared = PrepareStart(state, std::string());
        state.ResumeTiming();
        ClsDatabase database;
        if (!prepared || TakeCleanEnd(FolderText()) || !database.Open(path, 30000) ||
            !database.CheckIntegrity() || !database.Close())
            state.SkipWithError("check failed");
    }
    state.counters["MiB"] = static_cast<double>(std::filesystem::file_size(Library())) / (1 << 20);
}

// Damage outside the rows: the full check finds it, and every row goes into
// a new file that takes the old one's place.
void StartOnADamagedFile(benchmark::State& state)
{
    const ClsString path = ClsString::FromText(ClientDb().c_str());
    for (auto _ : state)
    {
        state.PauseTiming();
        const bool prepared = !DamagedLibrary().empty() && PrepareStart(state, DamagedLibrary());
        state.ResumeTiming();
        ClsDatabase database;
        ClsDatabaseRescue rescue;
        if (!prepared || !database.Open(path, 30000) || database.CheckIntegrity() ||
            !MendDatabase(database, FolderText(), ClsDateTime::NowUtc(), 30000, rescue) ||
            rescue.mend != ClsDatabaseMend::RowsCarried || !database.Close())
            state.SkipWithError("the mend failed");
    }
}

// The limit of a check that reads every page once, without the indexes'
// comparison with their tables.
void OpenWithQuickCheck(benchmark::State& state)
{
    const ClsString path = ClsString::FromText(Library().c_str());
    for (auto _ : state)
    {
        ClsDatabase database;
        ClsRecordset check(database);
        ClsString verdict;
        if (!database.Open(path, 30000) || !check.Prepare(ClsString::FromText("PRAGMA quick_check")) ||
            !check.Next(true) || !check.GetText(0, verdict) || !verdict.EqualsText("ok"))
            state.SkipWithError("quick check failed");
    }
}

} // namespace

BENCHMARK(PlainOpen)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(StartAfterACleanEnd)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(StartAfterAnUncleanEnd)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(StartOnADamagedFile)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenWithQuickCheck)->Unit(benchmark::kMillisecond);
