/*
 * Tests the download manager end to end against a local REST test server. Each test writes served
 * files and a fixture JSON, starts the server, queues arrangements and pumps sockets until the
 * recorder holds a finished or failed event. The recorder collects the manager's progress,
 * finished and failed callbacks in order. Helpers then compare checksums of written files, the
 * logged request paths and cookies, and database rows. TearDown destroys the manager singleton and
 * clears the object caches so no loaded record carries into the next test. Parameterised suites
 * run the same checks over faulty files and refused file lists.
 */
#include "DataManagerFixture.h"
#include "DownloadFixtures.h"

#include "data/Database.h"
#include "data/Recordset.h"
#include "foundation/Json.h"
#include "library/Arrangement.h"
#include "library/ArrangementSimple.h"
#include "library/Playlist.h"
#include "library/Song.h"
#include "library/SongSimple.h"
#include "net/DownloadManager.h"
#include "platform/ContentFolder.h"

#include <openssl/evp.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>
#include <sys/resource.h>

namespace
{

using namespace sync_test;

// Song 3 is the song of every fixture; arrangement 11 is the one most tests queue, while 10 is the
// other arrangement the server knows and, in the store tests, the stored old default.
constexpr int64_t songId = 3;
constexpr int64_t fetchedId = 11;

// One listener callback reduced to comparable values; finished and failed leave done and total at
// zero, so the defaulted == lets a test compare whole event sequences.
struct Event
{
    std::string kind;
    int64_t arrangement = 0;
    uint64_t done = 0;
    uint64_t total = 0;
    bool operator==(const Event&) const = default;
};

// Records every callback in arrival order; onProgress lets a test act from inside a progress
// callback, as the cancel test does.
class ClsDownloadRecorder : public ClsDownloadManagerTarget
{
public:
    void OnDownloadProgress(ClsArrangement& arrangement, uint64_t done, uint64_t total) override
    {
        // The event is recorded before onProgress runs, so a handler already sees it in events.
        events.push_back({"progress", arrangement.id, done, total});
        if (onProgress) onProgress(arrangement);
    }
    void OnDownloadFinished(ClsArrangement& arrangement) override
    {
        events.push_back({"finished", arrangement.id});
    }
    void OnDownloadFailed(ClsArrangement& arrangement) override { events.push_back({"failed", arrangement.id}); }
    // A chain counts as ended only when the last event is finished or failed; progress events
    // never end it.
    bool Ended() const
    {
        return !events.empty() && (events.back().kind == "finished" || events.back().kind == "failed");
    }
    std::vector<Event> events;
    std::function<void(ClsArrangement&)> onProgress;
};

// Reads the whole file and returns its SHA-256 as lowercase hex, two characters per digest byte; a
// missing file reads as no bytes, so its hash differs from that of any served file.
std::string Sha256(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        char pair[3];
        // Three chars leave room for snprintf's terminator after the two hex digits.
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// The data manager's fixture, with a content folder, the served files and
// the download manager's listener.
class DownloadManagerTest : public DataManagerTest
{
protected:
    // Creates the content and served folders, sets the content folder to the first, takes the
    // manager singleton and points the data host at the loopback address where the test server
    // listens.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DataManagerTest::SetUp());
        std::filesystem::create_directories(folder / "content");
        std::filesystem::create_directories(folder / "served");
        SetContentFolder((folder / "content").string());
        events = std::make_unique<ClsDownloadRecorder>();
        downloads = ClsDownloadManager::Instance();
        SetSetting("data_host", "127.0.0.1");
    }

    void TearDown() override
    {
        ClsDownloadManager::DestroyInstance();
        events.reset();
        // The four object caches are cleared so that songs and arrangements loaded in one test
        // cannot be served from memory in the next.
        ClsSong::Cache().Clear();
        ClsSongSimple::Cache().Clear();
        ClsArrangement::Cache().Clear();
        ClsArrangementSimple::Cache().Clear();
        SetContentFolder("");
        DataManagerTest::TearDown();
    }

    // A file the server holds, of size bytes of noise.
    void Serve(const std::string& name, size_t size, const std::string& fault = "")
    {
        // Seeding with size plus name length makes the noise repeatable; tests compare against the
        // served copy's checksum rather than fixed values.
        std::mt19937 random(static_cast<unsigned>(size + name.size()));
        std::string bytes(size, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        std::ofstream(folder / "served" / name, std::ios::binary) << bytes;
        // A non-empty fault is written beside the file as <name>.fault, in the content root the
        // server is given.
        if (!fault.empty()) std::ofstream(folder / "served" / (name + ".fault")) << fault;
    }

    // The fixtures: the arrangement and song records, the file list of the
    // song and the sessions answer; then the server.
    void StartLibraryServer(const std::vector<std::string>& songs, const std::vector<std::string>& arrangements,
                            const std::string& fileLists, const std::string& sessions = "[{\"id\":41}]")
    {
        // The fixture maps request paths to answers: songs and arrangements as arrays, the file
        // lists as an object keyed by song id, and the sessions answer; the server gets this file
        // and the served folder as content root.
        std::ofstream(folder / "fixtures.json") << "{\"/songs/\":" << JsonArray(songs)
                                                << ",\"/arrangements/\":" << JsonArray(arrangements)
                                                << ",\"/songFiles\":" << fileLists << ",\"/sessions/\":" << sessions
                                                << "}";
        StartServer({"--fixtures", (folder / "fixtures.json").string(), "--content-root", (folder / "served").string()});
    }

    // The usual song: three files, a.ogg, b.ogg and c.ogg, in "Amazing".
    void StartThreeFileServer(const std::string& cFault = "", const std::string& sessions = "[{\"id\":41}]")
    {
        // Sizes 150000, 70000 and 300000 bytes; only c.ogg can carry a fault, so the failing-file
        // tests may find a.ogg and b.ogg written but never c.ogg.
        Serve("a.ogg", 150000);
        Serve("b.ogg", 70000);
        Serve("c.ogg", 300000, cFault);
        // Each entry names the content path to fetch and the file name to store it under.
        const std::string files = "{\"3\":[" + FileEntry("/content/a.ogg", "a.ogg") + "," +
                                  FileEntry("/content/b.ogg", "b.ogg") + "," + FileEntry("/content/c.ogg", "c.ogg") +
                                  "]}";
        // Arrangements 10 and 11 both belong to song 3, so either can be fetched.
        StartLibraryServer({SongJson(songId, "Amazing", {"a.ogg", "b.ogg", "c.ogg"})},
                    {ArrangementJson(10, songId), ArrangementJson(fetchedId, songId)}, files, sessions);
    }

    // A signed-in user, as the data manager's tests store one.
    void SignIn()
    {
        // The stored session is what makes requests carry the cookie token-1 and puts the session
        // check at the head of the chain.
        ASSERT_NO_FATAL_FAILURE(StoreClient(ClsDataManager::buildVersion));
        ASSERT_NO_FATAL_FAILURE(StoreSession());
    }

    // What the store list queues: an arrangement with the song's summary.
    ClsPointer<ClsArrangement> Wanted(int64_t id, int64_t song, const char* directory)
    {
        // Only the ids and the song's directory are filled in; the manager fetches the arrangement
        // and the song from the server.
        ClsPointer<ClsArrangement> arrangement = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement);
        arrangement->id = id;
        arrangement->idSong = song;
        arrangement->song = ClsPointer<ClsSong>::FromObject(new ClsSong);
        arrangement->song->id = song;
        arrangement->song->directory = S(directory);
        return arrangement;
    }

    bool RunUntilEnded()
    {
        return PumpSocketsUntil([&] { return events->Ended(); });
    }

    std::filesystem::path Audio(const std::string& name) const
    {
        // Where files of the song in directory Amazing land; Audio("") ends in a separator, so its
        // parent_path is that directory itself.
        return folder / "content" / "audio" / "Amazing" / name;
    }

    // Every file below the test folder that is not a served file or a
    // fixture, as paths relative to it.
    std::vector<std::string> WrittenFiles() const
    {
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        {
            const std::string relative = std::filesystem::relative(entry.path(), folder).string();
            // rfind at position 0 tests for a prefix, so the whole served folder and every file
            // whose name starts with client.db are skipped, along with the fixture and the two
            // logs.
            if (entry.is_regular_file() && relative.rfind("served", 0) != 0 && relative.rfind("client.db", 0) != 0 &&
                relative != "fixtures.json" && relative != "requests.log" && relative != "test.log")
                written.push_back(relative);
        }
        // Sorted so that comparisons do not depend on directory iteration order.
        std::sort(written.begin(), written.end());
        return written;
    }

    // Method and path of each logged request of the content files, or of
    // the others with their cookie ("-" without one).
    std::vector<std::string> Requests(bool content) const
    {
        std::vector<std::string> requests;
        for (const LoggedRequest& request : Log())
            if ((request.path.rfind("/content/", 0) == 0) == content)
                requests.push_back(request.method + "\t" + request.path + (content ? "" : "\t" + request.cookie));
        return requests;
    }
    std::vector<std::string> ContentRequests() const { return Requests(true); }

    int64_t QueryInt(const std::string& sql)
    {
        ClsRecordset rows;
        // -1 stays when the query yields no row, so a missing row reads differently from 0 or a
        // real id.
        int64_t value = -1;
        EXPECT_TRUE(rows.Prepare(S(sql)));
        if (rows.Next(true))
        {
            EXPECT_TRUE(rows.GetInt64(0, value, true));
        }
        return value;
    }

    std::unique_ptr<ClsDownloadRecorder> events;
    ClsDownloadManager* downloads = nullptr;
};

TEST_F(DownloadManagerTest, FetchesTheMissingFilesAndStoresTheSong)
{
    StartThreeFileServer();
    SignIn();
    std::filesystem::create_directories(Audio("").parent_path());
    // b.ogg is copied from the served folder so it matches byte for byte and must not be fetched
    // again.
    std::filesystem::copy_file(folder / "served" / "b.ogg", Audio("b.ogg"));

    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"));
    ASSERT_TRUE(RunUntilEnded());

    // The total counts all three listed files, done counts the two fetched ones, and finished
    // follows without a 3 of 3 event.
    const std::vector<Event> expected = {
        {"progress", fetchedId, 1, 3}, {"progress", fetchedId, 2, 3}, {"finished", fetchedId}};
    EXPECT_EQ(events->events, expected);
    EXPECT_TRUE(messages.empty());
    for (const char* name : {"a.ogg", "b.ogg", "c.ogg"})
        EXPECT_EQ(Sha256(Audio(name)), Sha256(folder / "served" / name)) << name;
    // The file already present is not fetched again.
    std::vector<std::string> requested = ContentRequests();
    // Sorted because the two files may be fetched in either order.
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested, (std::vector<std::string>{"GET\t/content/a.ogg", "GET\t/content/c.ogg"}));
    // Signed in, the chain begins with the session check.
    EXPECT_EQ(Requests(false), (std::vector<std::string>{"GET\t/sessions/\ttoken-1", "GET\t/arrangements/?id=11\ttoken-1",
                                                         "GET\t/songs/?id=3\ttoken-1", "GET\t/songFiles?id=3\ttoken-1"}));
    // Afterwards song 3 is marked downloaded, arrangement 11 is stored without a user, no job
    // remains and the data manager's change counter moved exactly once.
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 3"), 1);
    EXPECT_EQ(QueryInt("SELECT idSong FROM Arrangements WHERE id = 11 AND idUser IS NULL"), songId);
    EXPECT_EQ(downloads->JobCount(), 0u);
    EXPECT_EQ(recorder->changed, 1);
}

// The song's files as an older version left them: each holds its own name.
void WriteOldFiles(const std::function<std::filesystem::path(const std::string&)>& audio)
{
    // Each old file holds "old " and its name, unlike the served noise, so a replaced file hashes
    // like the served one and a kept one still reads its old text.
    std::filesystem::create_directories(audio("").parent_path());
    for (const char* name : {"a.ogg", "b.ogg", "c.ogg"})
        std::ofstream(audio(name), std::ios::binary) << "old " << name;
}

TEST_F(DownloadManagerTest, DownloadAgainFetchesEveryFileAndReplacesTheOldOnes)
{
    StartThreeFileServer();
    WriteOldFiles([this](const std::string& name) { return Audio(name); });

    // The second argument asks for every file, including those present.
    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"), true);
    ASSERT_TRUE(RunUntilEnded());

    EXPECT_EQ(events->events.back(), (Event{"finished", fetchedId}));
    for (const char* name : {"a.ogg", "b.ogg", "c.ogg"})
        EXPECT_EQ(Sha256(Audio(name)), Sha256(folder / "served" / name)) << name;
    std::vector<std::string> requested = ContentRequests();
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested, (std::vector<std::string>{"GET\t/content/a.ogg", "GET\t/content/b.ogg",
                                                   "GET\t/content/c.ogg"}));
    // Only the three final files remain, with no temporary copy beside them.
    EXPECT_EQ(WrittenFiles(), (std::vector<std::string>{"content/audio/Amazing/a.ogg", "content/audio/Amazing/b.ogg",
                                                         "content/audio/Amazing/c.ogg"}));
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 3"), 1);
}

TEST_F(DownloadManagerTest, ADownloadAgainCutShortLeavesTheOldFilesInPlace)
{
    // Only c.ogg fails, after a and b may already be fetched, so this checks that none of the old
    // files is replaced when just one new file is missing.
    StartThreeFileServer("cut");
    WriteOldFiles([this](const std::string& name) { return Audio(name); });

    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"), true);
    ASSERT_TRUE(RunUntilEnded());

    EXPECT_EQ(events->events.back(), (Event{"failed", fetchedId}));
    for (const char* name : {"a.ogg", "b.ogg", "c.ogg"})
    {
        std::ifstream file(Audio(name), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, std::string("old ") + name);
    }
    // No new copy is left over to be taken for a song file later.
    EXPECT_EQ(WrittenFiles(), (std::vector<std::string>{"content/audio/Amazing/a.ogg", "content/audio/Amazing/b.ogg",
                                                         "content/audio/Amazing/c.ogg"}));
}

TEST_F(DownloadManagerTest, SongWithEveryFilePresentFinishesWithoutProgress)
{
    StartThreeFileServer();
    std::filesystem::create_directories(Audio("").parent_path());
    for (const char* name : {"a.ogg", "b.ogg", "c.ogg"})
        std::filesystem::copy_file(folder / "served" / name, Audio(name));

    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"));
    ASSERT_TRUE(RunUntilEnded());

    // A lone finished event shows that files already present produce no progress.
    EXPECT_EQ(events->events, (std::vector<Event>{{"finished", fetchedId}}));
    EXPECT_TRUE(ContentRequests().empty());
    // Signed out, there is no session to check.
    EXPECT_EQ(Requests(false), (std::vector<std::string>{"GET\t/arrangements/?id=11\t-", "GET\t/songs/?id=3\t-",
                                                         "GET\t/songFiles?id=3\t-"}));
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 3"), 1);
}

TEST_F(DownloadManagerTest, ARefusedContentHostFailsTheChainOnce)
{
    StartThreeFileServer();
    // The content server listens on 127.0.0.1 alone, so the port is closed
    // on this loopback address: a connect may fail inside the submission.
    SetSetting("data_host", "127.0.0.2");
    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"));
    ASSERT_TRUE(RunUntilEnded());
    // Waiting until no job is left lets any late answers arrive before the failures and messages
    // are counted.
    ASSERT_TRUE(PumpSocketsUntil([&] { return downloads->JobCount() == 0; }));

    EXPECT_EQ(std::count(events->events.begin(), events->events.end(), Event{"failed", fetchedId}), 1);
    EXPECT_EQ(events->events.back(), (Event{"failed", fetchedId}));
    // Every answer found its request, and the operator hears of the
    // failure once.
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Failed to download receive song file"});
    EXPECT_EQ(WrittenFiles(), std::vector<std::string>{});
}

// A fault text for c.ogg and the operator message the chain must produce for it.
struct FileFault
{
    const char* fault;
    const char* message; // empty: none shown
};

class DownloadFileFaultTest : public DownloadManagerTest, public ::testing::WithParamInterface<FileFault>
{
};

TEST_P(DownloadFileFaultTest, FailsLeavingNothingPartialAndKeepsTheQueue)
{
    StartThreeFileServer(GetParam().fault);
    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"));
    // Song 4 is unknown to this server; its arrangement only has to stay queued behind the failing
    // one.
    downloads->QueueArrangement(Wanted(12, 4, "Other"));
    ASSERT_TRUE(RunUntilEnded());
    // The other files' requests are stopped with the chain.
    ASSERT_TRUE(PumpSocketsUntil([&] { return downloads->JobCount() == 0; }));

    EXPECT_EQ(events->events.back(), (Event{"failed", fetchedId}));
    const std::string message = GetParam().message;
    EXPECT_EQ(messages, message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    // a.ogg and b.ogg may or may not be written, depending on whether their answers came before
    // the failure; c.ogg never is.
    for (const std::string& written : WrittenFiles())
        EXPECT_TRUE(written == "content/audio/Amazing/a.ogg" || written == "content/audio/Amazing/b.ogg") << written;
    EXPECT_FALSE(std::filesystem::exists(Audio("c.ogg")));
    // Queue() exposes a count and a head node whose value is the queued arrangement, here still
    // 12.
    ASSERT_EQ(downloads->Queue().count, 1u);
    EXPECT_EQ(downloads->Queue().head->value->id, 12);
    // No song is marked downloaded and no arrangement is stored after the failure.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Songs WHERE downloaded = 1"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements"), 0);
}

// All four faults produce the same operator message, so it does not tell them apart.
INSTANTIATE_TEST_SUITE_P(Faults, DownloadFileFaultTest,
                         ::testing::Values(FileFault{"status 404", "Error: Failed to download receive song file"},
                                           FileFault{"cut", "Error: Failed to download receive song file"},
                                           FileFault{"status 500", "Error: Failed to download receive song file"},
                                           // The chunks are read, but a server whose head contradicts
                                           // them has not sent a file to trust.
                                           FileFault{"chunks beside a length",
                                                     "Error: Failed to download receive song file"}));

// A named song directory and file list the manager must refuse; the name becomes the test's name.
struct BadList
{
    const char* name;
    std::string directory;
    std::string fileList;
};

class DownloadBadListTest : public DownloadManagerTest, public ::testing::WithParamInterface<BadList>
{
};

// Refused lists must stop the chain before any content request and before the audio folder is
// created, so nothing is written and no song stored.
TEST_P(DownloadBadListTest, IsRefusedBeforeAnythingIsWritten)
{
    Serve("a.ogg", 1000);
    // Wanted keeps Amazing while the served song carries the case's directory, so the two
    // directory cases fail only if the fetched directory is checked.
    StartLibraryServer({SongJson(songId, GetParam().directory, {"a.ogg"})}, {ArrangementJson(fetchedId, songId)},
                "{\"3\":" + GetParam().fileList + "}");
    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"));
    ASSERT_TRUE(RunUntilEnded());

    EXPECT_EQ(events->events, (std::vector<Event>{{"failed", fetchedId}}));
    EXPECT_TRUE(ContentRequests().empty());
    EXPECT_EQ(WrittenFiles(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(folder / "content" / "audio"));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Songs"), 0);
}

// A valid entry placed first in most lists, so a case is refused for its bad entry and not for
// lacking a good one.
const std::string goodA = FileEntry("/content/a.ogg", "a.ogg");

// UrlWithLineBreak writes the escapes into the JSON, so the parsed url holds a real carriage
// return and line feed; NotAnArray gives one object where the list belongs.
INSTANTIATE_TEST_SUITE_P(
    Entries, DownloadBadListTest,
    ::testing::Values(BadList{"ParentName", "Amazing", "[" + goodA + "," + FileEntry("/content/a.ogg", "../x") + "]"},
                      BadList{"Slash", "Amazing", "[" + goodA + "," + FileEntry("/content/a.ogg", "a/b") + "]"},
                      BadList{"DotDot", "Amazing", "[" + goodA + "," + FileEntry("/content/a.ogg", "..") + "]"},
                      BadList{"Absolute", "Amazing", "[" + goodA + "," + FileEntry("/content/a.ogg", "/tmp/x") + "]"},
                      BadList{"DirectoryParent", "../x", "[" + goodA + "]"},
                      BadList{"DirectoryAbsolute", "/tmp", "[" + goodA + "]"},
                      BadList{"UrlWithoutSlash", "Amazing", "[" + FileEntry("content/a.ogg", "a.ogg") + "]"},
                      BadList{"UrlOfAnotherHost", "Amazing", "[" + FileEntry("http://elsewhere/a.ogg", "a.ogg") + "]"},
                      BadList{"UrlWithLineBreak", "Amazing",
                              "[" + FileEntry("/content/a.ogg\\r\\nX-Evil: 1", "a.ogg") + "]"},
                      BadList{"NotAnArray", "Amazing", goodA}),
    [](const ::testing::TestParamInfo<BadList>& info) { return info.param.name; });

TEST(DownloadNameTest, OnlyPlainNamesMayNameAFolderOrFile)
{
    struct Case
    {
        std::string name;
        bool safe;
    };
    // Plain names, including one that merely starts with .., are accepted; empty, . and .., and
    // names holding a slash, backslash, colon, line break or NUL are refused.
    const Case cases[] = {{"Amazing Grace", true}, {"take-2_v1.ogg", true}, {"..a", true},    {"", false},
                          {".", false},            {"..", false},          {"../x", false},   {"a/b", false},
                          {"/tmp/x", false},       {"a\\b", false},        {"a:b", false},    {"a\nb", false},
                          {std::string("a\0b", 3), false}};
    // FromBytes takes the size, so the NUL case reaches the check with all three bytes rather than
    // ending at the NUL.
    for (const Case& test : cases)
        EXPECT_EQ(IsSafeContentName(ClsString::FromBytes(test.name.data(), test.name.size())), test.safe)
            << test.name;
}

TEST_F(DownloadManagerTest, SongMissingAFileOfItsOwnFailsInsteadOfFinishing)
{
    Serve("a.ogg", 1000);
    // The song plays d.ogg, which the file list leaves out.
    StartLibraryServer({SongJson(songId, "Amazing", {"a.ogg", "d.ogg"})}, {ArrangementJson(fetchedId, songId)},
                "{\"3\":[" + goodA + "]}");
    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"));
    ASSERT_TRUE(RunUntilEnded());

    // The missing file fails the chain with its own message and no song is stored, instead of a
    // finished download lacking d.ogg.
    EXPECT_EQ(events->events.back(), (Event{"failed", fetchedId}));
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Failed to find song file"});
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Songs"), 0);
}

TEST_F(DownloadManagerTest, EmptySessionListSignsOut)
{
    StartThreeFileServer("", "[]");
    SignIn();
    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"));
    downloads->QueueArrangement(Wanted(12, 4, "Other"));
    ASSERT_TRUE(RunUntilEnded());

    // One failure, for an arrangement with id 0 rather than 11, stands for both queued
    // arrangements: the empty session list ends the chain and empties the queue.
    EXPECT_EQ(events->events, (std::vector<Event>{{"failed", 0}}));
    ASSERT_EQ(messages.size(), 1u);
    // rfind at 0 checks only the beginning of the message.
    EXPECT_EQ(messages[0].rfind("Login: This device is no longer signed in on the Lumivox server.", 0), 0u);
    // Signing out clears the current session, the Sessions table and the stored session setting.
    EXPECT_EQ(GetCurrentSession().idUser, 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Sessions"), 0);
    ClsString stored;
    EXPECT_FALSE(ClsSettings::Instance().GetString(S("session"), stored));
    EXPECT_EQ(downloads->Queue().count, 0u);
    EXPECT_GE(recorder->changed, 1);
    EXPECT_TRUE(ContentRequests().empty());
}

TEST_F(DownloadManagerTest, CancelInTheMiddleLeavesNoPartialFile)
{
    // A second song the server knows, so that the one queued behind the
    // cancelled song can be followed to its end, however soon it is answered.
    Serve("a.ogg", 150000);
    Serve("b.ogg", 70000);
    // c.ogg gets the hang fault so that the song is still mid-download once a and b are written.
    Serve("c.ogg", 300000, "hang");
    Serve("d.ogg", 90000);
    const std::string files = "{\"3\":[" + FileEntry("/content/a.ogg", "a.ogg") + "," +
                              FileEntry("/content/b.ogg", "b.ogg") + "," + FileEntry("/content/c.ogg", "c.ogg") +
                              "],\"4\":[" + FileEntry("/content/d.ogg", "d.ogg") + "]}";
    StartLibraryServer({SongJson(songId, "Amazing", {"a.ogg", "b.ogg", "c.ogg"}), SongJson(4, "Other", {"d.ogg"})},
                       {ArrangementJson(fetchedId, songId), ArrangementJson(12, 4)}, files);
    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"));
    downloads->QueueArrangement(Wanted(12, 4, "Other"));
    ClsPointer<ClsArrangement> cancelled;
    // Cancels from inside a progress callback once a and b are on disk; the IsEmpty check keeps it
    // to one cancel, since later progress events still call this.
    events->onProgress = [&](ClsArrangement& arrangement)
    {
        // Both answered files are on disk; c.ogg is still on its way.
        if (arrangement.id == fetchedId && std::filesystem::exists(Audio("a.ogg")) &&
            std::filesystem::exists(Audio("b.ogg")) && cancelled.IsEmpty())
        {
            // A fresh object with the same ids is passed to CancelSong, not the one that was
            // queued.
            cancelled = Wanted(fetchedId, songId, "Amazing");
            downloads->CancelSong(cancelled);
        }
    };
    // Pumps only until the cancel is issued, so the next checks see the state right after it.
    ASSERT_TRUE(PumpSocketsUntil([&] { return !cancelled.IsEmpty(); }));

    // Right after the cancel the directory is no longer downloading and arrangement 12 has already
    // left the queue.
    EXPECT_FALSE(downloads->IsSongDownloading(S("Amazing")));
    // The song queued behind it goes on, to its end.
    EXPECT_EQ(downloads->Queue().count, 0u);
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(events->events.back(), (Event{"finished", 12}));
    // Cancelling is not reported as a failure of either arrangement.
    for (const Event& event : events->events)
        EXPECT_NE(event.kind, "failed");
    EXPECT_TRUE(std::filesystem::exists(folder / "content" / "audio" / "Other" / "d.ogg"));
    // a.ogg and b.ogg may stay, but c.ogg exists under neither name and song 3 is not stored.
    EXPECT_FALSE(std::filesystem::exists(Audio("c.ogg")));
    EXPECT_FALSE(std::filesystem::exists(Audio("c.ogg.part")));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Songs WHERE id = 3"), 0);
}

TEST_F(DownloadManagerTest, FullDiskLeavesNoTruncatedFile)
{
    StartThreeFileServer();
    rlimit kept{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    // Writing past the limit fails as a full disk does.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = kept;
    // 100000 bytes lies below a.ogg's 150000 and c.ogg's 300000 but above b.ogg's 70000, so only
    // b.ogg can be written in full.
    limit.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"));
    // The result is kept and asserted only after the limit and handler are restored, so a failed
    // wait cannot leave the limit on for later tests.
    const bool ended = RunUntilEnded() && PumpSocketsUntil([&] { return downloads->JobCount() == 0; });
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &kept), 0);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);

    EXPECT_EQ(events->events.back(), (Event{"failed", fetchedId}));
    // Only b.ogg may remain; a truncated a.ogg or c.ogg must not.
    for (const std::string& written : WrittenFiles())
        EXPECT_EQ(written, "content/audio/Amazing/b.ogg");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Songs"), 0);
}

class DownloadStoreTest : public DownloadManagerTest
{
protected:
    // The song stored but not downloaded, with its default arrangement 10,
    // the user's own arrangement 20 and a playlist playing both.
    void StoreLibrary()
    {
        SignIn();
        ClsJson json;
        ClsJsonReader reader;
        ClsString error;
        ASSERT_TRUE(reader.Parse(S(SongJson(songId, "Amazing", {"a.ogg", "b.ogg", "c.ogg"})), json, error));
        ClsSong song;
        ASSERT_TRUE(song.FromJson(json));
        ASSERT_TRUE(song.Insert());
        // Arrangement 10 has no owner and stands for the song's old default; 20 belongs to the
        // signed-in user, with userOwned set to match.
        for (const auto& [id, owner] : {std::pair<int64_t, int64_t>{10, 0}, {20, userId}})
        {
            ClsArrangement arrangement;
            arrangement.id = id;
            arrangement.idSong = songId;
            arrangement.idUser = owner;
            arrangement.userOwned = owner != 0;
            arrangement.name = S(owner ? "Mine" : "Old default");
            ASSERT_TRUE(arrangement.Insert());
        }
        ClsPlaylist playlist;
        playlist.id = 5;
        playlist.idUser = userId;
        playlist.name = S("Sunday");
        // The playlist holds one item for each arrangement; the id of the item playing 20 is kept
        // to check it later.
        for (int64_t played : {10, 20})
        {
            ClsPointer<ClsPlaylistItem> item = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem);
            item->idArrangement = played;
            (void)playlist.items.Append(item);
        }
        ASSERT_TRUE(playlist.Insert());
        userItem = QueryInt("SELECT id FROM PlaylistItems WHERE idArrangement = 20");
    }

    int64_t userItem = 0;
};

TEST_F(DownloadStoreTest, UsersArrangementSurvivesTheDownloadOfItsSong)
{
    StartThreeFileServer();
    StoreLibrary();
    // Arrangement 11 arrives as the song's new default while 10 and 20 are already stored.
    downloads->QueueArrangement(Wanted(fetchedId, songId, "Amazing"));
    ASSERT_TRUE(RunUntilEnded());
    ASSERT_EQ(events->events.back(), (Event{"finished", fetchedId}));

    // The old default arrangement is replaced, its item now plays the new one.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements WHERE id = 10"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems WHERE idArrangement = 11"), 1);
    // The user's own arrangement and the item that plays it stay as they were.
    EXPECT_EQ(QueryInt("SELECT idUser FROM Arrangements WHERE id = 20"), userId);
    EXPECT_EQ(QueryInt("SELECT idArrangement FROM PlaylistItems WHERE id = " + std::to_string(userItem)), 20);
    // Still two items in all, so the replacement neither drops nor duplicates an item.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems"), 2);
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 3"), 1);
}

TEST_F(DownloadStoreTest, PlaylistSongsQueueTheirDefaultArrangements)
{
    StartThreeFileServer();
    StoreLibrary();
    // True here means the playlists were read; the song's default arrangement 10 is queued, not
    // the user's 20.
    EXPECT_TRUE(DownloadPlaylistSongs());
    ASSERT_TRUE(RunUntilEnded());
    // The song's default arrangement is fetched, not the user's own.
    EXPECT_EQ(events->events.back(), (Event{"finished", 10}));
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 3"), 1);
    // The change count after the first download, to show that the second call changes nothing.
    const int changed = recorder->changed;

    // Once the song is downloaded there is nothing left to offer.
    EXPECT_TRUE(DownloadPlaylistSongs());
    EXPECT_EQ(downloads->Queue().count, 0u);
    EXPECT_EQ(downloads->JobCount(), 0u);
    EXPECT_EQ(recorder->changed, changed);
}

// A failed read is no "nothing to download": the answer says it failed.
TEST_F(DownloadStoreTest, PlaylistsThatCannotBeReadQueueNothingAndSaySo)
{
    StartThreeFileServer();
    StoreLibrary();
    const int changed = recorder->changed;
    // Dropping the table makes the playlist read fail, so the call returns false, queues no job
    // and changes nothing.
    ASSERT_TRUE(ClsDatabase::Instance().Execute(S("DROP TABLE PlaylistItems")));
    EXPECT_FALSE(DownloadPlaylistSongs());
    EXPECT_EQ(downloads->Queue().count, 0u);
    EXPECT_EQ(downloads->JobCount(), 0u);
    EXPECT_EQ(recorder->changed, changed);
}

} // namespace
