/*
 * Tests ClsFileUpload on the DataManagerTest fixture, whose test server records each request it
 * gets in Log(). Upload starts an upload from the test folder with a callback that counts its
 * calls and keeps the last flag and error text. WaitDone pumps sockets until that callback has
 * run.
 */
#include "net/FileUpload.h"

#include "DataManagerFixture.h"
#include "SyncLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace sync_test;

class FileUploadTest : public DataManagerTest
{
protected:
    // Starts the upload of the file in the test's folder; false when it did
    // not start.
    bool Upload(const char* name, const char* description)
    {
        return upload.Start(S(folder.string() + "/"), S(name), S(description),
                            [this](bool ok, const ClsString& error)
                            {
                                ++calls;
                                succeeded = ok;
                                text = error.CStr();
                            });
    }
    bool WaitDone()
    {
        return PumpSocketsUntil([&] { return calls > 0; });
    }

    ClsFileUpload upload;
    int calls = 0;
    bool succeeded = false;
    std::string text;
};

TEST_F(FileUploadTest, AMissingFileIsReportedWithoutARequest)
{
    StartServer();
    for (const char* description : {"application database", "Crash Report 3.5.6 (366)"})
    {
        calls = 0;
        // Start still returns true for a missing file, and the callback has already run once
        // without any socket pumping.
        ASSERT_TRUE(Upload("absent.db", description));
        EXPECT_EQ(calls, 1) << description;
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(text, "Could not compress application diagnostics file") << description;
    }
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "absent.db.zip"));
}

TEST_F(FileUploadTest, NobodyLoggedInStillSendsWithAnEmptyTokenAndKeepsTheFile)
{
    StartServer();
    ASSERT_TRUE(WriteTextFile((folder / "notes.txt").string(), "notes"));
    ASSERT_TRUE(Upload("notes.txt", "application diagnostics"));
    // A second start while the first is running is refused and never calls back, as the single
    // call below shows.
    EXPECT_FALSE(Upload("notes.txt", "application diagnostics"));
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(succeeded) << text;
    ASSERT_EQ(Log().size(), 1u);
    // The subject shows the description capitalised with the version and build appended, and it is
    // percent-encoded except for the parentheses.
    EXPECT_EQ(Log()[0].Line(),
              "POST /emailFile?filename=notes.txt.zip&subject=Application%20Diagnostics%203.5.6%20"
              "(366)&contentType=application%2Fzip");
    EXPECT_EQ(Log()[0].cookie, "");
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "notes.txt.zip"));
}
} // namespace
