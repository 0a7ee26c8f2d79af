/*
 * Drives ClsFileDownloader against a local HTTP test server that the suite starts once, then pumps
 * sockets until a ClsDownloadLog holds the expected number of answers. Each test gets a fresh
 * temporary folder, which TearDown deletes, so FilesOnDisk sees only that test's files. SetUp also
 * sets the system proxy and requires a successful stats fetch. The tests cover how downloads share
 * the slotCount connections, one failure answer per failed request that frees its slot, handing
 * back the body when no local file is given, an existing file staying whole when a later download
 * fails, and bodies that end with the connection close.
 */
#include "LocalServer.h"
#include "ServerStats.h"
#include "SocketPump.h"
#include "TestHooks.h"

#include "foundation/File.h"
#include "net/FileDownloader.h"
#include "platform/Proxy.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A requester that records every answer it gets.
class ClsDownloadLog : public ClsFileDownloaderTarget
{
public:
    // One callback result: the flag and the string passed with it. The tests expect that string to
    // be the local file path for file downloads and the body when no file was given.
    struct Answer
    {
        bool ok;
        std::string text;
    };

    void OnDownloadFinished(bool ok, const ClsString* fileOrBody) override
    {
        answers.push_back({ok, std::string(fileOrBody->CStr(), fileOrBody->Length())});
    }

    std::vector<Answer> answers;
};

ClsString Str(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

// The test servers listen on 127.0.0.1 alone: the same port on this other
// loopback address is closed, so its connects are refused.
const char kRefusingHost[] = "127.0.0.2";

// "HTTP/1.1 200 OK", an empty line and "until the close", with no length:
// the body ends with the connection.
const char kUntilClose[] = "SFRUUC8xLjEgMjAwIE9LDQoNCnVudGlsIHRoZSBjbG9zZQ==";

class FileDownloaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<ClsLocalServer>();
        // A failed start clears the pointer, so every SetUp's ASSERT_TRUE(server) fails that test
        // instead of using a dead server.
        if (!server->Start("http_server.py", {"--port", std::to_string(TestHttpPort())})) server.reset();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server);
        SetSystemProxy(ProxyAddress());
        ASSERT_TRUE(stats.Fetch(false, true));
        char pattern[] = "/tmp/lumivox-downloads-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Each index gets its own subfolder that does not exist beforehand, so the downloader must
    // create it; for example File(3) is folder + "/song3/Preview.mp3".
    std::string File(int i) const { return folder + "/song" + std::to_string(i) + "/Preview.mp3"; }

    // Names of what lies in the download folder, at any depth.
    std::vector<std::string> FilesOnDisk() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) names.push_back(entry.path().string());
        return names;
    }

    static std::unique_ptr<ClsLocalServer> server;
    ClsServerStats stats;
    std::string folder;
};

std::unique_ptr<ClsLocalServer> FileDownloaderTest::server;

} // namespace

TEST_F(FileDownloaderTest, SixDownloadsShareFiveConnections)
{
    ClsFileDownloader downloader;
    ClsDownloadLog log;
    // Sizes 1000 to 1005 give each file its own length, which proves every file got its own
    // response; six requests are one more than the slots.
    for (int i = 0; i < 6; ++i)
        downloader.Download(&log, Str("localhost"), Str("/big?size=" + std::to_string(1000 + i)), Str(File(i)));
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.answers.size() == 6; }));
    for (const ClsDownloadLog::Answer& answer : log.answers)
        EXPECT_TRUE(answer.ok) << answer.text;
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE(std::filesystem::exists(File(i)));
        EXPECT_EQ(std::filesystem::file_size(File(i)), static_cast<uintmax_t>(1000 + i));
    }
    EXPECT_EQ(FilesOnDisk().size(), 6u) << "no .part file stays";
    ASSERT_TRUE(stats.Fetch(false, false));
    // Exactly slotCount connections for six downloads means at least one connection carried a
    // second download.
    EXPECT_EQ(stats.Connections(), ClsFileDownloader::slotCount);
}

// Five failures at once occupy every slot; the sixth download must still go.
TEST_F(FileDownloaderTest, EachFailureIsAnsweredOnceAndFreesItsSlot)
{
    // A regular file where a folder should be: nothing can be written below.
    const std::string blocker = folder + "/blocker";
    // The temporary stream writes and closes within this statement, so the blocker exists as a
    // regular file before any download starts.
    std::ofstream(blocker) << "x";
    // All but the last two cases target File(0). The last one resolves through its two .. steps to
    // folder/escaped.mp3, which must never be written.
    const struct
    {
        const char* name;
        std::string host;
        std::string path;
        std::string localFile;
    } cases[] = {
        {"404", "localhost", "/missing", File(0)},
        {"cut mid-body", "localhost", "/fault?kind=fin&key=cut", File(0)},
        {"reset mid-body", "localhost", "/fault?kind=reset&key=reset", File(0)},
        {"closed before the head", "localhost", "/fault?kind=early&key=early", File(0)},
        {"refused connect", kRefusingHost, "/big?size=10", File(0)},
        {"unwritable folder", "localhost", "/big?size=10", blocker + "/Preview.mp3"},
        {"name leaving its folder", "localhost", "/big?size=10", folder + "/inner/song/../../escaped.mp3"},
    };
    for (const auto& failing : cases)
    {
        SCOPED_TRACE(failing.name);
        ClsFileDownloader downloader;
        ClsDownloadLog log;
        // Five identical failing requests fill every slot, so the good download queued next can
        // start only once a failure frees one.
        for (int i = 0; i < ClsFileDownloader::slotCount; ++i)
            downloader.Download(&log, Str(failing.host), Str(failing.path), Str(failing.localFile));
        downloader.Download(&log, Str("localhost"), Str("/big?size=10"), Str(File(9)));
        ASSERT_TRUE(PumpSocketsUntil([&] { return log.answers.size() == 6; }));
        // The good download may finish before the last failures.
        int failures = 0;
        for (const ClsDownloadLog::Answer& answer : log.answers)
        {
            // An answer is good only when it names File(9); every other answer must be a failure
            // that reports the case's own local file.
            const bool good = answer.text == File(9);
            EXPECT_EQ(answer.ok, good);
            EXPECT_TRUE(good || answer.text == failing.localFile) << answer.text;
            failures += good ? 0 : 1;
        }
        EXPECT_EQ(failures, ClsFileDownloader::slotCount);
        // Only the blocker and the good file may remain: no partial file, no File(0) and nothing
        // under inner.
        EXPECT_EQ(FilesOnDisk(), (std::vector<std::string>{blocker, File(9)}));
        EXPECT_FALSE(std::filesystem::exists(folder + "/escaped.mp3"));
        std::filesystem::remove(File(9));
    }
}

TEST_F(FileDownloaderTest, WithoutALocalFileTheBodyIsHandedOver)
{
    ClsFileDownloader downloader;
    ClsDownloadLog log;
    downloader.Download(&log, Str("localhost"), Str("/fault?kind=ok&key=text"), ClsString());
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.answers.size() == 1; }));
    // This starts only after the first answer, so the two answers arrive in this order; the 500
    // response fails but still hands back the text "fault".
    downloader.Download(&log, Str("localhost"), Str("/fault?kind=500&key=error"), ClsString());
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.answers.size() == 2; }));
    EXPECT_TRUE(log.answers[0].ok);
    EXPECT_EQ(log.answers[0].text, "ok text");
    EXPECT_FALSE(log.answers[1].ok);
    EXPECT_EQ(log.answers[1].text, "fault");
    EXPECT_TRUE(FilesOnDisk().empty());
}

TEST_F(FileDownloaderTest, AFailedDownloadLeavesAnEarlierFileWhole)
{
    ClsFileDownloader downloader;
    ClsDownloadLog log;
    downloader.Download(&log, Str("localhost"), Str("/big?size=100"), Str(File(1)));
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.answers.size() == 1; }));
    // The same target is downloaded again and cut mid-body. The 100 byte size and the count of one
    // show that the failed attempt neither touched the existing file nor left a partial file
    // behind.
    downloader.Download(&log, Str("localhost"), Str("/fault?kind=fin&key=again"), Str(File(1)));
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.answers.size() == 2; }));
    EXPECT_FALSE(log.answers[1].ok);
    EXPECT_EQ(std::filesystem::file_size(File(1)), 100u);
    EXPECT_EQ(FilesOnDisk().size(), 1u);
}

// A body without a length ends with its connection: the slot it frees must
// serve the next download on a new connection.
TEST_F(FileDownloaderTest, BodiesEndedByTheCloseKeepTheQueueMoving)
{
    ClsFileDownloader downloader;
    ClsDownloadLog log;
    // Twice the slot count makes every slot serve a second download after its first connection has
    // closed.
    const int downloads = 2 * ClsFileDownloader::slotCount;
    for (int i = 0; i < downloads; ++i)
        downloader.Download(&log, Str("localhost"), Str("/raw?close=1&parts=" + std::string(kUntilClose)),
                            ClsString());
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.answers.size() == static_cast<size_t>(downloads); }));
    for (const ClsDownloadLog::Answer& answer : log.answers)
    {
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.text, "until the close");
    }
}
