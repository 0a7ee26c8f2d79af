/*
 * Drives the data manager against the test server and checks, from the server's request log, which
 * requests a batch sends, in what order, and with which cookie and body. The cases cover start-up
 * for new, current and outdated installations, offline queueing, the daily session check, and
 * upload timing around the player. They also cover connections that close or lose an answer,
 * unusable proxy settings, and the default arrangements cache. Most tests follow the same path:
 * start the server, possibly with fault flags, call the manager, wait with WaitBatchEnd, then
 * compare Log or LogLines.
 */
#include "DataManagerFixture.h"

#include "platform/Proxy.h"

namespace
{
using namespace sync_test;

// Every start-up batch fetches these. When signed out, they go without any cookie.
const std::vector<std::string> referenceTables = {"GET /settings/",      "GET /currencies/", "GET /countries/",
                                                  "GET /subscribables/", "GET /priceBands/", "GET /plans/"};
// Every batch that asks for the whole library ends with these four pulls.
const std::vector<std::string> libraryPulls = {"GET /songs/?needed=true", "GET /arrangements/?needed=true",
                                               "GET /arrangements/?user=true", "GET /playlists/"};

// The smallest playlist object a stored change can carry.
ClsJson PlaylistJson(int64_t id, const char* name)
{
    ClsJson json;
    json.Member(S("id")) = ClsJson::FromInt64(id);
    json.Member(S("name")) = ClsJson::FromText(name);
    return json;
}

std::vector<std::string> Join(const std::vector<std::vector<std::string>>& parts)
{
    std::vector<std::string> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

struct StartCase
{
    const char* name;
    int32_t storedBuild; // 0: no client stored
    bool signedIn;
    std::vector<std::string> expected;
};

class DataManagerStartTest : public DataManagerTest, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(DataManagerStartTest, StartUpSendsTheBatchInOrder)
{
    // Every case starts from the same fixture and differs only in what is stored beforehand.
    const StartCase& c = GetParam();
    StartServer();
    if (c.storedBuild != 0) StoreClient(c.storedBuild);
    if (c.signedIn) StoreSession();
    // The current session is cleared, so the manager can only find a signed-in user through the
    // stored session setting; the check on GetCurrentSession below confirms it did.
    SetCurrentSession(ClsSession());
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(LogLines(), c.expected);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(recorder->started, 1);
    EXPECT_EQ(GetCurrentSession().id, c.signedIn ? sessionId : 0);
    for (const LoggedRequest& request : Log())
    {
        // Client writes (non-GET under /clients/) never carry a cookie, and neither do reference
        // tables when signed out. Every other request carries the token, which is empty when
        // signed out: the cookie is sent but blank, not left out as "-".
        const bool reference = request.path.rfind("/clients/", 0) == 0 && request.method != "GET";
        const bool optional = std::find(referenceTables.begin(), referenceTables.end(), request.Line()) !=
                              referenceTables.end();
        const char* token = c.signedIn ? "token-1" : "";
        EXPECT_EQ(request.cookie, reference || (optional && !c.signedIn) ? "-" : token) << request.Line();
    }
}

const std::string clientPath = "/clients/" + std::to_string(clientId);
// Three starts. With no client stored, the batch registers with POST. A stored client of the
// current build is fetched with GET, and being signed in adds the user, transactions,
// subscriptions and session checks. A stored build of 300 updates the client with PUT.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataManagerStartTest,
    ::testing::Values(
        StartCase{"NewInstallationSignedOut", 0, false,
                  Join({{"POST /clients/"},
                        referenceTables,
                        {"GET /songs/?simple=true", "GET /arrangements/?idUser=0&simple=true",
                         "GET /products/?purchased=true", "PATCH /changes/?since="},
                        libraryPulls})},
        StartCase{"UpToDateClientSignedIn", ClsDataManager::buildVersion, true,
                  Join({{"GET /sessions/", "GET " + clientPath},
                        referenceTables,
                        {"GET /users/", "GET /songs/?simple=true", "GET /arrangements/?idUser=0&simple=true",
                         "GET /products/?purchased=true", "GET /transactions/", "GET /subscriptions/",
                         "GET /sessions/", "PATCH /changes/?since="},
                        libraryPulls})},
        StartCase{"OutdatedClientSignedOut", 300, false,
                  Join({{"PUT " + clientPath},
                        referenceTables,
                        {"GET /songs/?simple=true", "GET /arrangements/?idUser=0&simple=true",
                         "GET /products/?purchased=true", "PATCH /changes/?since="},
                        libraryPulls})}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(DataManagerTest, TheRegistrationNamesThisInstallation)
{
    StartServer();
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    const std::vector<LoggedRequest> log = Log();
    ASSERT_FALSE(log.empty());
    int32_t version = 0;
    ASSERT_TRUE(ClsSettings::Instance().GetInt(S("version"), version));
    // The first logged request is the registration. Its body names no id yet and carries the
    // installation's name, build and database version.
    for (const std::string& member : {std::string("\"id\":null"), std::string("\"name\":\"Linux PC\""),
                                     std::string("\"buildVersion\":366"),
                                     "\"databaseVersion\":" + std::to_string(version)})
        EXPECT_NE(log[0].body.find(member), std::string::npos) << member;
}

TEST_F(DataManagerTest, OfflineStartQueuesAndTheFirstOnlineCallSendsAllInOrder)
{
    StartServer();
    online = false;
    manager->StartSync();
    // 7 requests: the registration and the six reference tables, held while offline.
    EXPECT_EQ(manager->Queue().count, 7u);
    online = true;
    // Going online, the held requests go first, then the changes upload and the library pulls, all
    // in one batch.
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(LogLines(), Join({{"POST /clients/"}, referenceTables, {"PATCH /changes/?since="}, libraryPulls}));
}

TEST_F(DataManagerTest, TheSessionIsCheckedOnTheFirstCallOfADayOnly)
{
    StartServer();
    StoreClient(ClsDataManager::buildVersion);
    StoreSession();
    // With a last synchronization stored, the first call adds GET /sessions/ and the second does
    // not. Both uploads send the stored time URL-encoded.
    SetSetting("changeLastSychronization", "2024-05-01 10:00:00");
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(0));
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(1));
    const std::string patch = "PATCH /changes/?since=2024-05-01%2010%3A00%3A00";
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"GET /sessions/", patch, patch}));
    for (const LoggedRequest& request : Log())
        EXPECT_EQ(request.cookie, "token-1");
    // The upload's body is an empty array, because nothing was changed locally.
    EXPECT_EQ(Log()[1].body, "[]");
}

// The second schedule restarts the delay. Scheduled at 1000000 and again at 1002000, nothing is
// queued at 1004999, and the upload goes at 1005000, 3000 ms after the second schedule. A third
// tick afterwards sends nothing more.
TEST_F(DataManagerTest, TwoSchedulesGiveOneUploadAfterTheSecond)
{
    StartServer();
    SetSetting("changeLastSychronization", "2024-05-01 10:00:00");
    manager->ScheduleChangesSync(false, false);
    AdvanceTickClock(2000);
    manager->ScheduleChangesSync(false, false);
    AdvanceTickClock(2999);
    manager->OnMessage(0, 0);
    EXPECT_EQ(manager->Queue().count, 0u);
    AdvanceTickClock(1);
    manager->OnMessage(0, 0);
    ASSERT_TRUE(WaitBatchEnd(0));
    manager->OnMessage(0, 0);
    EXPECT_EQ(manager->Queue().count, 0u);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"PATCH /changes/?since=2024-05-01%2010%3A00%3A00"}));
}

TEST_F(DataManagerTest, TheUploadWaitsWhileThePlayerPlaysOrIdles)
{
    StartServer();
    SetSetting("changeLastSychronization", "2024-05-01 10:00:00");
    // Scheduled while playing: nothing is set to go.
    playerBusy = true;
    manager->ScheduleChangesSync(false, false);
    playerBusy = false;
    AdvanceTickClock(3000);
    manager->OnMessage(0, 0);
    EXPECT_EQ(manager->Queue().count, 0u);
    // Ticks while idle keep waiting; the first after it sends.
    manager->ScheduleChangesSync(false, false);
    // Here the schedule is set, but a tick while busy holds it back instead of dropping it.
    playerBusy = true;
    AdvanceTickClock(3000);
    manager->OnMessage(0, 0);
    EXPECT_EQ(manager->Queue().count, 0u);
    playerBusy = false;
    AdvanceTickClock(3000);
    manager->OnMessage(0, 0);
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(LogLines().size(), 1u);
}

// A sign-in during a song asks for the whole library: the request waits for
// the song, and the first tick after it sends it with no other call.
TEST_F(DataManagerTest, AFullResyncAskedWhilePlayingGoesOutAfterTheSong)
{
    StartServer();
    SetSetting("changeLastSychronization", "2024-05-01 10:00:00");
    playerBusy = true;
    manager->ScheduleChangesSync(true, false);
    // Waiting the full delay while busy still sends nothing.
    AdvanceTickClock(ClsDataManager::uploadDelayMs);
    manager->OnMessage(0, 0);
    EXPECT_EQ(manager->Queue().count, 0u);
    playerBusy = false;
    AdvanceTickClock(ClsDataManager::uploadDelayMs);
    manager->OnMessage(0, 0);
    ASSERT_TRUE(WaitBatchEnd(0));
    // A full resync sends an empty since, although a last synchronization is stored, and then
    // pulls the whole library.
    EXPECT_EQ(LogLines(), Join({{"PATCH /changes/?since="}, libraryPulls}));
}

TEST_F(DataManagerTest, ACloseAfterTheSecondAnswerSendsTheThirdOnceOnANewConnection)
{
    // The server closes after its second answer. The third request must be sent once more on a new
    // connection, with no request repeated and no message shown.
    StartServer({"--close-after", "2"});
    StoreClient(ClsDataManager::buildVersion);
    online = false;
    manager->StartSync();
    online = true;
    manager->RequestUserData();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(LogLines(), Join({referenceTables,
                                {"GET /songs/?simple=true", "GET /arrangements/?idUser=0&simple=true",
                                 "GET /products/?purchased=true"}}));
    EXPECT_TRUE(messages.empty());
}

struct ClosingCase
{
    const char* name;
    const char* method;
    // How often the first request of that method reaches the server.
    size_t sends;
    // The changes were not settled: the next batch asks for them again.
    bool markStays;
};

class DataManagerClosingTest : public DataManagerTest, public ::testing::WithParamInterface<ClosingCase>
{
};

// The server reads each request of one method whole and closes without an
// answer. A request that only reads is asked again a bounded number of
// times; a change batch may have been applied, so it goes once.
TEST_P(DataManagerClosingTest, AServerClosingOnEveryRequestOfAMethodIsAskedABoundedNumberOfTimes)
{
    const ClosingCase& c = GetParam();
    // The server closes without answering on every request of the chosen method.
    StartServer({"--close-on", c.method});
    ClsChange change;
    change.id = 41;
    change.idTable = ClsChange::TablePlaylists;
    change.idObject = 77;
    change.datetime = ClsDateTime::FromParts(2024, 6, 1, 9, 0, 0);
    change.object = PlaylistJson(77, "renamed");
    // A stored change gives the upload a body, so every attempt can be compared against the first.
    ASSERT_TRUE(change.Insert());
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(0));
    std::vector<LoggedRequest> sent;
    for (const LoggedRequest& request : Log())
        if (request.method == c.method) sent.push_back(request);
    ASSERT_EQ(sent.size(), c.sends);
    for (const LoggedRequest& request : sent)
    {
        EXPECT_EQ(request.path, sent[0].path);
        // Every attempt carries the whole body, never a freed one.
        EXPECT_EQ(request.body, sent[0].body);
    }
    // The upload always goes first, and its body carries the stored change for object 77.
    EXPECT_EQ(Log()[0].method, "PATCH");
    EXPECT_NE(Log()[0].body.find("\"idObject\":77"), std::string::npos);
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Connection to Lumivox server failed"}));
    // markStays true means no last synchronization was recorded, so the next batch uploads the
    // change again. When only the GET pulls fail, the upload was answered and the mark is set.
    EXPECT_EQ(ClsChange::GetLastSynchronization().IsNull(), c.markStays);
}

// An upload goes once; a read goes once plus maxResends times.
INSTANTIATE_TEST_SUITE_P(Cases, DataManagerClosingTest,
                         ::testing::Values(ClosingCase{"ChangeBatch", "PATCH", 1, true},
                                           ClosingCase{"LibraryPull", "GET", 1 + ClsDataManager::maxResends, false}),
                         [](const ::testing::TestParamInfo<ClosingCase>& info) { return info.param.name; });

// The registration's answer is lost after the server made it: sent again,
// it would register this installation twice.
TEST_F(DataManagerTest, ARegistrationWhoseAnswerIsLostGoesOnce)
{
    // The server handles the first POST and then drops its answer. The batch stops there, with one
    // message and no second registration.
    StartServer({"--lose-answer-once", "POST"});
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"POST /clients/"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Connection to Lumivox server failed"}));
}

// The same batch as the signed-out new installation start case. The close and over-long tests
// expect it unchanged.
const std::vector<std::string> newInstallationBatch =
    Join({{"POST /clients/"},
          referenceTables,
          {"GET /songs/?simple=true", "GET /arrangements/?idUser=0&simple=true", "GET /products/?purchased=true",
           "PATCH /changes/?since="},
          libraryPulls});

class DataManagerLawfulCloseTest : public DataManagerTest, public ::testing::WithParamInterface<const char*>
{
};

// Proxies and load balancers end a connection after an answer as HTTP
// allows: the next request goes over a new connection and the batch goes on.
TEST_P(DataManagerLawfulCloseTest, TheBatchGoesOnOverANewConnection)
{
    // After answering GET /settings/, the server ends the connection in the style given by the
    // parameter. The batch must carry on unchanged over a new connection.
    StartServer({"--lawful-close", "GET /settings/", GetParam()});
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(LogLines(), newInstallationBatch);
    // messages[0] is only evaluated when the expectation fails, that is, when messages has an
    // entry.
    EXPECT_TRUE(messages.empty()) << messages[0];
}

INSTANTIATE_TEST_SUITE_P(Styles, DataManagerLawfulCloseTest, ::testing::Values("header", "http10", "until_close"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A server that says more than its answer: read as the next request's
// answer, the rest would shift every answer of the batch by one.
TEST_F(DataManagerTest, BytesBeyondAnAnswerAreNeverTheNextAnswer)
{
    // After the /settings/ answer, the server also sends a whole extra response. The next request
    // must get its own answer, so the batch stays unchanged.
    StartServer({"--over-long", "GET /settings/", "HTTP/1.1 500 Shifted\r\nContent-Length: 7\r\n\r\nshifted"});
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(LogLines(), newInstallationBatch);
    EXPECT_TRUE(messages.empty()) << messages[0];
}

// No server is started, so connecting fails. Two requests give a single message, and listeners
// hear once that the batch ended.
TEST_F(DataManagerTest, AConnectFailureGivesOneMessageAndDropsTheBatch)
{
    SetSetting("changeLastSychronization", "2024-05-01 10:00:00");
    manager->RequestUserData();
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Connection to Lumivox server failed"}));
    EXPECT_EQ(recorder->changed, 1);
}

// Going direct past a proxy the user set would hand the session cookie to
// whatever path the proxy was meant to avoid: each unusable setting refuses
// the connection, and the message names the setting.
TEST_F(DataManagerTest, AnUnusableProxySettingRefusesTheConnectionAndNamesTheSetting)
{
    StartServer();
    // These are an https scheme, two socks schemes, port 0, and port 65536, which is one past the
    // largest port.
    for (const char* url :
         {"https://proxy.example:3128", "socks5://proxy.example:1080", "socks5h://proxy.example:1080",
          "http://proxy.example:0", "http://proxy.example:65536"})
    {
        SCOPED_TRACE(url);
        messages.clear();
        setenv("https_proxy", url, 1);
        // An empty no_proxy lets no host bypass the proxy.
        setenv("no_proxy", "", 1);
        std::string warning;
        const ProxyAddress proxy = ProxyFromEnvironment(warning);
        // Unset right after reading, so the variables do not reach later code or tests.
        unsetenv("https_proxy");
        unsetenv("no_proxy");
        EXPECT_NE(warning.find("https_proxy"), std::string::npos) << warning;
        // The refused setting is applied anyway, so the manager itself must refuse to connect
        // through it or around it.
        SetSystemProxy(proxy);
        const int changedBefore = recorder->changed;
        manager->RequestUserData();
        const bool ended = WaitBatchEnd(changedBefore);
        // Reset before the ASSERT, so a failed wait does not leave the proxy set for the following
        // loops and tests.
        SetSystemProxy(ProxyAddress());
        ASSERT_TRUE(ended);
        EXPECT_EQ(messages, (std::vector<std::string>{"Error: Connection to Lumivox server failed\n\nThe "
                                                      "proxy set in https_proxy cannot be used."}));
    }
    // None of the five attempts reached the server.
    EXPECT_TRUE(Log().empty());
}

TEST_F(DataManagerTest, AnOfflineEditIsUploadedBeforeTheFullPulls)
{
    StartServer();
    ClsChange change;
    change.id = 42;
    change.idTable = ClsChange::TablePlaylists;
    change.idObject = 78;
    change.datetime = ClsDateTime::FromParts(2024, 6, 1, 9, 0, 0);
    change.change = ClsChange::ChangeUpdate;
    change.object = PlaylistJson(78, "edited offline");
    // The change exists only locally, as if made offline, so the upload must reach the server
    // before the playlists are pulled over it.
    ASSERT_TRUE(change.Insert());
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(0));
    const std::vector<std::string> lines = LogLines();
    const auto patch = std::find(lines.begin(), lines.end(), "PATCH /changes/?since=");
    const auto playlists = std::find(lines.begin(), lines.end(), "GET /playlists/");
    ASSERT_NE(patch, lines.end());
    ASSERT_NE(playlists, lines.end());
    EXPECT_LT(patch, playlists);
}

TEST_F(DataManagerTest, TheDefaultArrangementsAreReadOnceIntoTheCache)
{
    ClsDatabase& database = ClsDatabase::Instance();
    // Rows are written with plain SQL, so they are stored without passing through the manager.
    ASSERT_TRUE(database.Execute(S("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) "
                                   "VALUES(1, 1, '', 'a', 'Alpha', '', 1)")));
    // The % is replaced by the id, and idUser is NULL, the kind of row counted as a default
    // arrangement.
    const std::string arrangement = "INSERT INTO Arrangements(id, idSong, idUser, name, background, colourFrom, "
                                    "colourTo, capoPosition, pitchChange, tempoChange) VALUES(%, 1, NULL, '', '', "
                                    "0, 0, 0, 0, 0)";
    const auto add = [&](const char* id)
    {
        std::string sql = arrangement;
        sql.replace(sql.find('%'), 1, id);
        return database.Execute(S(sql));
    };
    // Reading with no rows yet gives 0, but that empty result does not stick: after one row is
    // added, the next read finds it.
    EXPECT_EQ(manager->DefaultArrangements().Count(), 0u);
    ASSERT_TRUE(add("10"));
    ASSERT_EQ(manager->DefaultArrangements().Count(), 1u);
    EXPECT_STREQ(manager->DefaultArrangements().First()->value->song->title.CStr(), "Alpha");
    ASSERT_TRUE(add("11"));
    // The second row is not seen, because the list already read is kept.
    EXPECT_EQ(manager->DefaultArrangements().Count(), 1u);
}

} // namespace
