/*
 * Exercises the store list's song download against a Python REST server over TLS on the loopback
 * address. Each test stores songs locally, writes the served files and the server's JSON fixtures,
 * starts the server, opens the screens and presses the row's icons. It then pumps the sockets and
 * the window's loop until a condition holds. Results are checked through the row's glyphs, the
 * Songs table's downloaded flag, SHA-256 hashes of stored against served files, and the messages
 * the data managers raise. The order is Store, ServeFiles, StartServer, then Open, because the
 * list reads the database and server when it opens.
 */
#include "SongScreensFixture.h"

#include "LocalServer.h"
#include "SocketPump.h"
#include "TestCertificates.h"
#include "TestHooks.h"

#include "accounts/Session.h"
#include "accounts/User.h"
#include "data/Settings.h"
#include "library/Song.h"
#include "net/DataManager.h"
#include "net/DownloadManager.h"
#include "screens/library/PurchaseListView.h"
#include "screens/operator/EmptyView.h"
#include "support/DrawingHarness.h"
#include "toolkit/MessageView.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace
{

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Returns the digest as lowercase hex, two characters per byte, so a SHA-256 gives 64 characters;
// a failed digest is recorded as a non-fatal test failure.
std::string Sha256(const std::filesystem::path& path)
{
    const std::string bytes = Bytes(path);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        char pair[3];
        // The buffer of 3 holds the two hex digits plus the terminating null.
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// The store list's downloads against the REST test server over TLS, which
// serves the song's records, its file list and its files (with their
// faults: "cut" sends half a file, "hang" never answers).
class StoreDownloadTest : public SongScreensTest
{
protected:
    // Three files; the song as the server holds it.
    TestSong song{.id = 1, .title = "Amazing", .composer = "Newton", .files = {"a.ogg", "b.ogg", "c.ogg"}};

    // The base fixture must be set up first. The test CA is trusted so the client accepts the
    // server's certificate, and data_host points the managers at the loopback server. The served
    // folder must exist before ServeFiles writes into it.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SongScreensTest::SetUp());
        ASSERT_TRUE(ClsTestCertificates::Get().ok);
        ClsTestCertificates::Get().TrustTestCa();
        ClsVariant host = ClsVariant::FromText("127.0.0.1");
        ASSERT_TRUE(ClsSettings::Instance().Set(Text("data_host"), host));
        std::filesystem::create_directories(Served());
        // As the program shows the managers' messages.
        ClsDataManagerHost managerHost;
        // Each message is recorded as "title: text" so tests can compare it exactly. It is still
        // shown as a modal, because some tests look for the ActiveModal.
        managerHost.showMessage = [this](const ClsString& title, const ClsString& text)
        {
            messages.push_back(std::string(title.CStr()) + ": " + text.CStr());
            ClsMessageView::Show(title.CStr(), "%s", text.CStr());
        };
        ClsDataManager::SetHost(managerHost);
    }

    // The server is stopped before the base teardown, so no late answer reaches a torn-down
    // screen. The manager host and the session are reset so the next test starts with no message
    // hook and signed out.
    void TearDown() override
    {
        server.Stop();
        SongScreensTest::TearDown();
        ClsDataManager::SetHost(ClsDataManagerHost());
        SetCurrentSession(ClsSession());
    }

    std::filesystem::path Served() const { return std::filesystem::path(folder.Path()) / "served"; }

    // The served files: noise of a size of their own; a fault file beside
    // one changes its answer.
    void ServeFiles(const std::string& fault = "", const std::string& faulty = "c.ogg")
    {
        // Each file is seeded from its index plus 7, so the contents repeat from run to run. Sizes
        // grow by 40000 bytes per index: a.ogg is 60000, b.ogg 100000 and c.ogg 140000.
        for (size_t index = 0; index < song.files.size(); ++index)
        {
            const std::string& name = song.files[index];
            std::mt19937 random(static_cast<unsigned>(index + 7));
            std::string bytes(60000 + index * 40000, '\0');
            for (char& byte : bytes)
                byte = static_cast<char>(random());
            std::ofstream(Served() / name, std::ios::binary) << bytes;
        }
        // Writing the fault last also clears a leftover fault when fault is empty.
        SetFault(fault, faulty);
    }
    void SetFault(const std::string& fault, const std::string& faulty = "c.ogg")
    {
        // For the defaults this is served/c.ogg.fault; its text ("cut" or "hang") is the fault the
        // server applies to that file.
        const std::filesystem::path path = Served() / (faulty + ".fault");
        if (fault.empty())
            std::filesystem::remove(path);
        else
            std::ofstream(path) << fault;
    }

    // The fixtures map /songs/ and /arrangements/ to one record each and /songFiles to the song
    // id's file list, served from the content root. Extra faults are appended after the fixed
    // arguments, such as the session-check cases' "--fault", method and path, status and body.
    void StartServer(const std::vector<std::string>& faults = {})
    {
        std::string files;
        for (const std::string& name : song.files)
            files += std::string(files.empty() ? "" : ",") + "{\"url\":\"/content/" + name + "\",\"filename\":\"" +
                     name + "\"}";
        const std::filesystem::path fixtures = std::filesystem::path(folder.Path()) / "fixtures.json";
        std::ofstream(fixtures) << "{\"/songs/\":[" << TestSongJson(song) << "],\"/arrangements/\":["
                                << TestArrangementJson(song, song.id + arrangementOffset) << "],\"/songFiles\":{\""
                                << song.id << "\":[" << files << "]}}";
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        std::vector<std::string> arguments = {"--port",         std::to_string(TestHttpsPort()),
                                              "--cert",         certificates.Pem("server"),
                                              "--key",          certificates.Key("server"),
                                              "--fixtures",     fixtures.string(),
                                              "--content-root", Served().string(),
                                              "--log",          (std::filesystem::path(folder.Path()) / "requests.log")
                                                                    .string()};
        arguments.insert(arguments.end(), faults.begin(), faults.end());
        ASSERT_TRUE(server.Start("rest_server.py", arguments));
    }

    ClsPurchaseListView& List() { return *pages.store; }

    // Scans section 1 for the first row that is a purchase row, skipping rows that cannot be
    // fetched or are of another type; nullptr when there is none.
    ClsPurchaseRowView* Row()
    {
        ClsPurchaseListView& list = List();
        for (uint64_t index = 0; index < list.GetRowCount(1); ++index)
        {
            ClsPointer<ClsTableRowView> row;
            if (!list.GetRow(1, static_cast<int64_t>(index), row)) continue;
            if (auto* found = dynamic_cast<ClsPurchaseRowView*>(row.Object())) return found;
        }
        return nullptr;
    }
    // "second|right" glyphs of the song's row, 0 for an icon not shown.
    std::string Icons()
    {
        // Yields "no row" instead of glyphs, so a missing row fails the string comparison rather
        // than crashing.
        const ClsPurchaseRowView* row = Row();
        if (row == nullptr) return "no row";
        const auto glyph = [row](const ClsIconView& icon) -> std::string
        {
            // An icon that is not shown is detached from the row rather than hidden, so its parent
            // tells whether it shows.
            if (icon.parent.Object() != row) return "0";
            char text[16];
            uint64_t at = 0;
            // Prints the glyph's first code point in uppercase hex with no padding; at is the
            // cursor NextCodePoint advances from the start.
            std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(icon.Glyph().Text().NextCodePoint(at)));
            return text;
        };
        return glyph(row->secondIcon) + "|" + glyph(row->rightIcon);
    }
    void PressIcon(bool right)
    {
        ClsPurchaseRowView* row = Row();
        ASSERT_NE(row, nullptr);
        // Holds a reference so the row outlives the press, even if the press makes the list drop
        // its rows.
        const ClsPointer<ClsView> held = row->Self();
        Press(right ? static_cast<const ClsView&>(row->rightIcon) : row->secondIcon);
        harness->RunUntilIdle();
    }
    // Runs the socket poll and the window's loop until done.
    bool PumpUntil(const std::function<bool()>& done)
    {
        // Each round runs the window's loop to idle before testing done, so work queued by socket
        // events is applied before the condition is read.
        return PumpSocketsUntil(
            [&]
            {
                harness->RunUntilIdle();
                return done();
            });
    }
    // The download manager keys the song with id 1 as "song1".
    bool Downloading() { return ClsDownloadManager::Instance()->IsSongDownloading(Text("song1")); }
    uint64_t FilesDone()
    {
        ClsDownloadCount count;
        // Counts 0 when the manager has no progress for the song, as before the download starts or
        // after it ends.
        return ClsDownloadManager::Instance()->SongProgress(Text("song1"), count) ? count.done : 0;
    }
    void ExpectServedFiles()
    {
        for (const std::string& name : song.files)
            EXPECT_EQ(Sha256(AudioFile(song, name)), Sha256(Served() / name)) << name;
    }
    void DismissMessage()
    {
        // Asserts that the active modal is a message and presses its OK button; any other modal
        // fails the test fatally.
        ClsView* modal = view->ActiveModal();
        ASSERT_NE(dynamic_cast<ClsMessageView*>(modal), nullptr);
        Press(dynamic_cast<ClsMessageView&>(*modal).OkButton());
        Settle();
    }

    // Stores the song downloaded, then moves its stored version past the
    // catalogue's, which offers Download again; presses it and waits for
    // the download to end.
    void OfferDownloadAgain()
    {
        // Bumps the stored row's version to 2 and saves it. The notice makes the list rebuild, so
        // the row compares the versions anew.
        ClsSongSet songs;
        ASSERT_TRUE(songs.LoadWhere(Text("id = 1")));
        songs.First()->value->version = 2;
        ASSERT_TRUE(songs.First()->value->Update());
        ClsDataManager::Instance()->NotifyDataChanged();
        ASSERT_EQ(Icons(), "E923|E88E");
    }
    // Download again of the downloaded song, every file served anew, the
    // last cut off when fails.
    void DownloadAgain(bool fails)
    {
        // The copy is stored as already downloaded; its files, as the later checks show, hold
        // "audio of 1". When fails is set, the server cuts c.ogg midway.
        TestSong stored = song;
        stored.downloaded = true;
        Store({stored});
        ServeFiles(fails ? "cut" : "");
        StartServer();
        Open();
        ASSERT_NO_FATAL_FAILURE(OfferDownloadAgain());
        PressIcon(false);
        // While the download runs the second icon is detached and the right one changes glyph.
        EXPECT_EQ(Icons(), "0|EF71");
        ASSERT_TRUE(PumpUntil([&] { return !Downloading(); }));
        harness->RunUntilIdle();
        // The downloaded flag stays 1 whether the new download succeeded or failed.
        EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 1);
    }

    // Signed in with a session the test server holds no account for: it
    // answers the session check as a restarted server does.
    void SignIn()
    {
        // Each id is built from high and low 32-bit halves: (5 << 32) + 7 = 21474836487 for the
        // session and (3 << 32) + 1 = 12884901889 for the user. The settings keep the session id
        // as decimal text.
        ClsSession session;
        session.id = (int64_t{5} << 32) + 7;
        session.value = Text("token-before-the-restart");
        session.idUser = (int64_t{3} << 32) + 1;
        session.user = ClsPointer<ClsUser>::FromObject(new ClsUser);
        session.user->id = session.idUser;
        session.user->email = Text("singer@example.org");
        ASSERT_TRUE(session.Insert());
        ClsVariant stored = ClsVariant::FromString(Text(std::to_string(session.id).c_str()));
        ASSERT_TRUE(ClsSettings::Instance().Set(Text("session"), stored));
        SetCurrentSession(session);
    }
    std::string Requests() const
    {
        std::ifstream file(std::filesystem::path(folder.Path()) / "requests.log");
        std::string requests;
        for (std::string line; std::getline(file, line);)
            requests += line.substr(0, line.find('\t', line.find('\t') + 1)) + "\n";
        return requests;
    }
    bool WelcomeOffersSignIn() const
    {
        const ClsEmptyView& welcome = view->playingView.welcomeView;
        // The log-in button is attached to the welcome view only while nobody is signed in.
        return welcome.LogInButton().parent.Object() == &welcome;
    }

    ClsLocalServer server;
    std::vector<std::string> messages;
};

// One outcome of the session check. The name suffixes the test's name, and faults are extra server
// arguments. The message is the one expected "title: text", and signedOut says whether the session
// must be gone.
struct SessionCheckCase
{
    const char* name;
    std::vector<std::string> faults;
    std::string message;
    bool signedOut;
};

class StoreSessionCheckTest : public StoreDownloadTest, public ::testing::WithParamInterface<SessionCheckCase>
{
};

// Whatever the session check meets, the pressed row ends offering its
// download again, and only a server without the session signs out.
TEST_P(StoreSessionCheckTest, TheRowOffersTheDownloadAgainAfterTheSessionCheck)
{
    // Pressing download while signed in makes the client check the session first. The test waits
    // for the first message, then checks four things: no download runs, the row is back to its
    // initial glyphs, the log holds only the session request, and the session survives unless the
    // case signs out.
    const SessionCheckCase& c = GetParam();
    Store({song});
    ServeFiles();
    StartServer(c.faults);
    ASSERT_NO_FATAL_FAILURE(SignIn());
    Open();
    ASSERT_FALSE(WelcomeOffersSignIn());
    PressIcon(true);
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }));
    harness->RunUntilIdle();
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_NE(dynamic_cast<ClsMessageView*>(view->ActiveModal()), nullptr);
    EXPECT_FALSE(Downloading());
    EXPECT_EQ(Icons(), "E1C4|F000");
    // The song's file list and files are never requested, so the download stops at the session
    // check.
    EXPECT_EQ(Requests(), "GET\t/sessions/\n");
    EXPECT_EQ(GetCurrentSession().idUser == 0, c.signedOut);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Sessions"), c.signedOut ? 0 : 1);
    EXPECT_EQ(WelcomeOffersSignIn(), c.signedOut);
}

// The first case has no fault, so the server answers the session request as one holding no account
// for it. The other two answer it with status 500, or with status 200 and an error object.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreSessionCheckTest,
    ::testing::Values(
        // A restarted server knows no session: it answers an empty object.
        SessionCheckCase{"Forgotten",
                         {},
                         "Login: This device is no longer signed in on the Lumivox server.\n\nTo access your songs, "
                         "playlists and arrangements please login again.",
                         true},
        SessionCheckCase{"Refused", {"--fault", "GET /sessions/", "500", "down"},
                         "Error: Failed to download session data", false},
        SessionCheckCase{"ErrorObject", {"--fault", "GET /sessions/", "200", R"({"error":"Try later"})"},
                         "Error: Failed to parse session data", false}),
    [](const ::testing::TestParamInfo<SessionCheckCase>& info) { return info.param.name; });

TEST_F(StoreDownloadTest, TheBarMovesInPlaceAndCancelOffersTheDownloadAgain)
{
    Store({song});
    // The hang fault holds back c.ogg only, so the download stays running with two of its three
    // files done.
    ServeFiles("hang");
    StartServer();
    Open();
    ASSERT_EQ(Icons(), "E1C4|F000");
    PressIcon(true);
    EXPECT_EQ(Icons(), "0|EF71");
    ClsPurchaseRowView* row = Row();
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->selectable);
    const ClsPointer<ClsView> held = row->Self();

    // Two of the three files arrive; the third never does.
    ASSERT_TRUE(PumpUntil([&] { return FilesDone() == 2; }));
    harness->RunUntilIdle();
    // The same row, not a rebuilt one, shows two thirds growing to the whole.
    EXPECT_EQ(Row(), row);
    const double width = row->FinalWidth();
    // With three files, two done put the bar at two thirds, and it animates towards the whole
    // width. For a width of 300, the value is 200 and the target 300.
    EXPECT_NEAR(row->Bar().value, width * 2 / 3, 1);
    EXPECT_NEAR(row->Bar().Target(), width, 1);
    // Half the step later the bar stands half way to the next file.
    harness->Advance(ClsPurchaseListView::progressStepMs / 2);
    ClsAnimatedValue shown = row->Bar();
    shown.Update();
    // Halfway through the step the bar stands between 200 and 300, at 250, which is five sixths of
    // 300.
    EXPECT_NEAR(shown.value, width * 5 / 6, 2);

    // Pressing the right icon again during the download cancels it.
    PressIcon(true);
    EXPECT_FALSE(Downloading());
    EXPECT_EQ(Icons(), "E1C4|F000");
    EXPECT_FALSE(Row()->selectable);
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 0);
    // The file cut off by the cancel is nowhere to be taken for whole.
    EXPECT_FALSE(std::filesystem::exists(AudioFile(song, "c.ogg")));
    EXPECT_TRUE(messages.empty());
}

TEST_F(StoreDownloadTest, TheStoreListInMidDownloadAtTwoWidths)
{
    TestSong other{.id = 2, .title = "Blessed", .composer = "Crosby", .downloaded = true};
    // A second, already downloaded song puts another row in the golden image beside the one
    // downloading.
    Store({song, other});
    ServeFiles("hang");
    StartServer();
    for (int32_t width : {400, 320})
    {
        // Each width builds a new view with Open. The cancel press and the resets below end the
        // round, so the next width starts with no download and no view.
        Open(width, 500);
        PressIcon(true);
        ASSERT_EQ(Icons(), "0|EF71") << width;
        ASSERT_TRUE(PumpUntil([&] { return FilesDone() == 2; }));
        harness->RunUntilIdle();
        // Two thirds, before the bar creeps on towards the third file.
        EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/store-list-downloading-" + std::to_string(width)));
        PressIcon(true);
        view.reset();
        pages = ClsSongTabPages();
        harness.reset();
    }
}

TEST_F(StoreDownloadTest, APreviewStopsWhenItsSongStartsDownloading)
{
    Store({song});
    ServeFiles("hang");
    StartServer();
    Open();
    // The second icon starts a preview of the song, which changes the right icon's glyph. Starting
    // the download must then clear the list's preview.
    PressIcon(false);
    ASSERT_EQ(List().PreviewSongId(), song.id);
    ASSERT_EQ(Icons(), "EF71|F000");
    PressIcon(true);
    EXPECT_EQ(List().PreviewSongId(), 0);
    EXPECT_EQ(Icons(), "0|EF71");
    PressIcon(true);
    EXPECT_EQ(Icons(), "E1C4|F000");
}

TEST_F(StoreDownloadTest, AFinishedDownloadIsOfferedForPlayAndPlays)
{
    Store({song});
    ServeFiles();
    StartServer();
    Open();
    PressIcon(true);
    // The download has ended once the row shows the play glyphs.
    ASSERT_TRUE(PumpUntil([&] { return Icons() == "E1C4|E88E"; }));
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 1);
    ExpectServedFiles();
    ASSERT_TRUE(Row()->selectable);
    // A downloaded row is selectable, and pressing it queues the song and shows the playing page.
    Press(*Row());
    Settle();
    EXPECT_TRUE(view->pager.IsRightPageShown());
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 1u);
}

TEST_F(StoreDownloadTest, ADownloadCutMidFileLeavesNoWholeFileAndTheNextOneCompletesIt)
{
    Store({song});
    ServeFiles("cut");
    StartServer();
    Open();
    PressIcon(true);
    // The cut file ends the download with one error message. It must also leave no partial c.ogg
    // under the stored name.
    ASSERT_TRUE(PumpUntil([&] { return !Downloading(); }));
    harness->RunUntilIdle();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(Icons(), "E1C4|F000");
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 0);
    EXPECT_FALSE(std::filesystem::exists(AudioFile(song, "c.ogg")));
    DismissMessage();

    // With the fault cleared, a second try must fetch all three files whole.
    SetFault("");
    PressIcon(true);
    ASSERT_TRUE(PumpUntil([&] { return Icons() == "E1C4|E88E"; }));
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 1);
    ExpectServedFiles();
}

TEST_F(StoreDownloadTest, DownloadAgainReplacesEveryFile)
{
    DownloadAgain(false);
    ExpectServedFiles();
    EXPECT_TRUE(messages.empty());
}

TEST_F(StoreDownloadTest, AFailedDownloadAgainLeavesTheOldFilesPlayable)
{
    // The cut download must leave every old file as it was, so the song still plays.
    DownloadAgain(true);
    for (const std::string& name : song.files)
        EXPECT_EQ(Bytes(AudioFile(song, name)), "audio of 1") << name;
    EXPECT_EQ(messages.size(), 1u);
    DismissMessage();
    Press(*Row());
    Settle();
    EXPECT_TRUE(view->pager.IsRightPageShown());
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 1u);
}

// The song is put on the playing queue first, and the pager then returns to the list. Download
// again must then show a message and leave the stored files untouched.
TEST_F(StoreDownloadTest, DownloadAgainIsRefusedForASongOnThePlayingQueue)
{
    TestSong stored = song;
    stored.downloaded = true;
    Store({stored});
    ServeFiles();
    StartServer();
    Open();
    Press(*Row());
    Settle();
    ASSERT_EQ(view->playingView.queueView.QueueLength(), 1u);
    Press(*view->pager.LeftButton());
    Settle();
    ASSERT_NO_FATAL_FAILURE(OfferDownloadAgain());
    PressIcon(false);
    EXPECT_NE(dynamic_cast<ClsMessageView*>(view->ActiveModal()), nullptr);
    EXPECT_FALSE(Downloading());
    EXPECT_EQ(Icons(), "E923|E88E");
    for (const std::string& name : song.files)
        EXPECT_EQ(Bytes(AudioFile(song, name)), "audio of 1") << name;
}

} // namespace
