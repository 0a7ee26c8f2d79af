/*
 * Tests ClsDiagnosticsCopy, which writes a log copy and a database copy into a diagnostics folder,
 * each beside a zip of it. Start returns at once, and the result arrives once through a callback
 * while the harness's loop runs. The fixture opens a database with 200 padded rows, and
 * RunUntilDone keeps inserting rows while it pumps, so the copy is made while the database is
 * written. The results are checked through the folder's listing, the system unzip command and
 * SQLite's integrity check.
 */
#include "screens/library/DiagnosticsCopy.h"

#include "data/Database.h"
#include "platform/TempFolder.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The copies of a log and of a database the core thread keeps writing, made
// on the worker while the test's core loop runs.
class DiagnosticsCopyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText(databasePath.c_str()), 1000));
        ASSERT_TRUE(ClsDatabase::Instance().Execute(ClsString::FromText("CREATE TABLE Notes(id INTEGER, text TEXT)")));
        for (int row = 0; row < 200; ++row)
            Write(row);
        log = files.File("Lumivox.log", "A line of the log\n");
    }
    void TearDown() override { ClsDatabase::Destroy(); }

    void Write(int row)
    {
        ClsString sql;
        // %0500d pads the row number to 500 digits, so each row carries about 500 characters of
        // text.
        sql.Format("INSERT INTO Notes VALUES(%d, '%0500d')", row, row);
        ASSERT_TRUE(ClsDatabase::Instance().Execute(sql));
    }
    // Runs the core loop until the copy has reported; the core thread
    // writes to the database meanwhile.
    bool RunUntilDone()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Writes stop at row 1199, adding up to 200 rows while the copy runs.
        for (int row = 1000; !reported; ++row)
        {
            // Past 20 seconds it gives false instead of waiting on.
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (row < 1200) Write(row);
            harness.RunUntilIdle();
            std::this_thread::yield();
        }
        return true;
    }
    bool Start(const std::string& logPath)
    {
        return copy.Start(folder, "Lumivox.log", logPath, "client.db", databasePath,
                          [this](bool ok, const ClsString& error)
                          {
                              // Counted so tests can check the callback ran exactly once.
                              ++reported;
                              copied = ok;
                              failure = error.CStr();
                          });
    }
    std::vector<std::string> Left() const
    {
        std::vector<std::string> names;
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Unzip(const std::string& arguments) const
    {
        const std::string output = files.Path() + "unzip.out";
        // Errors are discarded, and any nonzero status from unzip gives "failed".
        const int status = std::system(("unzip " + arguments + " > '" + output + "' 2>/dev/null").c_str());
        return status == 0 ? ReadWholeFile(output) : "failed";
    }
    static std::string IntegrityOf(const std::string& path)
    {
        sqlite3* database = nullptr;
        std::string result = "cannot open";
        // Read-only open; the first row of integrity_check is "ok" for an intact file, and "cannot
        // open" stays when the open fails.
        if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
        }
        sqlite3_close_v2(database);
        return result;
    }

    ClsTempFolder files;
    ViewHarness harness{100, 100};
    const std::string databasePath = files.Path() + "client.db";
    const std::string folder = files.Path() + "diagnostics/";
    std::string log;
    ClsDiagnosticsCopy copy;
    int reported = 0;
    bool copied = false;
    std::string failure;
};

TEST_F(DiagnosticsCopyTest, TheCopiesArePackedOnTheWorkerWhileTheDatabaseIsWritten)
{
    ASSERT_TRUE(Start(log));
    // Never inside the call: the core thread only started the work.
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(copy.IsBusy());
    // A second Start is refused while the first copy is busy.
    EXPECT_FALSE(Start(log));
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(reported, 1);
    ASSERT_TRUE(copied) << failure;
    EXPECT_FALSE(copy.IsBusy());
    // The plain copies stay beside their archives.
    EXPECT_EQ(Left(), (std::vector<std::string>{"Lumivox.log", "Lumivox.log.zip", "client.db", "client.db.zip"}));
    EXPECT_EQ(Unzip("-p '" + folder + "Lumivox.log.zip' Lumivox.log"), "A line of the log\n");
    EXPECT_NE(Unzip("-o -d '" + files.Path() + "unpacked' '" + folder + "client.db.zip'"), "failed");
    EXPECT_EQ(IntegrityOf(files.Path() + "unpacked/client.db"), "ok");
}

TEST_F(DiagnosticsCopyTest, AFailedCopyLeavesNothingAndSaysWhy)
{
    // Left by an earlier upload that never ended.
    std::filesystem::create_directories(folder);
    // A stale archive that the failed copy must also remove.
    files.File("diagnostics/client.db.zip", "old");
    ASSERT_TRUE(Start(files.Path() + "missing.log"));
    ASSERT_TRUE(RunUntilDone());
    EXPECT_FALSE(copied);
    EXPECT_EQ(failure.rfind("Could not copy the application diagnostics: ", 0), 0u) << failure;
    // Nothing is left after a failure, not even the stale archive.
    EXPECT_EQ(Left(), std::vector<std::string>{});
    // A new copy may start once the last one ended.
    reported = 0;
    ASSERT_TRUE(Start(log));
    ASSERT_TRUE(RunUntilDone());
    EXPECT_TRUE(copied) << failure;
}
} // namespace
