#pragma once

// Fault injection under the data layer, the way SQLite tests itself: a VFS
// over the default one that passes every call through, except that it counts
// the reads, writes and syncs of every file it opened (databases, journals,
// temporary files) and makes the chosen one fail, or ends the process there.
// Shared by the data and library suites (header only).

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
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

    // The nth counted operation from now on (1 for the next) meets fault.
    static void Arm(Fault fault, int64_t n)
    {
        state.fault = fault;
        state.target = n;
        state.count = 0;
        state.fired = false;
    }
    static void Disarm() { state.target = 0; }
    // Main database files opened from now on are read-only, as a file that
    // the user may not write is (whatever its mode, root may write it).
    static void OpenDatabasesReadOnly(bool on) { readOnlyDatabases = on; }
    static bool Fired() { return state.fired; }
    // Operations counted since Arm.
    static int64_t Count() { return state.count; }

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
        bool fired;
    };
    static inline State state{Fault::IoError, 0, 0, false};
    static inline bool readOnlyDatabases = false;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_vfs* base = nullptr;

    static sqlite3_file* Inner(sqlite3_file* file) { return reinterpret_cast<File*>(file)->inner; }

    // The code the counted operation gives: SQLITE_OK to go on.
    static int Count(int ioError)
    {
        if (state.target == 0 || ++state.count != state.target) return SQLITE_OK;
        state.fired = true;
        switch (state.fault)
        {
        case Fault::IoError:
            return ioError;
        case Fault::Full:
            return SQLITE_FULL;
        case Fault::Busy:
            return SQLITE_BUSY;
        case Fault::NoMemory:
            return SQLITE_IOERR_NOMEM;
        case Fault::Kill:
            std::raise(SIGKILL);
        }
        return SQLITE_OK;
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
        return Inner(file)->pMethods->xTruncate(Inner(file), size);
    }
    static int Sync(sqlite3_file* file, int flags)
    {
        const int code = Count(SQLITE_IOERR_FSYNC);
        return code != SQLITE_OK ? code : Inner(file)->pMethods->xSync(Inner(file), flags);
    }
    static int FileSize(sqlite3_file* file, sqlite3_int64* size)
    {
        return Inner(file)->pMethods->xFileSize(Inner(file), size);
    }
    static int Lock(sqlite3_file* file, int level)
    {
        return Inner(file)->pMethods->xLock(Inner(file), level);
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

// Every table of a database file with its schema and rows, as text: two
// files hold the same data exactly when their dumps are equal.
inline std::string DumpDatabase(const std::filesystem::path& path)
{
    sqlite3* handle = nullptr;
    std::string dump;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        sqlite3_close(handle);
        return "<cannot open>";
    }
    std::vector<std::string> tables;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name",
                           -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            dump += reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            dump += "\n";
        }
    sqlite3_finalize(statement);
    for (const std::string& table : tables)
    {
        const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        {
            dump += "<unreadable " + table + ">\n";
            continue;
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            dump += table + ":";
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
        sqlite3_finalize(statement);
    }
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
// unfaulted run leaves; no transaction is left open either way. n runs up to
// the number of counted operations of an unfaulted run (each of them up to
// `dense`, evenly sampled beyond), and every faulted run must meet its fault.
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
        const std::string before = DumpDatabase(pristine);
        EXPECT_TRUE(RunOnce(pristine, ClsFaultVfs::Fault::IoError, 0)) << "the unfaulted run fails";
        const std::string after = DumpDatabase(file);
        EXPECT_NE(FirstDifference(before, after), "")
            << "the operation changes nothing: the loop would prove nothing";
        EXPECT_GT(operations, 0);
        int64_t total = 0;
        for (ClsFaultVfs::Fault fault : {ClsFaultVfs::Fault::IoError, ClsFaultVfs::Fault::Full,
                                         ClsFaultVfs::Fault::Busy, ClsFaultVfs::Fault::NoMemory})
        {
            const int64_t stride = std::max<int64_t>(1, operations / std::max<int64_t>(1, sampled));
            for (int64_t n = 1; n <= operations && !testing::Test::HasFailure(); n += n < dense ? 1 : stride)
            {
                const bool ok = RunOnce(pristine, fault, n);
                ++total;
                EXPECT_TRUE(fired) << ClsFaultVfs::Name(fault) << " at operation " << n
                                   << ": the run is not repeatable";
                EXPECT_EQ(FirstDifference(ok ? after : before, DumpDatabase(file)), "")
                    << ClsFaultVfs::Name(fault) << " at operation " << n << " of " << operations
                    << ": the operation reported " << (ok ? "success" : "failure");
            }
        }
        std::filesystem::remove(pristine);
        std::filesystem::remove(file);
        return total;
    }

    // The counted operations of the unfaulted run.
    int64_t operations = 0;

    // Memory when the system offers it: a run commits several times, and
    // syncs on a disk would make the loops slow for nothing they prove.
    static std::filesystem::path WorkFolder()
    {
        std::error_code error;
        return std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                                : std::filesystem::temp_directory_path();
    }

private:
    // Puts the file back, opens and prepares it unfaulted, then runs the
    // operation with the nth counted operation faulted (none for 0, which
    // counts them) and closes the database.
    bool RunOnce(const std::filesystem::path& pristine, ClsFaultVfs::Fault fault, int64_t n)
    {
        ClsFaultVfs::Disarm();
        std::filesystem::remove(file.string() + "-journal");
        std::filesystem::copy_file(pristine, file, std::filesystem::copy_options::overwrite_existing);
        ClsSettings::Destroy();
        ClsDatabase& database = ClsDatabase::Instance();
        if (!database.Open(ClsString::FromText(file.c_str()), 1000))
        {
            ADD_FAILURE() << "the copy does not open";
            return false;
        }
        prepare();
        ClsFaultVfs::Arm(fault, n == 0 ? INT64_MAX : n);
        const bool ok = operation();
        fired = ClsFaultVfs::Fired();
        if (n == 0) operations = ClsFaultVfs::Count();
        ClsFaultVfs::Disarm();
        EXPECT_EQ(database.Depth(), 0) << "a Begin without its end";
        EXPECT_NE(sqlite3_get_autocommit(database.Handle()), 0) << "a transaction is left open";
        EXPECT_TRUE(database.Close()) << "a statement is left unfinished";
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        return ok;
    }

    std::filesystem::path source;
    std::filesystem::path file;
    Prepare prepare;
    Operation operation;
    bool fired = false;
};
