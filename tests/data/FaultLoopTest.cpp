#include "FaultVfs.h"

#include "data/Database.h"
#include "platform/TempFolder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
ClsString Statement(const char* text)
{
    return ClsString::FromText(text);
}

// Two rows written as one piece of work, so that a fault at the second
// leaves the first to be undone. Each is longer than a page, so the file
// grows by several: a fault in the commit after the first new page is
// written makes the rollback cut the file back.
bool WriteTwoRows()
{
    ClsDatabase& database = ClsDatabase::Instance();
    return database.Execute(Statement("INSERT INTO Items (name) VALUES ('first' || hex(zeroblob(2100)))")) &&
           database.Execute(Statement("INSERT INTO Items (name) VALUES ('second' || hex(zeroblob(2100)))"));
}

// The rollbacks the loop must see broken, beside the sound one.
bool SoundPiece()
{
    return ClsDatabase::Instance().InTransaction(WriteTwoRows);
}

// Commits what was written before the failure.
bool FailedPieceCommitted()
{
    ClsDatabase& database = ClsDatabase::Instance();
    if (!database.Begin()) return false;
    const bool written = WriteTwoRows();
    return database.Commit() && written;
}

// Undoes its own writes only, so that a caller's commit still goes through.
bool InnerRollbackLettingTheCallerCommit()
{
    ClsDatabase& database = ClsDatabase::Instance();
    if (!database.Execute(Statement("SAVEPOINT piece"))) return false;
    if (WriteTwoRows()) return database.Execute(Statement("RELEASE piece"));
    // The piece failed whether or not its undo did.
    return database.Execute(Statement("ROLLBACK TO piece")) && database.Execute(Statement("RELEASE piece")) && false;
}

// Makes a schema entry outside the piece's transaction, so that a failed
// piece leaves it behind.
std::function<bool()> SchemaLeftBehind(const char* entry)
{
    return [entry] { return ClsDatabase::Instance().Execute(Statement(entry)) && SoundPiece(); };
}

// The fault loops prove the program's rollbacks only if a broken one fails
// them: a piece of work that commits what it wrote before failing, and an
// inner rollback after which the caller's commit goes through; and only if
// they compare the whole schema: an index or a trigger left behind by a
// failed piece. The loop's failures are caught here and compared with what
// each break must cause.
TEST(FaultLoopTest, TheLoopFailsEachBrokenPieceOfWorkAndPassesTheSoundOne)
{
    const struct
    {
        const char* name;
        std::function<bool()> operation;
        // Part of a failure the loop must report; none for the sound piece.
        const char* failure;
    } cases[] = {
        {"sound", SoundPiece, nullptr},
        {"failed piece committed", FailedPieceCommitted, "the operation reported failure"},
        {"inner rollback, caller commits", InnerRollbackLettingTheCallerCommit,
         "the caller's commit went through after the operation failed"},
        {"index left behind", SchemaLeftBehind("CREATE INDEX ItemsName ON Items (name)"),
         "the operation reported failure"},
        {"trigger left behind",
         SchemaLeftBehind("CREATE TRIGGER ItemsNamed AFTER UPDATE ON Items BEGIN SELECT 1; END"),
         "the operation reported failure"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClsTempFolder folder;
        const std::string path = folder.Path() + "loop.db";
        ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText(path.c_str()), 1000));
        ASSERT_TRUE(ClsDatabase::Instance().Execute(
            Statement("CREATE TABLE Items (id INTEGER PRIMARY KEY, name TEXT NOT NULL)")));
        ClsDatabase::Destroy();
        ClsFaultLoop faults(path, [] {}, c.operation);
        testing::TestPartResultArray results;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            faults.Run();
        }
        int found = 0;
        std::string first;
        for (int at = 0; at < results.size(); ++at)
        {
            const std::string message = results.GetTestPartResult(at).message();
            if (first.empty()) first = message;
            if (c.failure != nullptr && message.find(c.failure) != std::string::npos) ++found;
        }
        if (c.failure == nullptr)
        {
            EXPECT_EQ(results.size(), 0) << first;
            // Size queries and locks fail as well as reads, writes and syncs,
            // and the truncation of a rollback after a failed commit.
            for (int code : {SQLITE_IOERR_READ, SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC, SQLITE_IOERR_FSTAT,
                             SQLITE_IOERR_LOCK, SQLITE_IOERR_TRUNCATE})
                EXPECT_EQ(faults.ioErrorsGiven.count(code), 1u) << "no fault gave " << code;
        }
        else
            EXPECT_GT(found, 0) << results.size() << " failures, the first: " << first;
    }
}
} // namespace
