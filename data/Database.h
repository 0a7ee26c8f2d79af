#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/CutTablePage.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"

struct sqlite3;
struct sqlite3_file;

// What the findings of a failed check say of the rows.
struct ClsDamageFindings
{
    // Every finding leaves whole the rows that still read, which can then be
    // carried into a new file.
    bool rowsRead = false;
    // Some finding says that rows may no longer read at all: bytes of a
    // table page that no cell accounts for (cells past a count made
    // smaller), or a table page that no tree reaches any more (the subtree
    // of a cell lost so).
    bool rowsMayBeLost = false;
    // The tables those findings lie in, each once.
    std::vector<std::string> tables;
    // Some lost page could not be told to belong to a table.
    bool someTablesUnknown = false;
};

// Rows that refer to a row which is not there, as the foreign key audit
// finds them.
struct ClsOrphans
{
    int64_t rows = 0;
    // The tables of the rows referred to, each once.
    std::vector<std::string> missingFrom;
};

// The process's one connection to the local SQLite database. Transactions
// nest: only the outermost Begin/Commit/Rollback reaches SQLite, and a
// Rollback at any inner level turns the outermost Commit into a rollback.
// Record ids of this installation lie in [clientId << 32, (clientId + 1) << 32);
// negative ids are provisional until NextId gives them a real one. In a
// client's own range no id is given twice, whatever was deleted since and
// whichever other ranges were used meanwhile: the highest given in each range
// is kept in the file beside the records.
class ClsDatabase
{
public:
    ClsDatabase() = default;
    ~ClsDatabase();
    ClsDatabase(const ClsDatabase&) = delete;
    ClsDatabase& operator=(const ClsDatabase&) = delete;

    // The singleton, made on first use; Destroy closes and frees it.
    static ClsDatabase& Instance();
    static void Destroy();

    // A file that cannot be read as a database fails here and leaves the
    // connection closed, ready for another Open.
    [[nodiscard]] bool Open(const ClsString& path, int32_t busyTimeoutMs);
    // Opens, only to read its pages (WriteUncut), the file at path that an
    // Open refused because its end lacks whole pages of those its header
    // counts, no more than it holds: SQLite reads no such file. False, the
    // connection closed and the failure the Open left kept, for any other
    // file.
    [[nodiscard]] bool OpenLackingPages(const ClsString& path);
    // False (handle kept) while statements are still unfinished.
    [[nodiscard]] bool Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // Runs the first statement of the text, stepped once; rows are not read.
    [[nodiscard]] bool Execute(const ClsString& sql);

    [[nodiscard]] bool Begin();
    // False when nothing was committed: no transaction open, an inner
    // Rollback happened, or COMMIT itself failed (the work is then rolled back).
    [[nodiscard]] bool Commit();
    [[nodiscard]] bool Rollback();
    int32_t Depth() const { return depth_; }
    // Begin, work(), then Commit (whose verdict is the result), or Rollback
    // and false when work fails.
    template <typename Work> [[nodiscard]] bool InTransaction(Work&& work);
    // Whether SQLite ended our open transaction by itself after a failure;
    // statements are then refused until the outermost Rollback or Commit.
    bool TransactionLost() const;
    // True, after logging, while TransactionLost: a statement asks it first
    // and is not run when it answers true.
    [[nodiscard]] bool RefuseAfterLostTransaction();

    // Gives id a new value from the table's counter when it is 0 or
    // provisional (remembering the provisional mapping); keeps a positive id
    // and raises the counter past it when it lies in this installation's range.
    // counter is the caller's cache of the table's counter, shared with ours.
    // Refused while the client id is unknown (ForgetClientId).
    [[nodiscard]] bool NextId(const char* table, int64_t& id, ClsPointer<int64_t>& counter);
    // The id given out for a provisional id, or 0 when none was.
    int64_t MapProvisionalId(int64_t provisionalId) const;
    // Later ids come from the new range; every counter is read again.
    void SetClientId(int32_t clientId);
    int32_t ClientId() const { return clientId_; }
    // This installation has no client id of its own until SetClientId: no
    // id is given out meanwhile, so that no record is made in a range that
    // another installation may share.
    void ForgetClientId();
    bool HasClientId() const { return clientIdKnown_; }
    int64_t LastInsertRowId() const;

    // Copies the whole database into the file at path with the online backup.
    [[nodiscard]] bool Backup(const ClsString& path, int32_t& code, ClsString& errorText);
    // The file the connection reads; empty while closed.
    ClsString FilePath() const;
    // Copies the database file at source into the file at destination with
    // the online backup, on connections of its own: callable on any thread
    // while the core thread goes on with its connection, whose writes the
    // copy waits out. Fails once deadlineMs have passed; a failure may leave
    // a partial destination, which the caller removes.
    [[nodiscard]] static bool BackupFile(const ClsString& source, const ClsString& destination,
                                         int64_t deadlineMs, ClsString& errorText);

    // True for SQLite's OK, ROW and DONE; otherwise logs the connection's error.
    [[nodiscard]] bool CheckResult(int32_t code);

    // The text of the last failure.
    const ClsString& Error() const { return error_; }
    // Whether the last failure may pass by itself (busy, locked, disk full,
    // I/O, memory), as opposed to a database that cannot be used as it is.
    bool LastFailureWasTransient() const;
    // Whether the last failure says that the file is not a sound database:
    // not a database at all, or corrupt.
    bool LastFailureSaysNotADatabase() const;
    // Whether the last failure was a full disk.
    bool LastFailureWasDiskFull() const;
    // Whether a check or a statement found the open file damaged since it
    // opened: such a file is not vouched for at the program's end.
    bool MetDamage() const { return metDamage_; }
    // Whether the open file cannot be written (its mode, a read-only mount).
    bool IsReadOnly() const;
    // SQLite's full check of the file, which also compares every index with
    // its table, and of its length: false, with a failure that says the file
    // is corrupt, when a page is damaged, an index has lost or gained an
    // entry, or the file ends inside a page (SQLite reads the missing bytes
    // as zeros: a page cut by a few bytes passes its own check while a row
    // there reads with values it never had). Outside a transaction.
    [[nodiscard]] bool CheckIntegrity();
    // Rebuilds every index from its table and checks the file again: true
    // when it is then sound, so the damage lay in indexes alone and every row
    // was kept. A file whose rows cannot be read fails, as corrupt; so does
    // one cut inside a page that the rebuilding does not write whole again.
    [[nodiscard]] bool RepairIndexes();
    // What the damage that the last failed check reported means for the
    // rows: whether those that read are whole (pages that no tree uses, a
    // page's count of its free bytes, cells past a page's count), and
    // whether rows may be lost, in which tables. A blank page or a count of
    // free bytes reported too high loses nothing; bytes that no cell
    // accounts for, or an unused page that still holds a table's page, are
    // rows that no longer read. Such a page belongs to the tables of
    // subtreesOf when they are named: tables whose pages lost cells or
    // subtrees that no check sees. A table's page that the file's end cut is
    // no damage whose rows read.
    ClsDamageFindings JudgeDamage(const std::vector<std::string>& subtreesOf = {});
    // When the file ends short of its last page, inside a page of a table's
    // tree or before whole pages, writes a copy of the file to path (which
    // must not exist) of every page its header counts, those the file lost
    // laid down again (UncutPages): uncut names the tables and what they
    // lost, and written says that the copy was made. Nothing is written when
    // the file ends where its last page does, or inside a page of no table's
    // tree. False, as corrupt, when the trees cannot be mended so; a failed
    // write leaves a partial file at path, which the caller removes. The
    // open file is only read.
    [[nodiscard]] bool WriteUncut(const ClsString& path, ClsUncutPages& uncut, bool& written);
    // Whether a page of a table's tree from page on holds the overflow of a
    // row, whose value would read with whatever bytes lie there.
    [[nodiscard]] bool HasOverflowFrom(uint32_t page, bool& has);
    // Carries every row that reads into a new database file at path (which
    // must not exist), rebuilds its indexes from them and checks it; true
    // when that file is sound and on disk, with orphans the rows in it that
    // refer to a row which is not there. The open file is only read. A row
    // that cannot be read fails, as corrupt; a failure leaves a partial file
    // at path, which the caller removes.
    [[nodiscard]] bool CarryRowsInto(const ClsString& path, ClsOrphans& orphans);
    // What the foreign key audit of the last Open found.
    const ClsOrphans& OrphansAtOpen() const { return orphans_; }
    // Whether SQLite reported the last failure and it will not pass by
    // itself (an SQL error, a constraint, a corrupt file): the database
    // refuses what was asked and would refuse it again. False when no
    // failure of the database was noted since ForgetFailure.
    bool LastFailureWasPermanent() const { return errorCode_ != 0 && !LastFailureWasTransient(); }
    // Takes a failure that a statement on this connection met (a recordset
    // reports its own), so that the two above tell the last failure,
    // whoever met it.
    void NoteFailure(int32_t code, const ClsString& text);
    // Forgets the last failure: work that will ask LastFailureWasTransient
    // about itself starts here, so that an older failure is not taken for its own.
    void ForgetFailure();
    sqlite3* Handle() const { return handle_; }

private:
    [[nodiscard]] bool PrepareConnection(int32_t busyTimeoutMs);
    [[nodiscard]] bool RegisterFunctions();
    [[nodiscard]] bool AuditForeignKeys();
    // SQLite's file of the main database, which reads through its own
    // descriptor: closing another one of the file would drop its locks.
    [[nodiscard]] bool MainFile(sqlite3_file*& file);
    [[nodiscard]] bool ReadPragma(const char* name, int64_t& value);
    // The page inside which the file ends, 0 when it ends where its last
    // page does, and how many bytes of its pages are missing, more than a
    // page when pages are missing whole.
    [[nodiscard]] bool FindCutPage(uint32_t& page, int64_t& missing);
    // The pages that the header counts, as SQLite takes them; a count that
    // is not kept (a program that does not keep it wrote the file last) is
    // the file's length.
    [[nodiscard]] bool ReadPageCount(int64_t& pages);
    // SQLite's check of the pages, which fails also when cut says that the
    // file's end cut a page.
    [[nodiscard]] bool CheckPages(const ClsString& cut);
    // The bytes of a page, read from the file; zeros past its end.
    [[nodiscard]] bool ReadPage(uint32_t page, std::vector<unsigned char>& bytes);
    // The first byte of a page's b-tree header, read from the file; 0 for a
    // page past its end.
    [[nodiscard]] bool ReadPageType(uint32_t page, unsigned char& type);
    // The first pages of the trees of the tables with rowids and of the indexes.
    [[nodiscard]] bool ReadTreeRoots(std::vector<ClsTreeRoot>& roots);
    // The table whose tree holds the page (empty when none does, or an
    // index does, which index then tells).
    [[nodiscard]] bool TableOfPage(uint32_t page, std::string& table, bool& index);
    [[nodiscard]] bool HasTablesWithoutRowid(bool& has);
    [[nodiscard]] bool RollbackOutermost();
    ClsPointer<int64_t>& SharedCounter(const char* table, ClsPointer<int64_t>& counter);
    [[nodiscard]] bool ReadCounter(const char* table, int64_t& counter);
    [[nodiscard]] bool ReadHighestGiven(const char* table, int64_t low, int64_t high, int64_t& highest);
    [[nodiscard]] bool PrepareIdsGiven();
    [[nodiscard]] bool StoreHighestGiven(const char* table, int64_t id);
    void KeepInRange(int64_t id, const char* table, ClsPointer<int64_t>& counter);
    void Fail(int32_t code, const char* message);
    void FailWithConnectionError();
    void CloseAfterFailedOpen();
    void ForgetFile();

    sqlite3* handle_ = nullptr;
    int32_t depth_ = 0;
    bool commitFlag_ = true;
    int32_t clientId_ = 0;
    bool clientIdKnown_ = true;
    std::unordered_map<std::string, ClsPointer<int64_t>> counters_;
    std::unordered_map<int64_t, int64_t> provisionalIds_;
    ClsString error_;
    int32_t errorCode_ = 0;
    bool metDamage_ = false;
    // What the last check that found damage reported, a line per finding.
    ClsString integrityReport_;
    ClsOrphans orphans_;
};

template <typename Work> bool ClsDatabase::InTransaction(Work&& work)
{
    if (!Begin()) return false;
    if (!work())
    {
        (void)Rollback(); // the work failed already; Execute logs a failed ROLLBACK
        return false;
    }
    return Commit();
}
