#pragma once

// Fault injection under the data layer, the way SQLite tests itself: a VFS
// over the default one that passes every call through, except that it counts
// the reads, writes and syncs of every file it opened (databases, journals,
// temporary files; their truncations, size queries and locks too when asked)
// and makes the chosen one fail, or ends the process there. A truncation
// comes only after a fault (SQLite cuts the database file back when it rolls
// back a commit that failed after writing pages past the old end), so it
// fails as a second fault of the run when asked. SQLite ends the
// transaction by itself after most such failures, so they say little about
// the program's own rollback: a step fault makes the nth row that the
// program inserts, updates or deletes fail instead, as a constraint would,
// and the transaction stays open for the program to end.
// Shared by the data and library suites (header only).

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/Database.h"
#include "data/Settings.h"

class ClsFaultVfs
{
public:
    enum class Fault
    {
        IoError,
        Full,
        Busy,
        NoMemory,
        // The nth row written through a connection that WatchSteps prepared
        // fails with SQLITE_CONSTRAINT; file operations pass.
        Step,
        // Not a result: the process ends by SIGKILL before the operation.
        Kill,
    };

    // While one lives, it is the default VFS: connections opened meanwhile
    // go through it, disarmed until Arm.
    class ClsScope
    {
    public:
        ClsScope()
        {
            Disarm();
            base = sqlite3_vfs_find(nullptr);
            vfs = *base;
            vfs.zName = "lumivox-fault";
            vfs.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
            vfs.xOpen = Open;
            vfs.pNext = nullptr;
            sqlite3_vfs_register(&vfs, 1);
        }
        ~ClsScope()
        {
            Disarm();
            readOnlyDatabases = false;
            sqlite3_vfs_register(base, 1);
            sqlite3_vfs_unregister(&vfs);
        }
        ClsScope(const ClsScope&) = delete;
        ClsScope& operator=(const ClsScope&) = delete;
    };

    // Which file operations count: reads, writes and syncs, or every one
    // that can fail (truncations, size queries and locks as well).
    enum class Counted
    {
        Data,
        Every,
    };

    // The nth counted operation from now on (1 for the next) meets fault;
    // with truncationToo, the first truncation after it fails as well.
    static void Arm(Fault fault, int64_t n, Counted counted = Counted::Data, bool truncationToo = false)
    {
        state.truncationToo = truncationToo;
        state.truncatedAfterFault = false;
        state.fault = fault;
        state.target = n;
        state.count = 0;
        state.every = 0;
        state.steps = 0;
        state.counted = counted;
        state.fired = false;
    }
    static void Disarm() { state.target = 0; }
    // The I/O error codes that faults gave since the last call, so that a
    // loop shows which kinds of file operation it failed.
    static std::set<int> TakeIoErrorsGiven() { return std::exchange(ioErrorsGiven, {}); }
    // Main database files opened from now on are read-only, as a file that
    // the user may not write is (whatever its mode, root may write it).
    static void OpenDatabasesReadOnly(bool on) { readOnlyDatabases = on; }
    static bool Fired() { return state.fired; }
    // A truncation came after the fault fired, in this run.
    static bool TruncatedAfterFault() { return state.truncatedAfterFault; }
    // Operations counted since Arm.
    static int64_t Count() { return state.count; }
    // Every file operation that can fail since Arm, whether counted or not.
    static int64_t EveryCount() { return state.every; }
    // Rows written since Arm through a watched connection.
    static int64_t Steps() { return state.steps; }

    // Makes every row that the connection inserts, updates or deletes in a
    // table that exists now a counted step. The triggers live in the
    // connection's temporary schema: the file is not changed.
    [[nodiscard]] static bool WatchSteps(sqlite3* handle)
    {
        if (sqlite3_create_function(handle, "lumivox_fault_step", 0, SQLITE_UTF8, nullptr, StepFunction,
                                    nullptr, nullptr) != SQLITE_OK)
            return false;
        std::vector<std::string> tables;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle,
                               "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE "
                               "'sqlite\\_%' ESCAPE '\\'",
                               -1, &statement, nullptr) != SQLITE_OK)
            return false;
        while (sqlite3_step(statement) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        if (sqlite3_finalize(statement) != SQLITE_OK) return false;
        for (size_t index = 0; index < tables.size(); index++)
            for (const char* write : {"INSERT", "UPDATE", "DELETE"})
            {
                const std::string sql = "CREATE TEMP TRIGGER lumivox_fault_" + std::to_string(index) + "_" +
                                        write + " BEFORE " + write + " ON main.\"" + tables[index] +
                                        "\" WHEN lumivox_fault_step() BEGIN SELECT RAISE(ABORT, "
                                        "'injected step failure'); END";
                if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
            }
        return true;
    }

    static const char* Name(Fault fault)
    {
        switch (fault)
        {
        case Fault::IoError:
            return "SQLITE_IOERR";
        case Fault::Full:
            return "SQLITE_FULL";
        case Fault::Busy:
            return "SQLITE_BUSY";
        case Fault::NoMemory:
            return "SQLITE_NOMEM";
        case Fault::Step:
            return "a failed step";
        case Fault::Kill:
            return "SIGKILL";
        }
        return "";
    }

private:
    struct File
    {
        sqlite3_file base;
        sqlite3_file* inner;
    };
    struct State
    {
        Fault fault;
        int64_t target;
        int64_t count;
        int64_t every;
        int64_t steps;
        Counted counted;
        bool fired;
        bool truncationToo;
        bool truncatedAfterFault;
    };
    static inline State state{Fault::IoError, 0, 0, 0, 0, Counted::Data, false, false, false};
    static inline bool readOnlyDatabases = false;
    static inline std::set<int> ioErrorsGiven;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_vfs* base = nullptr;

    static sqlite3_file* Inner(sqlite3_file* file) { return reinterpret_cast<File*>(file)->inner; }

    // The code the counted operation gives: SQLITE_OK to go on.
    static int Count(int ioError)
    {
        if (state.target != 0) ++state.every;
        if (state.target == 0 || ++state.count != state.target || state.fault == Fault::Step)
            return SQLITE_OK;
        state.fired = true;
        switch (state.fault)
        {
        case Fault::IoError:
            ioErrorsGiven.insert(ioError);
            return ioError;
        case Fault::Full:
            return SQLITE_FULL;
        case Fault::Busy:
            return SQLITE_BUSY;
        case Fault::NoMemory:
            return SQLITE_IOERR_NOMEM;
        case Fault::Step:
            break;
        case Fault::Kill:
            std::raise(SIGKILL);
        }
        return SQLITE_OK;
    }
    // The operations that only the loops count.
    static int CountEvery(int ioError)
    {
        if (state.counted == Counted::Every) return Count(ioError);
        if (state.target != 0) ++state.every;
        return SQLITE_OK;
    }

    // Whether the row about to be written fails: 1 raises the failure.
    static void StepFunction(sqlite3_context* context, int, sqlite3_value**)
    {
        bool fails = false;
        if (state.target != 0 && ++state.steps == state.target && state.fault == Fault::Step)
            fails = state.fired = true;
        sqlite3_result_int(context, fails ? 1 : 0);
    }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        File* wrapper = reinterpret_cast<File*>(file);
        wrapper->inner = reinterpret_cast<sqlite3_file*>(wrapper + 1);
        wrapper->base.pMethods = nullptr;
        if (readOnlyDatabases && (flags & SQLITE_OPEN_MAIN_DB) != 0)
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        const int code = base->xOpen(base, name, wrapper->inner, flags, outFlags);
        if (wrapper->inner->pMethods) wrapper->base.pMethods = &methods;
        return code;
    }
    static int Close(sqlite3_file* file) { return Inner(file)->pMethods->xClose(Inner(file)); }
    static int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
    {
        const int code = Count(SQLITE_IOERR_READ);
        return code != SQLITE_OK ? code : Inner(file)->pMethods->xRead(Inner(file), buffer, amount, offset);
    }
    static int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
    {
        const int code = Count(SQLITE_IOERR_WRITE);
        return code != SQLITE_OK ? code : Inner(file)->pMethods->xWrite(Inner(file), buffer, amount, offset);
    }
    static int Truncate(sqlite3_file* file, sqlite3_int64 size)
    {
        if (state.target != 0 && state.fired && !state.truncatedAfterFault)
        {
            state.truncatedAfterFault = true;
            if (state.truncationToo)
            {
                ioErrorsGiven.insert(SQLITE_IOERR_TRUNCATE);
                return SQLITE_IOERR_TRUNCATE;
            }
        }
        const int code = CountEvery(SQLITE_IOERR_TRUNCATE);
        return code != SQLITE_OK ? code : Inner(file)->pMethods->xTruncate(Inner(file), size);
    }
    static int Sync(sqlite3_file* file, int flags)
    {
        const int code = Count(SQLITE_IOERR_FSYNC);
        return code != SQLITE_OK ? code : Inner(file)->pMethods->xSync(Inner(file), flags);
    }
    static int FileSize(sqlite3_file* file, sqlite3_int64* size)
    {
        const int code = CountEvery(SQLITE_IOERR_FSTAT);
        return code != SQLITE_OK ? code : Inner(file)->pMethods->xFileSize(Inner(file), size);
    }
    static int Lock(sqlite3_file* file, int level)
    {
        const int code = CountEvery(SQLITE_IOERR_LOCK);
        return code != SQLITE_OK ? code : Inner(file)->pMethods->xLock(Inner(file), level);
    }
    static int Unlock(sqlite3_file* file, int level)
    {
        return Inner(file)->pMethods->xUnlock(Inner(file), level);
    }
    static int CheckReservedLock(sqlite3_file* file, int* out)
    {
        return Inner(file)->pMethods->xCheckReservedLock(Inner(file), out);
    }
    static int FileControl(sqlite3_file* file, int op, void* argument)
    {
        return Inner(file)->pMethods->xFileControl(Inner(file), op, argument);
    }
    static int SectorSize(sqlite3_file* file) { return Inner(file)->pMethods->xSectorSize(Inner(file)); }
    static int DeviceCharacteristics(sqlite3_file* file)
    {
        return Inner(file)->pMethods->xDeviceCharacteristics(Inner(file));
    }
    static int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
    {
        return Inner(file)->pMethods->xShmMap(Inner(file), page, size, extend, out);
    }
    static int ShmLock(sqlite3_file* file, int offset, int n, int flags)
    {
        return Inner(file)->pMethods->xShmLock(Inner(file), offset, n, flags);
    }
    static void ShmBarrier(sqlite3_file* file) { Inner(file)->pMethods->xShmBarrier(Inner(file)); }
    static int ShmUnmap(sqlite3_file* file, int deleteFlag)
    {
        return Inner(file)->pMethods->xShmUnmap(Inner(file), deleteFlag);
    }
    // Memory-mapped reads would pass the count by; refused, SQLite reads.
    static int Fetch(sqlite3_file*, sqlite3_int64, int, void** out)
    {
        *out = nullptr;
        return SQLITE_OK;
    }
    static int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

    static inline const sqlite3_io_methods methods = {
        3,
        Close,
        Read,
        Write,
        Truncate,
        Sync,
        FileSize,
        Lock,
        Unlock,
        CheckReservedLock,
        FileControl,
        SectorSize,
        DeviceCharacteristics,
        ShmMap,
        ShmLock,
        ShmBarrier,
        ShmUnmap,
        Fetch,
        Unfetch,
    };
};

// A database file as text: every schema entry (tables, indexes, triggers,
// views), the rows of every table and what SQLite's integrity check says of
// the file, which reads every index against its table. Two files hold the
// same data exactly when their dumps are equal.
inline std::string DumpDatabase(const std::filesystem::path& path)
{
    sqlite3* handle = nullptr;
    std::string dump;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        sqlite3_close(handle);
        return "<cannot open>";
    }
    // Every column of every row of a query, a line each, after prefix.
    auto rows = [&](const std::string& sql, const std::string& prefix)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        {
            dump += "<unreadable: " + sql + ">\n";
            return;
        }
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW)
        {
            dump += prefix;
            for (int column = 0; column < sqlite3_column_count(statement); column++)
            {
                const unsigned char* text = sqlite3_column_text(statement, column);
                dump += '|';
                dump += std::to_string(sqlite3_column_type(statement, column));
                dump += ':';
                if (text) dump += reinterpret_cast<const char*>(text);
            }
            dump += "\n";
        }
        if (code != SQLITE_DONE) dump += "<read failed: " + sql + ">\n";
        sqlite3_finalize(statement);
    };
    rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name", "schema:");
    std::vector<std::string> tables;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1,
                           &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    for (const std::string& table : tables)
        rows("SELECT * FROM \"" + table + "\" ORDER BY rowid", table + ":");
    rows("PRAGMA integrity_check", "integrity:");
    sqlite3_close(handle);
    return dump;
}

// Where two dumps part: the first line that differs, or empty when equal.
inline std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    size_t line = 0;
    while (true)
    {
        const size_t a = expected.find('\n', line);
        const size_t b = actual.find('\n', line);
        const std::string left = expected.substr(line, a == std::string::npos ? a : a - line);
        const std::string right = actual.substr(line, b == std::string::npos ? b : b - line);
        if (left != right) return "expected \"" + left + "\", found \"" + right + "\"";
        if (a == std::string::npos || b == std::string::npos) return "";
        line = a + 1;
    }
}

// One operation run against every fault at every counted operation it makes:
// for each fault and n = 1, 2, ... the database file is put back as the
// pristine copy holds it, opened, the nth operation faulted and the
// operation run. Then either it reported failure and the file holds exactly
// what the copy holds, or it succeeded and the file holds exactly what an
// unfaulted run leaves; no transaction is left open either way. The file
// faults count reads, writes and syncs; the I/O errors count every file
// operation that can fail, since truncations, size queries and locks fail
// that way. The step faults count the rows that the operation writes, and
// every other one of them runs the operation inside a transaction of the
// loop's own, committed whatever the operation said, as a caller that
// gathers several pieces of work does: a piece that failed must make that
// commit fail too. A run whose rollback truncated the file after its fault
// runs again with that truncation failing as well. n runs up to the number
// of counted operations of an unfaulted run (each of them up to `dense`,
// evenly sampled beyond), and every faulted run must meet its fault.
class ClsFaultLoop
{
public:
    using Operation = std::function<bool()>;
    // Run on the open database before each run, unfaulted: what a process
    // does before the operation (the caches it empties, a user it logs in).
    using Prepare = std::function<void()>;

    // source: the database file as the operation finds it, closed.
    ClsFaultLoop(const std::filesystem::path& source, Prepare prepare, Operation operation)
        // Named after the whole source path: tests of several processes run at once.
        : source(source),
          file(WorkFolder() / (std::to_string(std::hash<std::string>{}(source.string())) + ".fault.db")),
          prepare(std::move(prepare)), operation(std::move(operation))
    {
    }

    // Runs every fault; every n up to dense, then samples so that a fault
    // takes about dense + sampled runs. Gives the number of faulted runs.
    int64_t Run(int64_t dense = 64, int64_t sampled = 64)
    {
        const std::filesystem::path pristine = file.string() + ".pristine";
        std::filesystem::copy_file(source, pristine, std::filesystem::copy_options::overwrite_existing);
        ClsFaultVfs::ClsScope scope;
        ClsFaultVfs::TakeIoErrorsGiven();
        const std::string before = DumpDatabase(pristine);
        EXPECT_TRUE(RunOnce(pristine, ClsFaultVfs::Fault::IoError, 0, false).ok) << "the unfaulted run fails";
        const std::string after = DumpDatabase(file);
        EXPECT_NE(FirstDifference(before, after), "")
            << "the operation changes nothing: the loop would prove nothing";
        EXPECT_TRUE(RunOnce(pristine, ClsFaultVfs::Fault::Step, 0, false).ok)
            << "the unfaulted run fails with its rows counted";
        EXPECT_EQ(FirstDifference(after, DumpDatabase(file)), "")
            << "counting the rows changes what is written";
        EXPECT_GT(operations, 0);
        EXPECT_GT(steps, 0);
        int64_t total = 0;
        for (ClsFaultVfs::Fault fault :
             {ClsFaultVfs::Fault::IoError, ClsFaultVfs::Fault::Full, ClsFaultVfs::Fault::Busy,
              ClsFaultVfs::Fault::NoMemory, ClsFaultVfs::Fault::Step})
        {
            const int64_t count = fault == ClsFaultVfs::Fault::Step      ? steps
                                  : fault == ClsFaultVfs::Fault::IoError ? everyOperation
                                                                         : operations;
            const int64_t stride = std::max<int64_t>(1, count / std::max<int64_t>(1, sampled));
            for (int64_t n = 1; n <= count && !testing::Test::HasFailure(); n += n < dense ? 1 : stride)
            {
                const bool nested = fault == ClsFaultVfs::Fault::Step && n % 2 == 0;
                const Outcome outcome = RunOnce(pristine, fault, n, nested);
                ++total;
                const std::string where = std::string(ClsFaultVfs::Name(fault)) + " at " +
                                          (fault == ClsFaultVfs::Fault::Step ? "row " : "operation ") +
                                          std::to_string(n) + " of " + std::to_string(count) +
                                          (nested ? " in a caller's transaction" : "");
                EXPECT_TRUE(fired) << where << ": the run is not repeatable";
                EXPECT_FALSE(outcome.committed && !outcome.ok)
                    << where << ": the caller's commit went through after the operation failed";
                const bool kept = nested ? outcome.committed : outcome.ok;
                EXPECT_EQ(FirstDifference(kept ? after : before, DumpDatabase(file)), "")
                    << where << ": the operation reported " << (outcome.ok ? "success" : "failure")
                    << (nested ? (outcome.committed ? ", the commit success" : ", the commit failure") : "");
                if (outcome.truncatedAfterFault)
                {
                    RunWithTheTruncationFailing(pristine, n, where, before, after);
                    ++total;
                }
            }
        }
        ioErrorsGiven = ClsFaultVfs::TakeIoErrorsGiven();
        std::filesystem::remove(pristine);
        std::filesystem::remove(file);
        return total;
    }

    // The reads, writes and syncs, every file operation that can fail and
    // the rows written of the unfaulted run.
    int64_t operations = 0;
    int64_t everyOperation = 0;
    int64_t steps = 0;
    // The I/O error codes that the faulted runs gave.
    std::set<int> ioErrorsGiven;
    // Runs whose rollback's truncation failed after their fault.
    int64_t truncationsFailed = 0;

    // Memory when the system offers it: a run commits several times, and
    // syncs on a disk would make the loops slow for nothing they prove.
    static std::filesystem::path WorkFolder()
    {
        std::error_code error;
        return std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                                : std::filesystem::temp_directory_path();
    }

private:
    struct Outcome
    {
        bool ok;
        // Whether the caller's transaction committed; false when there was none.
        bool committed;
        // Whether SQLite truncated a file after the fault, rolling back.
        bool truncatedAfterFault;
    };

    // The run at n again, with the rollback's truncation failing as well:
    // the file is then left longer than it was, beside its journal, until
    // the next open (the program's next start) rolls it back again. After
    // that open the file holds what the operation reported.
    void RunWithTheTruncationFailing(const std::filesystem::path& pristine, int64_t n, const std::string& where,
                                     const std::string& before, const std::string& after)
    {
        const Outcome outcome = RunOnce(pristine, ClsFaultVfs::Fault::IoError, n, false, true);
        ++truncationsFailed;
        sqlite3* handle = nullptr;
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK)
            << where << " and the truncation after it: " << sqlite3_errmsg(handle);
        sqlite3_close(handle);
        EXPECT_EQ(FirstDifference(outcome.ok ? after : before, DumpDatabase(file)), "")
            << where << " and the truncation after it: the operation reported "
            << (outcome.ok ? "success" : "failure");
    }

    // Puts the file back, opens and prepares it unfaulted, then runs the
    // operation with the nth counted operation faulted (none for 0, which
    // counts them), inside a transaction of the caller's when nested, and
    // closes the database.
    Outcome RunOnce(const std::filesystem::path& pristine, ClsFaultVfs::Fault fault, int64_t n, bool nested,
                    bool truncationToo = false)
    {
        ClsFaultVfs::Disarm();
        std::filesystem::remove(file.string() + "-journal");
        std::filesystem::copy_file(pristine, file, std::filesystem::copy_options::overwrite_existing);
        ClsSettings::Destroy();
        ClsDatabase& database = ClsDatabase::Instance();
        if (!database.Open(ClsString::FromText(file.c_str()), 1000))
        {
            ADD_FAILURE() << "the copy does not open";
            return {false, false, false};
        }
        // Only where they are counted: the other runs do without the triggers' cost.
        if (fault == ClsFaultVfs::Fault::Step)
        {
            EXPECT_TRUE(ClsFaultVfs::WatchSteps(database.Handle())) << sqlite3_errmsg(database.Handle());
        }
        prepare();
        ClsFaultVfs::Arm(fault, n == 0 ? INT64_MAX : n,
                         fault == ClsFaultVfs::Fault::IoError && n != 0 ? ClsFaultVfs::Counted::Every
                                                                        : ClsFaultVfs::Counted::Data,
                         truncationToo);
        Outcome outcome{false, false, false};
        if (nested && !database.Begin())
            ADD_FAILURE() << "the caller's transaction does not begin";
        else
        {
            outcome.ok = operation();
            if (nested) outcome.committed = database.Commit();
        }
        fired = ClsFaultVfs::Fired();
        outcome.truncatedAfterFault = ClsFaultVfs::TruncatedAfterFault();
        if (n == 0 && fault == ClsFaultVfs::Fault::Step)
            steps = ClsFaultVfs::Steps();
        else if (n == 0)
        {
            operations = ClsFaultVfs::Count();
            everyOperation = ClsFaultVfs::EveryCount();
        }
        ClsFaultVfs::Disarm();
        EXPECT_EQ(database.Depth(), 0) << "a Begin without its end";
        EXPECT_NE(sqlite3_get_autocommit(database.Handle()), 0) << "a transaction is left open";
        EXPECT_TRUE(database.Close()) << "a statement is left unfinished";
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        return outcome;
    }

    std::filesystem::path source;
    std::filesystem::path file;
    Prepare prepare;
    Operation operation;
    bool fired = false;
};
