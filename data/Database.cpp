// State of the connection (core thread only; no locks):
// - handle_ is null exactly while the connection is closed; an Open that
//   fails closes what it opened, so a failed Open leaves no handle behind.
// - depth_ counts the Begin calls not yet matched by Commit or Rollback; only
//   the step from 0 to 1 and back talks to SQLite. At depth 0 no transaction
//   of ours is open in SQLite.
// - commitFlag_ is true at depth 0; an inner Rollback clears it, and the
//   outermost Commit then rolls back and sets it again.
// - While depth_ > 0, SQLite may end the transaction by itself (disk full,
//   I/O error, out of memory, some busy cases). From then on TransactionLost
//   is true: every statement is refused, so that the rest of an atomic piece
//   of work cannot run outside a transaction and commit on its own, and the
//   outermost Commit reports failure.
// - Every counter in counters_ is either 0 (not read from its table yet) or
//   the last id given out in this installation's range for that table; it
//   only grows until SetClientId resets it to 0. Callers share the very
//   counter objects of the map, so a table never has two counters; a
//   caller's counter that is not this object's is replaced by ours.
// - In a client range other than 0, IdsGiven's row for a table and that
//   range is at least the table's counter once the id is committed: it is written before the
//   counter moves, in the transaction of the record that takes the id.
// - clientIdKnown_ is false only from ForgetClientId to the next
//   SetClientId; NextId gives out no id meanwhile.
// - provisionalIds_ maps provisional (negative) ids to the ids given out for
//   them while one file is open; Close forgets them and resets every counter
//   to 0, since both describe the file that was open.

#include "data/Database.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

#include "data/NameList.h"
#include "data/Recordset.h"
#include "foundation/File.h"
#include "foundation/Log.h"

namespace
{

ClsDatabase* instance = nullptr;

constexpr int64_t rangeSize = int64_t{1} << 32;

void PassTextThrough(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc == 1 && sqlite3_value_type(argv[0]) == SQLITE_TEXT)
        sqlite3_result_value(context, argv[0]);
    else
        sqlite3_result_null(context);
}

bool IsNumber(sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

void Power(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 2) return sqlite3_result_error(context, "Invalid number of parameters", -1);
    if (!IsNumber(argv[0]) || !IsNumber(argv[1]))
        return sqlite3_result_error(context, "Invalid parameters", -1);
    sqlite3_result_double(context, std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

// Whether line is the whole of the check's words "Page N is never used".
bool ReadUnusedPage(const std::string& line, unsigned& page)
{
    int end = -1;
    return std::sscanf(line.c_str(), "Page %u is never used%n", &page, &end) == 1 &&
           end == static_cast<int>(line.size());
}

// Whether line is the whole of the check's words for a page's count of
// fragmented bytes that differs from the bytes no cell or free block uses.
bool ReadFragmentation(const std::string& line, unsigned& counted, unsigned& reported, unsigned& page)
{
    int end = -1;
    return std::sscanf(line.c_str(), "Fragmentation of %u bytes reported as %u on page %u%n", &counted,
                       &reported, &page, &end) == 3 &&
           end == static_cast<int>(line.size());
}

// The check's finding of a file that ends inside the page, missing bytes
// short of its end; empty for page 0, a file that ends where its last page does.
ClsString CutFinding(uint32_t page, int64_t missing)
{
    ClsString finding;
    if (page != 0)
        finding.Format("Page %u is cut short by %lld bytes", page, static_cast<long long>(missing));
    return finding;
}

bool ReadCut(const std::string& line, unsigned& page, long long& missing)
{
    int end = -1;
    return std::sscanf(line.c_str(), "Page %u is cut short by %lld bytes%n", &page, &missing, &end) == 2 &&
           end == static_cast<int>(line.size());
}

} // namespace

ClsDatabase::~ClsDatabase()
{
    // A statement still unfinished keeps the connection alive until it is
    // finalized; close_v2 frees it then instead of leaking it.
    if (!Close()) sqlite3_close_v2(handle_);
}

ClsDatabase& ClsDatabase::Instance()
{
    if (!instance) instance = new ClsDatabase();
    return *instance;
}

void ClsDatabase::Destroy()
{
    delete instance;
    instance = nullptr;
}

bool ClsDatabase::Open(const ClsString& path, int32_t busyTimeoutMs)
{
    if (!Close()) return false;
    metDamage_ = false;
    // The connection is the core thread's alone, so SQLite need not lock it
    // around every call: a load reads several values of each of hundreds of
    // thousands of rows, and each read would take and release the lock.
    const int code = sqlite3_open_v2(path.CStr(), &handle_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK || !PrepareConnection(busyTimeoutMs))
    {
        if (code != SQLITE_OK) FailWithConnectionError();
        CloseAfterFailedOpen();
        return false;
    }
    return true;
}

bool ClsDatabase::OpenLackingPages(const ClsString& path)
{
    const int32_t code = errorCode_;
    const ClsString error = error_;
    uint32_t page = 0;
    int64_t missing = 0, pageSize = 0;
    if (!Close()) return false;
    // Read-only: the journal an end in the middle of a write left was played
    // back by the Open that refused the file. A header that counts more
    // pages missing than the file holds is damaged itself, rather than the
    // file cut: the copy would take the whole disk.
    if (sqlite3_open_v2(path.CStr(), &handle_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK &&
        Execute(ClsString::FromText("PRAGMA writable_schema = ON")) && FindCutPage(page, missing) &&
        ReadPragma("page_size", pageSize) && missing >= pageSize && missing <= int64_t{page - 1} * pageSize)
        return true;
    CloseAfterFailedOpen();
    NoteFailure(code, error);
    return false;
}

bool ClsDatabase::PrepareConnection(int32_t busyTimeoutMs)
{
    if (sqlite3_busy_timeout(handle_, busyTimeoutMs) != SQLITE_OK || !RegisterFunctions())
    {
        FailWithConnectionError();
        return false;
    }
    return AuditForeignKeys() && Execute(ClsString::FromText("PRAGMA foreign_keys = ON")) &&
           Execute(ClsString::FromText("PRAGMA legacy_alter_table = ON"));
}

bool ClsDatabase::RegisterFunctions()
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(handle_, "encrypt", 1, flags, nullptr, PassTextThrough, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(handle_, "decrypt", 1, flags, nullptr, PassTextThrough, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(handle_, "pow", 2, flags, nullptr, Power, nullptr, nullptr, nullptr) ==
               SQLITE_OK;
}

// Violations are only reported; but a database whose audit cannot even be
// read (not a database, corrupt, locked by another process) fails the Open.
bool ClsDatabase::AuditForeignKeys()
{
    orphans_ = ClsOrphans();
    ClsRecordset audit(*this);
    if (!audit.Prepare(ClsString::FromText("PRAGMA foreign_key_check")))
    {
        FailWithConnectionError();
        return false;
    }
    // A row may miss more than one parent: it counts once.
    std::set<std::pair<std::string, int64_t>> rows;
    while (audit.Next(true))
    {
        ClsString table, parent;
        int64_t row = 0, key = 0;
        if (!audit.GetText(0, table) || !audit.GetInt64(1, row, true) || !audit.GetText(2, parent) ||
            !audit.GetInt64(3, key, true))
            break;
        ClsLog::Printf("Foreign key failure: table:%s row:%lld to table:%s key:%lld\n", table.CStr(),
                       static_cast<long long>(row), parent.CStr(), static_cast<long long>(key));
        rows.emplace(table.CStr(), row);
        AddOnce(orphans_.missingFrom, parent.CStr());
    }
    orphans_.rows = static_cast<int64_t>(rows.size());
    if (audit.Failed())
    {
        FailWithConnectionError();
        return false;
    }
    return true;
}

void ClsDatabase::CloseAfterFailedOpen()
{
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
    ForgetFile();
}

bool ClsDatabase::Close()
{
    if (!handle_) return true;
    if (!CheckResult(sqlite3_close(handle_))) return false;
    handle_ = nullptr;
    depth_ = 0;
    commitFlag_ = true;
    ForgetFile();
    return true;
}

void ClsDatabase::ForgetFile()
{
    for (auto& [table, counter] : counters_)
        *counter.Get() = 0;
    provisionalIds_.clear();
}

bool ClsDatabase::Execute(const ClsString& sql)
{
    if (!handle_) return false;
    if (RefuseAfterLostTransaction()) return false;
    sqlite3_stmt* statement = nullptr;
    const int prepared =
        sqlite3_prepare_v2(handle_, sql.CStr(), static_cast<int>(sql.Length()), &statement, nullptr);
    if (!CheckResult(prepared)) return false;
    if (!statement)
    {
        Fail(SQLITE_MISUSE, "No statement in the text");
        return false;
    }
    const bool stepped = CheckResult(sqlite3_step(statement));
    sqlite3_finalize(statement);
    return stepped;
}

bool ClsDatabase::Begin()
{
    if (depth_ > 0)
    {
        if (RefuseAfterLostTransaction()) return false;
        ++depth_;
        return true;
    }
    if (!Execute(ClsString::FromText("BEGIN TRANSACTION;"))) return false;
    depth_ = 1;
    return true;
}

bool ClsDatabase::Commit()
{
    if (depth_ == 0) return false;
    if (--depth_ > 0) return true;
    if (sqlite3_get_autocommit(handle_))
    {
        // Ended by SQLite under the work: nothing of it is left to commit.
        // The failure that ended it stays the one reported.
        commitFlag_ = true;
        ClsLog::Printf("Database error: nothing to commit, the transaction was rolled back\n");
        return false;
    }
    if (!commitFlag_)
    {
        commitFlag_ = true;
        (void)RollbackOutermost(); // the inner failure is the one reported; Execute logs this one
        Fail(SQLITE_ABORT, "Transaction rolled back after an inner failure");
        return false;
    }
    if (Execute(ClsString::FromText("COMMIT;"))) return true;
    // A COMMIT refused (busy, disk full) leaves the transaction open in
    // SQLite; end it so that nothing half-done lingers into the next Begin.
    const ClsString reason = error_;
    const int32_t code = errorCode_;
    (void)RollbackOutermost(); // the COMMIT's failure is the one reported; Execute logs this one
    NoteFailure(code, reason);
    return false;
}

bool ClsDatabase::Rollback()
{
    if (depth_ == 0) return false;
    if (--depth_ > 0)
    {
        commitFlag_ = false;
        return true;
    }
    commitFlag_ = true;
    return RollbackOutermost();
}

bool ClsDatabase::TransactionLost() const
{
    return depth_ > 0 && handle_ && sqlite3_get_autocommit(handle_);
}

bool ClsDatabase::RefuseAfterLostTransaction()
{
    if (!TransactionLost()) return false;
    // The failure that ended the transaction stays the one reported: it
    // tells whether the work may be tried again.
    ClsLog::Printf("Database error: statement refused, the transaction was rolled back\n");
    return true;
}

// SQLite ends a transaction by itself after some failures (disk full, I/O
// errors); then there is nothing left to roll back.
bool ClsDatabase::RollbackOutermost()
{
    if (!handle_ || sqlite3_get_autocommit(handle_)) return true;
    return Execute(ClsString::FromText("ROLLBACK;"));
}

bool ClsDatabase::NextId(const char* table, int64_t& id, ClsPointer<int64_t>& counter)
{
    if (id > 0)
    {
        KeepInRange(id, table, counter);
        return true;
    }
    if (!clientIdKnown_)
    {
        Fail(SQLITE_MISUSE, "this computer is not registered with the Lumivox server yet");
        return false;
    }
    const int64_t provisionalId = id;
    id = 0;
    int64_t& value = *SharedCounter(table, counter).Get();
    if (value == 0 && !ReadCounter(table, value)) return false;
    // Range 0 is no installation's own: nothing there is kept from reuse.
    if (clientId_ != 0 && !StoreHighestGiven(table, value + 1)) return false;
    id = ++value;
    if (provisionalId < 0) provisionalIds_[provisionalId] = id;
    return true;
}

// An id that came from elsewhere but lies in our range (a merged record)
// must never be given out again, so the counter is raised past it.
void ClsDatabase::KeepInRange(int64_t id, const char* table, ClsPointer<int64_t>& counter)
{
    if (static_cast<int32_t>(id >> 32) != clientId_) return;
    if (clientId_ != 0) ClsLog::Printf("Warning: another client is using this client id\n");
    int64_t& value = *SharedCounter(table, counter).Get();
    if (value != 0 && value < id) value = id;
}

ClsPointer<int64_t>& ClsDatabase::SharedCounter(const char* table, ClsPointer<int64_t>& counter)
{
    // A caller's counter may come from another database object (one that
    // was destroyed, or another file): its count means nothing here.
    ClsPointer<int64_t>& shared = counters_[table];
    if (shared.IsEmpty()) shared = ClsPointer<int64_t>::FromObject(new int64_t(0));
    if (counter.Object() != shared.Object()) counter = shared;
    return counter;
}

bool ClsDatabase::ReadCounter(const char* table, int64_t& counter)
{
    const int64_t low = clientId_ * rangeSize;
    // The top range ends at the largest id there is.
    const int64_t high = clientId_ == INT32_MAX ? INT64_MAX : low + rangeSize;
    // A deleted record's id lies above the largest stored one. Read first:
    // the file's IdsGiven may be rebuilt, which no open statement may hold up.
    int64_t given = 0;
    if (clientId_ != 0 && !ReadHighestGiven(table, low, high, given)) return false;
    ClsString sql;
    sql.Format("SELECT MAX(id) FROM %s WHERE id >= %lld AND id < %lld", table, static_cast<long long>(low),
               static_cast<long long>(high));
    ClsRecordset query(*this);
    if (!query.Prepare(sql)) return false;
    int64_t highest = 0;
    if (query.Next(true) && !query.GetInt64(0, highest, true)) return false;
    if (query.Failed()) return false;
    counter = std::max({low, highest, given});
    return true;
}

// IdsGiven holds, per table and client range, the highest id given in that
// range: an installation given another range for a while (a session that
// names another client) and then its own again goes on past what it gave
// before. It is made on first need, so that files of any schema version
// keep it; its row is written in the transaction of the record it was given
// for, so a record rolled back gives its id back with it.
bool ClsDatabase::ReadHighestGiven(const char* table, int64_t low, int64_t high, int64_t& highest)
{
    highest = 0;
    if (!PrepareIdsGiven()) return false;
    ClsRecordset query(*this);
    if (!query.Prepare(
            ClsString::FromText("SELECT highest FROM IdsGiven WHERE tableName = ? AND clientId = ?")) ||
        !query.BindText(0, ClsString::FromText(table)) || !query.BindInt64(1, clientId_))
        return false;
    int64_t stored = 0;
    if (query.Next(true) && !query.GetInt64(0, stored, true)) return false;
    if (query.Failed()) return false;
    // A row that lies outside its own range (written by hand) says nothing.
    if (stored >= low && stored < high) highest = stored;
    return true;
}

// Files written before the ranges were kept apart hold one row per table,
// of the range its id lies in: each becomes that range's row.
bool ClsDatabase::PrepareIdsGiven()
{
    const ClsString create = ClsString::FromText(
        "CREATE TABLE IF NOT EXISTS IdsGiven (tableName TEXT NOT NULL, clientId INTEGER NOT NULL, highest "
        "INTEGER NOT NULL, PRIMARY KEY (tableName, clientId))");
    if (!Execute(create)) return false;
    int64_t ranged = 0;
    {
        ClsRecordset shape(*this);
        if (!shape.Prepare(ClsString::FromText(
                "SELECT COUNT(*) FROM pragma_table_info('IdsGiven') WHERE name = 'clientId'")) ||
            !shape.Next(true) || !shape.GetInt64(0, ranged))
            return false;
    }
    if (ranged != 0) return true;
    return InTransaction(
        [&]
        {
            return Execute(ClsString::FromText("ALTER TABLE IdsGiven RENAME TO IdsGivenPerTable")) &&
                   Execute(create) &&
                   Execute(ClsString::FromText("INSERT INTO IdsGiven (tableName, clientId, highest) SELECT "
                                               "tableName, highest >> 32, highest FROM IdsGivenPerTable")) &&
                   Execute(ClsString::FromText("DROP TABLE IdsGivenPerTable"));
        });
}

bool ClsDatabase::StoreHighestGiven(const char* table, int64_t id)
{
    ClsRecordset store(*this);
    return store.Prepare(ClsString::FromText(
               "INSERT OR REPLACE INTO IdsGiven (tableName, clientId, highest) VALUES (?, ?, ?)")) &&
           store.BindText(0, ClsString::FromText(table)) && store.BindInt64(1, clientId_) &&
           store.BindInt64(2, id) && store.Execute(true);
}

int64_t ClsDatabase::MapProvisionalId(int64_t provisionalId) const
{
    const auto found = provisionalIds_.find(provisionalId);
    return found == provisionalIds_.end() ? 0 : found->second;
}

void ClsDatabase::SetClientId(int32_t clientId)
{
    clientId_ = clientId;
    clientIdKnown_ = true;
    for (auto& [table, counter] : counters_)
        *counter.Get() = 0;
}

void ClsDatabase::ForgetClientId()
{
    SetClientId(0);
    clientIdKnown_ = false;
}

int64_t ClsDatabase::LastInsertRowId() const
{
    return handle_ ? sqlite3_last_insert_rowid(handle_) : 0;
}

bool ClsDatabase::Backup(const ClsString& path, int32_t& code, ClsString& errorText)
{
    const auto started = std::chrono::steady_clock::now();
    errorText = ClsString();
    if (!handle_)
    {
        code = SQLITE_MISUSE;
        errorText = ClsString::FromText("The database is not open");
    }
    else
    {
        sqlite3* destination = nullptr;
        code =
            sqlite3_open_v2(path.CStr(), &destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (code == SQLITE_OK)
        {
            if (sqlite3_backup* backup = sqlite3_backup_init(destination, "main", handle_, "main"))
            {
                // Anything but DONE (busy, locked, full) leaves a partial copy.
                // The finish repeats a failed step's code today, but SQLite
                // promises that only for memory and I/O errors, not for a
                // busy or locked destination: the step's own code decides.
                const int stepped = sqlite3_backup_step(backup, -1);
                const int finished = sqlite3_backup_finish(backup);
                code = stepped != SQLITE_DONE ? stepped : finished;
            }
            else
                code = sqlite3_errcode(destination);
        }
        if (code != SQLITE_OK) errorText = ClsString::FromText(sqlite3_errstr(code));
        sqlite3_close_v2(destination);
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ClsLog::Printf("Database backup time: %llu ms\n", static_cast<unsigned long long>(elapsed.count()));
    if (code != SQLITE_OK) ClsLog::Printf("Database backup failure: %d \"%s\"\n", code, errorText.CStr());
    return code == SQLITE_OK;
}

ClsString ClsDatabase::FilePath() const
{
    const char* path = handle_ ? sqlite3_db_filename(handle_, "main") : nullptr;
    return ClsString::FromText(path ? path : "");
}

bool ClsDatabase::BackupFile(const ClsString& source, const ClsString& destination, int64_t deadlineMs,
                             ClsString& errorText)
{
    // Pages per step: the core thread's writes get the file between steps.
    constexpr int pagesPerStep = 256;
    constexpr int retryMs = 5;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    int code = sqlite3_open_v2(source.CStr(), &from, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_open_v2(destination.CStr(), &to,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    bool late = false;
    if (code == SQLITE_OK)
    {
        if (sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main"))
        {
            int stepped = SQLITE_OK;
            while (!late)
            {
                stepped = sqlite3_backup_step(backup, pagesPerStep);
                if (stepped == SQLITE_DONE) break;
                late = std::chrono::steady_clock::now() >= deadline;
                if (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED)
                    sqlite3_sleep(retryMs);
                else if (stepped != SQLITE_OK)
                    break;
            }
            const int finished = sqlite3_backup_finish(backup);
            code = stepped != SQLITE_DONE ? stepped : finished;
            if (late && code == SQLITE_OK) code = SQLITE_BUSY;
        }
        else
            code = sqlite3_errcode(to);
    }
    errorText = code == SQLITE_OK ? ClsString()
                : late            ? ClsString::FromText("The database copy took too long")
                                  : ClsString::FromText(sqlite3_errstr(code));
    sqlite3_close_v2(to);
    sqlite3_close_v2(from);
    return code == SQLITE_OK;
}

bool ClsDatabase::CheckResult(int32_t code)
{
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return true;
    FailWithConnectionError();
    return false;
}

void ClsDatabase::FailWithConnectionError()
{
    if (handle_)
        Fail(sqlite3_errcode(handle_), sqlite3_errmsg(handle_));
    else
        Fail(SQLITE_CANTOPEN, "The database is not open");
}

void ClsDatabase::Fail(int32_t code, const char* message)
{
    NoteFailure(code, ClsString::FromText(message));
    ClsLog::Printf("Database error: %d '%s'\n", code, message);
}

void ClsDatabase::NoteFailure(int32_t code, const ClsString& text)
{
    errorCode_ = code;
    error_ = text;
    if (handle_ && LastFailureSaysNotADatabase()) metDamage_ = true;
}

void ClsDatabase::ForgetFailure()
{
    errorCode_ = 0;
    error_ = ClsString();
}

bool ClsDatabase::LastFailureSaysNotADatabase() const
{
    switch (errorCode_ & 0xFF)
    {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return true;
    }
    return false;
}

bool ClsDatabase::LastFailureWasDiskFull() const
{
    return (errorCode_ & 0xFF) == SQLITE_FULL;
}

bool ClsDatabase::IsReadOnly() const
{
    return handle_ != nullptr && sqlite3_db_readonly(handle_, "main") == 1;
}

bool ClsDatabase::CheckIntegrity()
{
    integrityReport_ = ClsString();
    uint32_t page = 0;
    int64_t missing = 0;
    return FindCutPage(page, missing) && CheckPages(CutFinding(page, missing));
}

bool ClsDatabase::CheckPages(const ClsString& cut)
{
    ClsRecordset check(*this);
    if (!check.Prepare(ClsString::FromText("PRAGMA integrity_check")))
    {
        FailWithConnectionError();
        return false;
    }
    ClsString first;
    if (!check.Next(true) || !check.GetText(0, first))
    {
        // A read that fails on a damaged page reports the damage itself.
        if (check.Failed()) FailWithConnectionError();
        if (errorCode_ == 0) Fail(SQLITE_CORRUPT, "The database's integrity check gave no answer");
        return false;
    }
    const bool pagesSound = first.EqualsText("ok");
    if (pagesSound && cut.IsEmpty()) return true;
    // Every finding counts when the damage is judged: a report that cannot be
    // read whole says nothing of where the damage lies.
    if (!pagesSound)
    {
        integrityReport_ = first;
        ClsString more;
        while (check.Next(true) && check.GetText(0, more))
            integrityReport_ = ClsString::Concat(ClsString::ConcatText(integrityReport_, "\n"), more);
    }
    if (!cut.IsEmpty())
        integrityReport_ = integrityReport_.IsEmpty()
                               ? cut
                               : ClsString::Concat(ClsString::ConcatText(integrityReport_, "\n"), cut);
    if (check.Failed()) integrityReport_ = ClsString();
    ClsLog::Printf("Database integrity check: %s\n",
                   integrityReport_.IsEmpty() ? first.CStr() : integrityReport_.CStr());
    Fail(SQLITE_CORRUPT, "The database failed its integrity check");
    return false;
}

bool ClsDatabase::FindCutPage(uint32_t& page, int64_t& missing)
{
    page = 0;
    missing = 0;
    int64_t pageSize = 0, pages = 0;
    sqlite3_int64 size = 0;
    sqlite3_file* file = nullptr;
    // The count is the header's, read once a journal left by an end in the
    // middle of a write has been played back.
    if (!ReadPragma("page_size", pageSize) || !ReadPageCount(pages)) return false;
    if (!MainFile(file) || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
    {
        Fail(SQLITE_IOERR, "The database's length cannot be read");
        return false;
    }
    if (size >= pages * pageSize) return true;
    page = static_cast<uint32_t>(size / pageSize + 1);
    missing = pages * pageSize - size;
    return true;
}

bool ClsDatabase::ReadPageCount(int64_t& pages)
{
    std::vector<unsigned char> first;
    if (!ReadPragma("page_count", pages)) return false;
    if (!ReadPage(1, first) || first.size() < 100)
    {
        Fail(SQLITE_IOERR, "The database's first page cannot be read");
        return false;
    }
    // SQLite keeps the count where the change counter matches the one the
    // count was written with; a file that lacks pages of it reads only with
    // its schema writable, and then as long as it is.
    const int64_t counted =
        static_cast<int64_t>(first[28]) << 24 | first[29] << 16 | first[30] << 8 | first[31];
    if (counted > 0 && std::equal(first.begin() + 24, first.begin() + 28, first.begin() + 92))
        pages = std::max(pages, counted);
    return true;
}

bool ClsDatabase::RepairIndexes()
{
    // A REINDEX that fails leaves no report: the rows' damage is then unknown.
    integrityReport_ = ClsString();
    // The rebuilding writes every page of an index whole, a cut one too; a
    // cut page of a table stays as it is, and so does a free one. One
    // transaction with the check: a file that fails it even so is left as
    // it was, for whoever looks into it later. Once an index's cut page was
    // written, the file's length is checked again.
    uint32_t cutPage = 0;
    int64_t missing = 0;
    std::string table;
    bool index = false;
    if (FindCutPage(cutPage, missing) && (cutPage == 0 || TableOfPage(cutPage, table, index)) &&
        InTransaction(
            [&]
            {
                return Execute(ClsString::FromText("REINDEX")) &&
                       CheckPages(index ? ClsString() : CutFinding(cutPage, missing));
            }) &&
        (cutPage == 0 || CheckIntegrity()))
        return true;
    // Rows that break a unique index cannot be put back together either;
    // a full disk or a busy file stays what it is.
    if (!LastFailureWasTransient() && !LastFailureSaysNotADatabase())
        Fail(SQLITE_CORRUPT, "The database's indexes cannot be rebuilt from its rows");
    return false;
}

ClsDamageFindings ClsDatabase::JudgeDamage(const std::vector<std::string>& subtreesOf)
{
    // The check's own words for the damage that leaves whole every row that
    // reads; anything else (a cell, a tree, the free list) may hide rows.
    ClsDamageFindings findings;
    const std::string report = integrityReport_.CStr();
    bool withoutRowid = false;
    if (report.empty() || !HasTablesWithoutRowid(withoutRowid)) return findings;
    bool lostTablePage = false;
    bool interiorLostCells = false;
    size_t start = 0;
    while (start <= report.size())
    {
        size_t end = report.find('\n', start);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.rfind("*** in database ", 0) == 0) continue;
        unsigned page = 0, counted = 0, reported = 0;
        long long missing = 0;
        unsigned char type = 0;
        if (ReadCut(line, page, missing))
        {
            // An index's page is built again and a free one holds nothing;
            // the zeros read in place of a table's bytes (a page that no
            // tree of a table reaches from its root, an overflow page) are
            // values that were never stored.
            std::string table;
            bool index = false;
            if (!TableOfPage(page, table, index) || (!index && !table.empty())) return ClsDamageFindings();
            continue;
        }
        if (ReadUnusedPage(line, page))
        {
            // A blank page loses nothing; one that still holds a tree's page
            // is a subtree whose cell was lost. Rows lie in the pages of
            // tables, and in those of indexes only for a table without rowids.
            if (!ReadPageType(page, type)) return ClsDamageFindings();
            if (type == tableInteriorPage || type == tableLeafPage ||
                (withoutRowid && (type == indexInteriorPage || type == indexLeafPage)))
            {
                findings.rowsMayBeLost = true;
                lostTablePage = true;
            }
            continue;
        }
        if (ReadFragmentation(line, counted, reported, page))
        {
            // More bytes than reported that no cell or free block accounts
            // for are cells that the page's count no longer reaches. An
            // index's are built again from the rows.
            std::string table;
            bool index = false;
            if (counted <= reported) continue;
            if (!TableOfPage(page, table, index) || !ReadPageType(page, type)) return ClsDamageFindings();
            if (index) continue;
            findings.rowsMayBeLost = true;
            if (table.empty())
                findings.someTablesUnknown = true;
            else
                AddOnce(findings.tables, table);
            if (type == tableInteriorPage) interiorLostCells = true;
            continue;
        }
        return ClsDamageFindings();
    }
    findings.rowsRead = true;
    // A subtree is lost through a cell of its parent, an interior page of
    // the same table; without such a page its table is not known.
    if (lostTablePage && !subtreesOf.empty())
    {
        findings.rowsMayBeLost = true;
        for (const std::string& table : subtreesOf)
            AddOnce(findings.tables, table);
    }
    else if (lostTablePage && !interiorLostCells)
        findings.someTablesUnknown = true;
    return findings;
}

bool ClsDatabase::MainFile(sqlite3_file*& file)
{
    file = nullptr;
    return sqlite3_file_control(handle_, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
           file->pMethods;
}

bool ClsDatabase::ReadPragma(const char* name, int64_t& value)
{
    ClsRecordset pragma(*this);
    ClsString sql;
    sql.Format("PRAGMA %s", name);
    if (pragma.Prepare(sql) && pragma.Next(true) && pragma.GetInt64(0, value, true)) return true;
    if (!pragma.Failed()) Fail(SQLITE_CORRUPT, "A pragma of the database gave no answer");
    return false;
}

bool ClsDatabase::ReadPage(uint32_t page, std::vector<unsigned char>& bytes)
{
    int64_t pageSize = 0;
    sqlite3_file* file = nullptr;
    if (page < 1 || !ReadPragma("page_size", pageSize) || pageSize <= 0 || !MainFile(file)) return false;
    bytes.assign(static_cast<size_t>(pageSize), 0);
    const int read = file->pMethods->xRead(file, bytes.data(), static_cast<int>(pageSize),
                                           (static_cast<int64_t>(page) - 1) * pageSize);
    // Past the end the page reads as zeros, as SQLite itself reads it.
    return read == SQLITE_OK || read == SQLITE_IOERR_SHORT_READ;
}

bool ClsDatabase::ReadPageType(uint32_t page, unsigned char& type)
{
    type = 0;
    std::vector<unsigned char> bytes;
    if (page < 2 || !ReadPage(page, bytes)) return false;
    type = bytes[0];
    return true;
}

bool ClsDatabase::TableOfPage(uint32_t page, std::string& table, bool& index)
{
    table.clear();
    index = false;
    ClsRecordset tree(*this);
    if (!tree.Prepare(
            ClsString::FromText("SELECT d.name, m.type FROM dbstat AS d LEFT JOIN sqlite_master AS m "
                                "ON m.name = d.name WHERE d.pageno = ?1")) ||
        !tree.BindInt64(0, page))
        return false;
    ClsString name, type;
    if (tree.Next(true) && (!tree.GetText(0, name) || !tree.GetText(1, type))) return false;
    if (tree.Failed()) return false;
    index = type.EqualsText("index");
    if (!index) table = name.CStr();
    return true;
}

bool ClsDatabase::HasTablesWithoutRowid(bool& has)
{
    ClsRecordset tables(*this);
    if (!tables.Prepare(ClsString::FromText(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND sql LIKE '%WITHOUT ROWID%'")))
        return false;
    has = tables.Next(true);
    return !tables.Failed();
}

bool ClsDatabase::ReadTreeRoots(std::vector<ClsTreeRoot>& roots)
{
    roots.clear();
    ClsRecordset trees(*this);
    if (!trees.Prepare(ClsString::FromText("SELECT name, rootpage, type = 'index' FROM sqlite_master WHERE "
                                           "rootpage > 0 AND (type = 'index' OR "
                                           "(type = 'table' AND sql NOT LIKE '%WITHOUT ROWID%'))")))
        return false;
    while (trees.Next(true))
    {
        ClsString name;
        int64_t page = 0, index = 0;
        if (!trees.GetText(0, name) || !trees.GetInt64(1, page, true) || !trees.GetInt64(2, index, true))
            return false;
        roots.push_back({name.CStr(), static_cast<uint32_t>(page), index != 0});
    }
    return !trees.Failed();
}

bool ClsDatabase::WriteUncut(const ClsString& path, ClsUncutPages& uncut, bool& written)
{
    uncut = ClsUncutPages();
    written = false;
    uint32_t cutPage = 0;
    int64_t missing = 0, pageSize = 0, pages = 0;
    std::vector<ClsTreeRoot> roots;
    if (!FindCutPage(cutPage, missing)) return false;
    if (cutPage == 0) return true;
    if (!ReadPragma("page_size", pageSize) || !ReadPageCount(pages) || !ReadTreeRoots(roots)) return false;
    const ClsPageReader read = [this](uint32_t page, std::vector<unsigned char>& bytes)
    { return ReadPage(page, bytes); };
    if (!UncutPages(read, roots, static_cast<uint32_t>(pages),
                    static_cast<uint64_t>(pages * pageSize - missing), uncut))
    {
        Fail(SQLITE_CORRUPT, "The pages the database's end cut cannot be laid down again");
        return false;
    }
    // A file that lacks whole pages is read through the copy alone.
    if (uncut.tables.empty() && missing < pageSize) return true;
    ClsFile copy;
    std::vector<unsigned char> bytes;
    written = copy.Open(path, true, false);
    for (uint32_t page = 1; written && page <= static_cast<uint32_t>(pages); page++)
    {
        const auto mended = uncut.pages.find(page);
        if (mended != uncut.pages.end())
            bytes = mended->second;
        else if (!ReadPage(page, bytes))
            written = false;
        written = written && copy.Write(bytes.data(), bytes.size()) == bytes.size();
    }
    if (copy.Close() && written) return true;
    written = false;
    Fail(SQLITE_IOERR, "The copy of the cut database could not be written");
    return false;
}

bool ClsDatabase::HasOverflowFrom(uint32_t page, bool& has)
{
    ClsRecordset overflow(*this);
    if (!overflow.Prepare(ClsString::FromText(
            "SELECT 1 FROM dbstat AS d JOIN sqlite_master AS m ON m.name = d.name WHERE m.type = 'table' AND "
            "d.pagetype = 'overflow' AND d.pageno >= ?1 LIMIT 1")) ||
        !overflow.BindInt64(0, page))
        return false;
    has = overflow.Next(true);
    return !overflow.Failed();
}

bool ClsDatabase::CarryRowsInto(const ClsString& path, ClsOrphans& orphans)
{
    ClsRecordset vacuum(*this);
    if (!vacuum.Prepare(ClsString::FromText("VACUUM INTO ?1")) || !vacuum.BindText(0, path) ||
        !vacuum.Execute(true))
        return false;
    // The copy takes the old file's indexes as they are: they are built
    // again from its rows, and the rebuilding's commit puts the whole file
    // on disk. Its audit finds the rows whose parents did not read.
    ClsDatabase copy;
    if (copy.Open(path, 0) && copy.RepairIndexes() && copy.Close())
    {
        orphans = copy.orphans_;
        return true;
    }
    NoteFailure(copy.errorCode_, copy.error_);
    return false;
}

bool ClsDatabase::LastFailureWasTransient() const
{
    switch (errorCode_ & 0xFF)
    {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
        return true;
    }
    return false;
}
