// Backgrounds missing from the content folder come from the content server
// over TLS, run here on 127.0.0.1 in place of port 443 with the test CA
// trusted; its plain listener stands in for port 80 and must stay unasked.
#include "BackgroundTestSupport.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "net/LocalServer.h"
#include "net/NetHooks.h"
#include "net/Socket.h"
#include "net/SocketPump.h"
#include "net/TestCertificates.h"
#include "net/TestHooks.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Each test gets a fresh content folder, so only what it writes there is present locally. It also
// gets a served folder holding the server's root, its request log and the database file. A running
// server answers on both ports of the content server.
class BackgroundFetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database file sits in the served temp folder, so each test starts from a fresh one
        // that is removed with the folder.
        ASSERT_TRUE(ClsDatabase::Instance().Open(Name(served.Path() + "client.db"), 1000));
        ClsVariant host = ClsVariant::FromString(Name("127.0.0.1"));
        // Set before any loader is made, so every fetch in the tests below goes to the local host.
        ASSERT_TRUE(ClsSettings::Instance().Set(Name("data_host"), host));
        // The certificates must have been made before the test CA can be trusted or a server
        // started with them.
        ASSERT_TRUE(ClsTestCertificates::Get().ok);
        ClsTestCertificates::Get().TrustTestCa();
        StartServer();
    }
    // The certificate name picks the pair the TLS listener serves, and the untrusted-server test
    // restarts with "other-ca". The plain port is passed too, so any request sent in clear would
    // reach the log without the "tls " prefix.
    void StartServer(const char* certificate = "server")
    {
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        ASSERT_TRUE(server.Start("content_server.py",
                                 {"--port", std::to_string(TestHttpPort()), "--root", served.Path(), "--tls-port",
                                  std::to_string(TestHttpsPort()), "--cert", certificates.Pem(certificate),
                                  "--key", certificates.Key(certificate)},
                                 2));
    }
    // The server stops before the singletons are destroyed, in reverse order of SetUp.
    void TearDown() override
    {
        server.Stop();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
    }

    // Runs the socket poll until the attempt ends.
    void Fetch(ClsBackgroundHelper& loader)
    {
        // EXPECT rather than ASSERT: a poll that times out is reported, and the test still checks
        // what the loader left behind.
        EXPECT_TRUE(PumpSocketsUntil([&] { return !loader.IsFetching(); }));
    }
    // Each with "tls " in front when it came over TLS.
    std::vector<std::string> Requests() const { return ReadLines(served.Path() + "requests.log"); }
    // The picture is always an 8 by 6 ramp PNG, so a loaded result has width 8. Parent folders are
    // made for names such as "sub/sunrise.png". A fault goes in a sibling ".fault" file, and
    // removing that file later mends the answer.
    void Serve(const std::string& name, const std::string& fault = "")
    {
        std::filesystem::create_directories(std::filesystem::path(served.Path() + name).parent_path());
        WriteRampPng(served.Path() + name, 8, 6);
        if (!fault.empty()) served.File(name + ".fault", fault);
    }

    ClsContentFolderScope content;
    ClsTempFolder served;
    ClsLocalServer server;
};

// A file already in the content folder loads at once: no fetch starts and the server logs nothing.
TEST_F(BackgroundFetchTest, APresentPictureIsNotFetched)
{
    WriteRampPng(content.Visual("sunrise.png"), 8, 6);
    ClsBackgroundHelper loader;
    EXPECT_TRUE(loader.LoadPicture(Name("sunrise.png"), true));
    EXPECT_FALSE(loader.IsFetching());
    EXPECT_TRUE(Requests().empty());
}

// The served name is percent-encoded as one path segment, so a space becomes %20 and "/" becomes
// %2F. Locally the file is stored under the plain name, subfolder included.
TEST_F(BackgroundFetchTest, AMissingPictureIsFetchedStoredUnderItsNameAndLoaded)
{
    struct Case
    {
        const char* name;
        const char* requested;
    };
    const Case cases[] = {
        {"sunrise.png", "tls /contentV1/visual2/sunrise.png"},
        {"my sunrise.png", "tls /contentV1/visual2/my%20sunrise.png"},
        {"sub/sunrise.png", "tls /contentV1/visual2/sub%2Fsunrise.png"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Serve(test.name);
        ClsBackgroundHelper loader;
        ClsReadyCounter listener;
        loader.listeners.Append(&listener);
        EXPECT_TRUE(loader.LoadPicture(Name(test.name), true));
        EXPECT_TRUE(loader.IsFetching());
        // The listener is not told until the fetch has finished, even though LoadPicture has
        // already returned true.
        EXPECT_EQ(listener.ready, 0);
        Fetch(loader);
        EXPECT_EQ(listener.ready, 1);
        EXPECT_EQ(loader.Picture().right, 8);
        EXPECT_TRUE(content.Exists(test.name));
        // The ".part" file is gone once the picture is stored, whether it was renamed or removed.
        EXPECT_FALSE(content.Exists(std::string(test.name) + ".part"));
        // back() is used because the log gathers the requests of every earlier case.
        EXPECT_EQ(Requests().back(), test.requested);
    }
}

// Only a body that loads is stored: anything else leaves no file behind, so
// the background is fetched again the next time it is asked for.
TEST_F(BackgroundFetchTest, ABodyThatDoesNotLoadLeavesNoFileAndIsFetchedAgain)
{
    // "sunrise.jpeg" is a valid PNG under an ending no loader reads, so it fails even once mended.
    // The other three fail only while their fault file is there.
    struct Case
    {
        const char* name;
        const char* fault;
        bool loadsOnceMended;
    };
    const Case cases[] = {
        {"missing.png", "status 404", true},
        {"portal.png", "html", true},
        {"cut.png", "cut", true},
        {"sunrise.jpeg", "", false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Serve(test.name, test.fault);
        // Counting from before this case, exactly two more requests prove the failed first attempt
        // stored nothing that stopped the second fetch.
        const size_t before = Requests().size();
        ClsBackgroundHelper loader;
        ClsReadyCounter listener;
        loader.listeners.Append(&listener);
        EXPECT_TRUE(loader.LoadPicture(Name(test.name), true));
        Fetch(loader);
        EXPECT_EQ(listener.ready, 0);
        EXPECT_FALSE(loader.Picture().HasPixels());
        EXPECT_FALSE(content.Exists(test.name));
        EXPECT_FALSE(content.Exists(std::string(test.name) + ".part"));

        // Without the fault file the server serves the plain PNG on the next request.
        std::filesystem::remove(served.Path() + test.name + ".fault");
        EXPECT_TRUE(loader.LoadPicture(Name(test.name), true));
        Fetch(loader);
        EXPECT_EQ(Requests().size(), before + 2);
        EXPECT_EQ(listener.ready, test.loadsOnceMended ? 1 : 0);
        EXPECT_EQ(content.Exists(test.name), test.loadsOnceMended);
    }
}

// With the server stopped before the load, the connection fails and the attempt ends not ready.
// The same loader fetches normally once the server is back.
TEST_F(BackgroundFetchTest, AFailedConnectionEndsTheAttemptAndALaterOneConnectsAgain)
{
    Serve("sunrise.png");
    server.Stop();
    ClsBackgroundHelper loader;
    // The return value is not checked here; only the end state after the failed attempt is.
    loader.LoadPicture(Name("sunrise.png"), true);
    Fetch(loader);
    EXPECT_FALSE(loader.IsReady());

    StartServer();
    EXPECT_TRUE(loader.LoadPicture(Name("sunrise.png"), true));
    Fetch(loader);
    EXPECT_TRUE(loader.IsReady());
}

// A server whose certificate the test CA did not sign is no content server:
// nothing is stored, and nothing is asked of it in clear instead.
TEST_F(BackgroundFetchTest, AServerWithoutATrustedCertificateGivesNoPicture)
{
    // The restarted server presents a certificate the test CA did not sign. An empty log shows
    // that neither a TLS request nor a clear one reached it.
    server.Stop();
    StartServer("other-ca");
    Serve("sunrise.png");
    ClsBackgroundHelper loader;
    EXPECT_TRUE(loader.LoadPicture(Name("sunrise.png"), true));
    Fetch(loader);
    EXPECT_FALSE(loader.IsReady());
    EXPECT_FALSE(content.Exists("sunrise.png"));
    EXPECT_FALSE(content.Exists("sunrise.png.part"));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(BackgroundFetchTest, AServerThatNeverAnswersIsGivenUpAtTheDeadline)
{
    // With "hang", the server logs the request and never answers, so only the deadline can end the
    // attempt.
    Serve("sunrise.png", "hang");
    ManualClock clock;
    ClsBackgroundHelper loader;
    EXPECT_TRUE(loader.LoadPicture(Name("sunrise.png"), true));
    // The poll waits until the request is logged, so the clock is only moved once the attempt is
    // already waiting on an answer.
    ASSERT_TRUE(PumpSocketsUntil([&] { return !Requests().empty(); }));
    // The core thread goes on meanwhile: the attempt waits on the poll.
    EXPECT_TRUE(loader.IsFetching());
    // The session tickets a TLS server sends after the handshake are
    // activity too: each wait the clock passes ends unanswered.
    EXPECT_TRUE(PumpSocketsUntil(
        [&]
        {
            // The clock is moved only while the fetch is still running, one step timeout plus one
            // millisecond each round.
            if (loader.IsFetching()) clock.Advance(NetStepTimeoutMs() + 1);
            return !loader.IsFetching();
        }));
    EXPECT_FALSE(loader.IsReady());
    // A given-up attempt leaves no partial file behind.
    EXPECT_FALSE(content.Exists("sunrise.png.part"));
}

// The names are a parent reference, an absolute path, a nested climb out and a bare "..". Each is
// refused by both the picture and the video entry before any request, so the log stays empty.
TEST_F(BackgroundFetchTest, ANameThatLeavesTheVisualFolderIsNeverFetched)
{
    for (const char* name : {"../sunrise.png", "/tmp/sunrise.png", "a/../../sunrise.png", ".."})
    {
        SCOPED_TRACE(name);
        ClsBackgroundHelper loader;
        EXPECT_FALSE(loader.LoadPicture(Name(name), true));
        EXPECT_FALSE(loader.IsFetching());
        ClsBackgroundHelper videoLoader;
        EXPECT_FALSE(videoLoader.LoadVideo(Name(name), true)) << "a video that is neither there nor fetched says so";
        EXPECT_FALSE(videoLoader.IsFetching());
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(BackgroundFetchTest, AMissingVideoIsFetchedAndOpened)
{
    // The clip is written only to the served folder, so the loader must fetch it.
    WriteVideo(served.Path() + "clip.webm", SteppedClip());
    ClsBackgroundHelper loader;
    ClsReadyCounter listener;
    loader.listeners.Append(&listener);
    EXPECT_TRUE(loader.LoadVideo(Name("clip.webm"), true));
    Fetch(loader);
    EXPECT_EQ(listener.ready, 1);
    EXPECT_TRUE(loader.Decoder().IsOpen());
    // The fetched video is opened from its stored place in the content folder, not from a
    // temporary one.
    EXPECT_STREQ(loader.Decoder().Path().CStr(), content.Visual("clip.webm").c_str());
    EXPECT_FALSE(loader.Decoder().IsPlaying());
}

// An empty name still starts a fetch, of the folder path itself. That fails, so the loader ends
// not ready.
TEST_F(BackgroundFetchTest, AVideoWithoutANameAsksForTheEmptyPath)
{
    ClsBackgroundHelper loader;
    EXPECT_TRUE(loader.LoadVideo(ClsString(), true));
    Fetch(loader);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0], "tls /contentV1/visual2/");
    EXPECT_FALSE(loader.IsReady());
}

TEST_F(BackgroundFetchTest, ALoaderLetGoMidFetchStoresNothing)
{
    // The answer waits until the loader is gone, however the two processes
    // are scheduled.
    Serve("sunrise.png", "hold");
    // The FIFO holds the "hold" answer back until it is opened for writing and closed.
    const std::string release = served.Path() + "sunrise.png.release";
    ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
    auto loader = std::make_unique<ClsBackgroundHelper>();
    EXPECT_TRUE(loader->LoadPicture(Name("sunrise.png"), true));
    ASSERT_TRUE(PumpSocketsUntil([&] { return !Requests().empty(); }));
    // The loader is destroyed after the request is logged but before the answer is released.
    loader.reset();
    // On a POSIX FIFO, opening for writing blocks until a reader has it open.
    const int writer = open(release.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    close(writer);
    // Twenty polls give the released answer time to arrive where a live loader would have stored
    // it.
    for (int poll = 0; poll < 20; ++poll)
        ASSERT_TRUE(PollSockets());
    EXPECT_FALSE(content.Exists("sunrise.png"));
    EXPECT_FALSE(content.Exists("sunrise.png.part"));
}

} // namespace
