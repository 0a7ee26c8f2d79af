#include "DataManagerFixture.h"
#include "SyncLibrary.h"

#include "data/ChangeList.h"
#include "data/Recordset.h"
#include "library/Arrangement.h"
#include "library/Playlist.h"
#include "net/SyncAnswer.h"

namespace
{
using namespace sync_test;

class SyncAnswersTest : public DataManagerTest
{
protected:
    void StartServerWith(const std::string& fixtures, std::vector<std::string> faults = {})
    {
        const std::string path = (folder / "fixtures.json").string();
        ASSERT_TRUE(WriteTextFile(path, fixtures));
        faults.insert(faults.begin(), {"--fixtures", path});
        StartServer(faults);
    }

    void StartLibraryServer(std::vector<std::string> faults = {})
    {
        ClsSyncLibrary library;
        library.idUser = userId;
        const std::string fixtures = library.FixturesJson();
        ASSERT_FALSE(fixtures.empty());
        StartServerWith(fixtures, std::move(faults));
    }

    void SignIn()
    {
        StoreClient(ClsDataManager::buildVersion);
        StoreSession();
    }

    // A signed-in start-up against the server's library, to its end.
    void SyncLibrary()
    {
        SignIn();
        manager->StartSync();
        ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    }

    static int64_t Count(const char* sql)
    {
        ClsRecordset rows;
        int64_t value = -1;
        if (!rows.Prepare(S(sql)) || !rows.Next(true) || !rows.GetInt64(0, value)) return -1;
        return value;
    }

    static std::string PlaylistName(int64_t id)
    {
        ClsPlaylistSet playlists;
        if (!playlists.LoadWhere(ClsString())) return "(unread)";
        const ClsPlaylist* playlist = playlists.Record(id);
        return playlist != nullptr ? playlist->name.CStr() : "(none)";
    }

    // Renames a record of the stored set as the library screens do: the
    // record, then its change.
    template <typename Set>
    static void Rename(Set& records, int32_t table, int64_t id, const char* name)
    {
        ASSERT_TRUE(records.LoadWhere(ClsString()));
        auto* record = records.Record(id);
        ASSERT_NE(record, nullptr);
        record->name = S(name);
        ASSERT_TRUE(record->Update());
        ClsChange change;
        change.idTable = table;
        change.idObject = id;
        change.idUser = userId;
        change.change = ClsChange::ChangeUpdate;
        ASSERT_TRUE(change.Record(*record));
    }
    static void RenamePlaylist(int64_t id, const char* name)
    {
        ClsPlaylistSet playlists;
        Rename(playlists, ClsChange::TablePlaylists, id, name);
    }
    static void RenameArrangement(int64_t id, const char* name)
    {
        ClsArrangementSet arrangements;
        arrangements.user = true;
        Rename(arrangements, ClsChange::TableArrangements, id, name);
    }

    std::vector<LoggedRequest> Requests(const std::string& line) const
    {
        std::vector<LoggedRequest> found;
        for (const LoggedRequest& request : Log())
            if (request.Line() == line) found.push_back(request);
        return found;
    }

    // A start, signed in, whose stored client id (kept as an older version
    // left the file) is refused since: it registers this computer anew.
    void StartWithRefusedClientId()
    {
        const std::string refused = std::to_string(refusedClientId);
        for (const std::string& sql :
             {std::string("PRAGMA foreign_keys = OFF"), "UPDATE Clients SET id = " + refused,
              "UPDATE Sessions SET idClient = " + refused, std::string("PRAGMA foreign_keys = ON")})
            ASSERT_TRUE(ClsDatabase::Instance().Execute(S(sql))) << sql;
        manager->StartSync();
        ASSERT_TRUE(WaitBatchEnd(recorder->changed));
        ASSERT_FALSE(ClsDatabase::Instance().HasClientId());
    }
    static constexpr int64_t refusedClientId = int64_t{2} << 32;

    // The change uploads whose body holds text (every one for "").
    size_t Uploads(const std::string& text = "") const
    {
        size_t found = 0;
        for (const LoggedRequest& request : Log())
            if (request.method == "PATCH" && request.path.rfind("/changes/", 0) == 0 &&
                request.body.find(text) != std::string::npos)
                ++found;
        return found;
    }

    bool HasFile(const std::string& prefix) const
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::string Setting(const char* key) const
    {
        ClsString value;
        if (!ClsSettings::Instance().GetString(S(key), value)) return "(absent)";
        return value.CStr();
    }
};

const int64_t playlistId = ClsSyncLibrary::playlistBase;

TEST_F(SyncAnswersTest, AFullSyncFillsTheLibraryAndAnEditReachesTheServerThreeSecondsLater)
{
    StartLibraryServer();
    SyncLibrary();
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Songs"), 3);
    // Every song the library plays is complete.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Sections"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arrangements WHERE idUser IS NULL"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arrangements WHERE idUser IS NOT NULL"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ArrangementSections"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PlaylistItems"), 2);
    EXPECT_EQ(PlaylistName(playlistId), "Service 0");
    EXPECT_EQ(manager->DefaultArrangements().Count(), 3u);
    EXPECT_STREQ(manager->DefaultArrangements().First()->value->song->directory.CStr(), "Song1000");

    RenamePlaylist(playlistId, "Evening");
    manager->ScheduleChangesSync(false, false);
    AdvanceTickClock(ClsDataManager::uploadDelayMs - 1);
    manager->OnMessage(0, 0);
    EXPECT_EQ(manager->Queue().count, 0u);
    AdvanceTickClock(1);
    manager->OnMessage(0, 0);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    const std::vector<LoggedRequest> patches = Requests("PATCH /changes/?since=");
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_NE(patches[1].body.find("\"name\":\"Evening\""), std::string::npos) << patches[1].body;
}

TEST_F(SyncAnswersTest, AnOfflineEditSurvivesTheFirstSyncAndReachesTheServer)
{
    StartLibraryServer();
    SyncLibrary();
    online = false;
    RenamePlaylist(playlistId, "Edited offline");
    manager->ScheduleChangesSync(false, true);
    EXPECT_EQ(manager->Queue().count, 0u);
    // Online again, the first synchronisation asks for the whole library,
    // whose playlist is still the server's older one.
    ASSERT_TRUE(ClsChange::SetLastSynchronization(ClsDateTime()));
    online = true;
    const size_t before = Log().size();
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(PlaylistName(playlistId), "Edited offline");
    const std::vector<LoggedRequest> patches = Requests("PATCH /changes/?since=");
    ASSERT_FALSE(patches.empty());
    EXPECT_NE(patches.back().body.find("Edited offline"), std::string::npos);
    EXPECT_GT(Log().size(), before);
}

TEST_F(SyncAnswersTest, TheServersPlaylistsNeverReplaceAnEditNotYetUploaded)
{
    // The server takes the upload without storing it: its playlists stay
    // the older ones.
    StartLibraryServer({"--fault", "PATCH /changes/?since=", "200", "[]"});
    SyncLibrary();
    RenamePlaylist(playlistId, "Not yet on the server");
    ClsPlaylist added;
    added.id = playlistId + 1;
    added.idUser = userId;
    added.name = S("Made here");
    ASSERT_TRUE(added.Insert());
    ClsChange change;
    change.idTable = ClsChange::TablePlaylists;
    change.idObject = added.id;
    change.idUser = userId;
    change.change = ClsChange::ChangeInsert;
    ASSERT_TRUE(change.Record(added));
    ASSERT_TRUE(ClsChange::SetLastSynchronization(ClsDateTime()));
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(PlaylistName(playlistId), "Not yet on the server");
    EXPECT_EQ(PlaylistName(added.id), "Made here");
}

// The same for the user's arrangements, which the needed ones also hold:
// neither a renamed one nor one whose only section was taken out (stored
// so without sections, as one the server's copy would fill in) becomes the
// server's older copy.
TEST_F(SyncAnswersTest, TheServersArrangementsNeverReplaceAnEditNotYetUploaded)
{
    StartLibraryServer({"--fault", "PATCH /changes/?since=", "200", "[]"});
    SyncLibrary();
    ASSERT_NO_FATAL_FAILURE(RenameArrangement(ClsSyncLibrary::userBase, "Not yet on the server"));
    const int64_t emptied = ClsSyncLibrary::userBase + 1;
    {
        ClsArrangementSet arrangements;
        arrangements.user = true;
        ASSERT_TRUE(arrangements.LoadWhere(ClsString()));
        ClsArrangement* arrangement = arrangements.Record(emptied);
        ASSERT_NE(arrangement, nullptr);
        arrangement->sections.Clear();
        ASSERT_TRUE(arrangement->Update());
        ClsChange change;
        change.idTable = ClsChange::TableArrangements;
        change.idObject = emptied;
        change.idUser = userId;
        change.change = ClsChange::ChangeUpdate;
        ASSERT_TRUE(change.Record(*arrangement));
    }
    ASSERT_TRUE(ClsChange::SetLastSynchronization(ClsDateTime()));
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    EXPECT_TRUE(messages.empty()) << messages[0];
    ClsArrangementSet arrangements;
    arrangements.user = true;
    ASSERT_TRUE(arrangements.LoadWhere(ClsString()));
    ASSERT_NE(arrangements.Record(ClsSyncLibrary::userBase), nullptr);
    EXPECT_STREQ(arrangements.Record(ClsSyncLibrary::userBase)->name.CStr(), "Not yet on the server");
    const std::string sections =
        "SELECT COUNT(*) FROM ArrangementSections WHERE idArrangement = " + std::to_string(emptied);
    EXPECT_EQ(Count(sections.c_str()), 0);
}

TEST_F(SyncAnswersTest, AnErrorObjectInPlaceOfAnArrayChangesNothing)
{
    StartLibraryServer();
    SyncLibrary();
    server.Stop();
    const std::vector<std::string> faults = {
        "--fault", "GET /playlists/",             "200", R"({"error":"Internal error"})",
        "--fault", "GET /arrangements/?user=true", "200", R"({"id":0,"message":"Try later"})",
        "--fault", "GET /sessions/",              "200", R"({"id":0,"error":"Try later"})"};
    StartLibraryServer(faults);
    ASSERT_TRUE(ClsChange::SetLastSynchronization(ClsDateTime()));
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Playlists"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arrangements WHERE idUser IS NOT NULL"), 2);
    EXPECT_EQ(GetCurrentSession().id, sessionId);
    EXPECT_EQ(Setting("session"), std::to_string(sessionId));
}

// A record the answer cannot be read for (its id no JSON integer in range)
// refuses the whole answer, and the operator is told: merged without it, a
// replacing merge would delete its stored row.
struct BadRecordCase
{
    const char* name;
    const char* id;
};

class SyncBadRecordTest : public SyncAnswersTest, public ::testing::WithParamInterface<BadRecordCase>
{
};

TEST_P(SyncBadRecordTest, ACurrencyAnswerWithOneBadIdIsRefusedWholeWithAMessage)
{
    ASSERT_TRUE(ClsDatabase::Instance().Execute(S("INSERT INTO Currencies(id, name, format, code) "
                                                  "VALUES(5, 'Pound', '%.2f', 'GBP')")));
    StartServer({"--fault", "GET /currencies/", "200",
                 std::string(R"([{"id":1,"name":"Euro","format":"%.2f","code":"EUR"},{"id":)") + GetParam().id +
                     R"(,"name":"Yen","format":"%d","code":"JPY"}])"});
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Failed to download currencies"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Currencies"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Currencies WHERE id = 5 AND code = 'GBP'"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncBadRecordTest,
                         ::testing::Values(BadRecordCase{"PastTheRange", "9223372036854775808"},
                                           BadRecordCase{"Huge", "1e300"}, BadRecordCase{"Fraction", "1.5"},
                                           BadRecordCase{"Negative", "-12"}, BadRecordCase{"Text", R"("12")"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A row without an id, or one that is no object, refuses the whole answer
// with a message: read without it, the replacing merge would empty the table.
TEST_F(SyncAnswersTest, ACurrencyAnswerWithARowThatIsNoRecordIsRefusedWholeWithAMessage)
{
    ASSERT_TRUE(ClsDatabase::Instance().Execute(S("INSERT INTO Currencies(id, name, format, code) "
                                                  "VALUES(5, 'Old', '%.2f', 'OLD')")));
    const char* rows[] = {R"({"name":"Yen","format":"%d","code":"JPY"})", R"({"id":null,"code":"JPY"})",
                          R"({"id":0,"code":"JPY"})", R"("JPY")", "null", "[]"};
    for (const char* row : rows)
    {
        SCOPED_TRACE(row);
        messages.clear();
        StartServer({"--fault", "GET /currencies/", "200", std::string("[") + row + "]"});
        manager->StartSync();
        ASSERT_TRUE(WaitBatchEnd(recorder->changed));
        EXPECT_EQ(messages, (std::vector<std::string>{"Error: Failed to download currencies"}));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Currencies"), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Currencies WHERE id = 5 AND code = 'OLD'"), 1);
        server.Stop();
    }
}

// The same for the library: the user's playlists stay as they are.
TEST_F(SyncAnswersTest, APlaylistAnswerWithATextIdIsRefusedWholeWithAMessage)
{
    StartLibraryServer();
    SyncLibrary();
    server.Stop();
    const std::string name = PlaylistName(playlistId);
    StartLibraryServer({"--fault", "GET /playlists/", "200",
                        R"([{"id":")" + std::to_string(playlistId) + R"(","name":"Renamed"}])"});
    ASSERT_TRUE(ClsChange::SetLastSynchronization(ClsDateTime()));
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Failed to save playlists"}));
    EXPECT_EQ(PlaylistName(playlistId), name);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Playlists"), 1);
}

TEST_F(SyncAnswersTest, AFailedAnswerShowsTheServersTextAsItStandsAndDropsTheRest)
{
    const std::string text = "Database 100% %s %n down: " + std::string(120, 'x');
    StartServer({"--fault", "GET /songs/?simple=true", "500", text});
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Failed to retrieve songs\n\nError; " +
                                                  text.substr(0, ClsDataManager::shownErrorBytes)}));
    EXPECT_EQ(Log().back().Line(), "GET /songs/?simple=true");
    EXPECT_EQ(recorder->changed, 1);
}

// An answer longer than any library needs is refused from its head, before
// anything is held for it, and the operator is told why.
TEST_F(SyncAnswersTest, AnAnswerLongerThanTheLimitIsRefusedWithAMessage)
{
    const uint64_t limit = ClsDataManager::catalogueAnswerLimit;
    StartServer({"--huge-answer", "GET /songs/?simple=true", std::to_string(limit + 1)});
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Failed to retrieve songs\n\nError; the answer is longer than " +
                                                  std::to_string(limit >> 20) + " MB"}));
    EXPECT_EQ(Log().back().Line(), "GET /songs/?simple=true");
}

// Each kind of answer has the limit of what it can hold: a catalogue that
// runs past its own, in chunks that state no length, is refused as it
// comes, and none of its songs is stored, though it reads as JSON.
TEST_F(SyncAnswersTest, ACatalogueLongerThanItsKindsLimitMergesNothing)
{
    const uint64_t limit = ClsDataManager::catalogueAnswerLimit;
    ASSERT_LT(limit, ClsDataManager::libraryAnswerLimit);
    StartLibraryServer({"--padded-answer", "GET /songs/?simple=true", std::to_string(limit + 1)});
    SignIn();
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Failed to retrieve songs\n\nError; the answer is longer than " +
                                                  std::to_string(limit >> 20) + " MB"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Songs"), 0);
    EXPECT_EQ(manager->SongSummaries().Count(), 0u);
    EXPECT_EQ(Log().back().Line(), "GET /songs/?simple=true");
}

TEST_F(SyncAnswersTest, AClientRequestRefusedWith401SetsTheDatabaseAsideAndStops)
{
    StartServer({"--fault", "GET /clients/" + std::to_string(clientId), "401", "{}"});
    SignIn();
    manager->StartSync();
    ASSERT_TRUE(PumpSocketsUntil([&] { return !ClsDatabase::Instance().IsOpen(); }));
    EXPECT_EQ(manager->Queue().count, 0u);
    EXPECT_EQ(questions, (std::vector<ClsSyncQuestion>{ClsSyncQuestion::Quit}));
    EXPECT_EQ(recorder->changed, 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "client.db"));
    EXPECT_TRUE(HasFile("client_"));
    EXPECT_EQ(Log().back().Line(), "GET /clients/" + std::to_string(clientId));
}

TEST_F(SyncAnswersTest, AClientUpdateRefusedWith401IsAnOrdinaryFailure)
{
    StartServer({"--fault", "PUT /clients/" + std::to_string(clientId), "401", "Not yours"});
    StoreClient(300);
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Error: Failed to update this computer's registration\n\nError; Not yours"}));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(ClsDatabase::Instance().IsOpen());
    EXPECT_EQ(LogLines().size(), 1u);
}

// A change batch whose answer breaks off part way: the message says so in
// plain words; what came of the answer is no reason the server gave.
TEST_F(SyncAnswersTest, AChangesAnswerThatBreaksOffIsToldInPlainWords)
{
    StartServerWith(R"({"/changes/": [{"id":77,"idTable":4,"idObject":5,"change":0,)"
                    R"("datetime":"2024-05-01 10:00:00","uploaded":"2024-05-01 10:00:00",)"
                    R"("object":{"id":5,"name":"Evening"}}]})",
                    {"--cut-answer", "PATCH /changes/?since="});
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Failed to retrieve changes\n\nError; the answer of the "
                                                  "Lumivox server broke off before its end."}));
    EXPECT_TRUE(ClsChange::GetLastSynchronization().IsNull());
}

TEST_F(SyncAnswersTest, ASessionEndedElsewhereSignsOutAfterABackup)
{
    StartServerWith(R"({"/sessions/": []})");
    SignIn();
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, (std::vector<std::string>{"Login: This device is no longer signed in on the Lumivox server.\n\n"
                                                  "To access your songs, playlists and arrangements please login "
                                                  "again."}));
    EXPECT_TRUE(HasFile("before_logged_out_"));
    EXPECT_EQ(GetCurrentSession().id, 0);
    EXPECT_EQ(Setting("session"), "(absent)");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Sessions"), 0);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"GET /sessions/"}));
}

std::string RegisteredClientJson(int64_t id)
{
    return R"({"id":)" + std::to_string(id) + R"(,"name":"Windows PC","buildVersion":366,"databaseVersion":0})";
}

// What it means that this computer is not registered, and when it is
// registered again.
std::string Unregistered(const std::string& again)
{
    return "\n\nUntil it is registered, this computer can neither log in nor make playlists or arrangements; "
           "edits of those here are kept, and sent once it is registered. It is registered " +
           again + ".";
}

std::string OutOfRange(int64_t id)
{
    return "Error: Failed to register this computer\n\nThe Lumivox server gave it the client id " +
           std::to_string(id) + ", which is out of range.";
}

// The same, while this installation has no client id at all: what that
// means, and what the operator can do.
std::string OutOfRangeUnregistered(int64_t id)
{
    return OutOfRange(id) + Unregistered("again when you log in");
}

// The ids this installation gives out: the client id in their high half.
TEST_F(SyncAnswersTest, ANewInstallationGivesOutIdsInTheRangeOfTheServersClientId)
{
    StartServer();
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_TRUE(messages.empty()) << messages[0];
    const int64_t id = Count("SELECT id FROM Clients");
    ASSERT_GT(id, 0);
    ASSERT_LE(id, INT32_MAX);
    EXPECT_EQ(ClsDatabase::Instance().ClientId(), id);
    int64_t next = 0;
    ClsPointer<int64_t> counter;
    ASSERT_TRUE(ClsDatabase::Instance().NextId("Playlists", next, counter));
    EXPECT_EQ(next, (id << 32) + 1);
}

class SyncClientIdTest : public SyncAnswersTest, public ::testing::WithParamInterface<int64_t>
{
};

// A registration answered with an id that is no 32-bit client id is told
// and not taken, neither whole nor cut to its low half.
TEST_P(SyncClientIdTest, AClientIdOutOfRangeIsRefusedAndTold)
{
    const int64_t id = GetParam();
    StartServer({"--fault", "POST /clients/", "200", RegisteredClientJson(id)});
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, std::vector<std::string>{OutOfRangeUnregistered(id)});
    EXPECT_EQ(ClsDatabase::Instance().ClientId(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Clients"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncClientIdTest,
                         ::testing::Values(int64_t{1} << 32, (int64_t{1} << 32) + 5, int64_t{INT32_MAX} + 1));

// Without its stored client nothing tells whether this computer is
// registered: it is not registered anew (that could give it a second
// client), and the operator learns why.
TEST_F(SyncAnswersTest, AStoredClientThatCannotBeReadIsToldAndNotRegisteredAnew)
{
    StartServer();
    ASSERT_TRUE(ClsDatabase::Instance().Execute(S("ALTER TABLE Clients RENAME TO ClientsAside")));
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(Requests("POST /clients/").size(), 0u);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0],
              "Error: Failed to register this computer\n\nIts stored client could not be read: no such "
              "table: Clients." +
                  Unregistered("again when you log in"));
}

class SyncUnregisteredEditTest : public SyncAnswersTest, public ::testing::WithParamInterface<bool>
{
};

// A signed-in installation whose stored client id is refused (kept from
// before such ids were refused) and whose server is out of reach at that
// start: an arrangement edit made then is kept with its change, which goes
// to the server once this computer is registered, whether at the next start
// or at the first batch that reaches the server again; so does an edit not
// sent before, once only.
TEST_P(SyncUnregisteredEditTest, AnEditMadeBeforeTheRegistrationReachesTheServerOnceRegistered)
{
    const bool nextStart = GetParam();
    StartLibraryServer();
    SyncLibrary();
    ASSERT_TRUE(messages.empty()) << messages[0];
    // Made while registered, and not sent before the server went down.
    ASSERT_NO_FATAL_FAILURE(RenameArrangement(ClsSyncLibrary::userBase + 1, "Edited registered"));
    server.Stop();
    std::filesystem::remove(folder / "requests.log");
    ASSERT_NO_FATAL_FAILURE(StartWithRefusedClientId());
    messages.clear();

    ASSERT_NO_FATAL_FAILURE(RenameArrangement(ClsSyncLibrary::userBase, "Edited unregistered"));
    // A batch while the server is still down tries the registration again,
    // which again cannot reach it.
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Connection to Lumivox server failed" +
                                                 Unregistered("the next time the Lumivox server is reached, "
                                                              "or when you log in")});
    messages.clear();

    StartLibraryServer();
    if (nextStart)
        manager->StartSync();
    else
        manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    // Taken by the server in that batch, under an id of the range this
    // computer got.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Changes WHERE uploaded IS NULL OR id <= 0"), 0);
    // Registered: the batch after sends no registration.
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    // The stored client is told at each start, not at each batch.
    EXPECT_EQ(messages, nextStart ? std::vector<std::string>{OutOfRangeUnregistered(refusedClientId)}
                                  : std::vector<std::string>{});
    EXPECT_EQ(Requests("POST /clients/").size(), 1u);
    // Each edit went up once.
    for (const char* name : {"Edited registered", "Edited unregistered"})
        EXPECT_EQ(Uploads(name), 1u) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncUnregisteredEditTest, ::testing::Bool());

// A change kept under a provisional id goes with no batch while this
// computer's registration is unanswered: the server would keep it under an
// id that is no installation's own, and take the same change again under
// the id that the registration gives it. Once registered, it goes up once.
TEST_F(SyncAnswersTest, AChangeKeptUnderAProvisionalIdWaitsForTheRegistration)
{
    StartLibraryServer({"--lose-answer-once", "POST"});
    SyncLibrary();
    ASSERT_TRUE(messages.empty()) << messages[0];
    // The answer to the registration of this start is lost, so it is not
    // sent again by the batches after it.
    ASSERT_NO_FATAL_FAILURE(StartWithRefusedClientId());
    ASSERT_NO_FATAL_FAILURE(RenameArrangement(ClsSyncLibrary::userBase, "Edited unregistered"));
    ASSERT_EQ(Count("SELECT COUNT(*) FROM Changes WHERE id < 0"), 1);

    const size_t before = Uploads();
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    ASSERT_EQ(Uploads(), before + 1);
    EXPECT_EQ(Uploads("Edited unregistered"), 0u);

    const int changed = recorder->changed;
    ASSERT_TRUE(manager->RegisterAgain());
    ASSERT_TRUE(WaitBatchEnd(changed));
    ASSERT_TRUE(ClsDatabase::Instance().HasClientId());
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    EXPECT_EQ(Requests("POST /clients/").size(), 2u);
    EXPECT_EQ(Uploads("Edited unregistered"), 1u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Changes WHERE uploaded IS NULL OR id <= 0"), 0);
}

class SyncRegistrationReachedTest : public SyncAnswersTest,
                                    public ::testing::WithParamInterface<std::vector<std::string>>
{
};

// A registration that may have reached the server (its answer lost or cut
// off, or answered with no usable client) is not sent again by the batches
// after it: the server may have made a client of it, and would make
// another of each one sent.
TEST_P(SyncRegistrationReachedTest, IsNotSentAgainByTheBatchesAfterIt)
{
    StartServer(GetParam());
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    for (int batch = 0; batch < 3; ++batch)
    {
        manager->RequestChanges(false);
        ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    }
    EXPECT_EQ(Requests("POST /clients/").size(), 1u);
    EXPECT_FALSE(ClsDatabase::Instance().HasClientId());
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncRegistrationReachedTest,
                         ::testing::Values(std::vector<std::string>{"--close-on", "POST"},
                                           std::vector<std::string>{"--cut-answer", "POST /clients/"},
                                           std::vector<std::string>{"--fault", "POST /clients/", "200", "[]"},
                                           std::vector<std::string>{"--fault", "POST /clients/", "500",
                                                                    "{}"}));

class SyncUnusableRegistrationTest : public SyncAnswersTest, public ::testing::WithParamInterface<const char*>
{
};

// A registration answered with no client id that can be used is told, with
// what it means, and leaves this installation unregistered.
TEST_P(SyncUnusableRegistrationTest, ARegistrationAnswerThatCannotBeUsedIsTold)
{
    StartServer({"--fault", "POST /clients/", "200", GetParam()});
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    ASSERT_EQ(messages.size(), 1u) << GetParam();
    const std::string& told = messages[0];
    EXPECT_EQ(told.rfind("Error: Failed to register this computer\n\n", 0), 0u) << told;
    const std::string meaning = Unregistered("again when you log in");
    EXPECT_EQ(told.size() > meaning.size() ? told.substr(told.size() - meaning.size()) : told, meaning);
    EXPECT_FALSE(ClsDatabase::Instance().HasClientId());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Clients"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncUnusableRegistrationTest,
                         ::testing::Values(R"({"id":0,"name":"Windows PC"})",
                                           R"({"id":-5,"name":"Windows PC"})",
                                           R"({"id":"12","name":"Windows PC"})", R"("12")", "[]"));

struct RefusedRegistrationCase
{
    const char* name;
    std::vector<std::string> faults;
    std::string cause;
};

void PrintTo(const RefusedRegistrationCase& refused, std::ostream* out)
{
    *out << refused.name;
}

class SyncRefusedRegistrationTest : public SyncAnswersTest,
                                    public ::testing::WithParamInterface<RefusedRegistrationCase>
{
};

// A registration that the server refuses, or whose answer breaks off, is
// told as such, with the server's text (never read as a format) or what
// came instead, and with what it means that this computer is not
// registered.
TEST_P(SyncRefusedRegistrationTest, NamesWhatFailedAndWhy)
{
    StartServer(GetParam().faults);
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Failed to register this computer\n\nError; " +
                                                 GetParam().cause + Unregistered("again when you log in")});
    EXPECT_FALSE(ClsDatabase::Instance().HasClientId());
}

const std::string refusal = "Client 100% %s %n refused: " + std::string(120, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncRefusedRegistrationTest,
    ::testing::Values(RefusedRegistrationCase{"Refused",
                                              {"--fault", "POST /clients/", "400", refusal},
                                              refusal.substr(0, ClsDataManager::shownErrorBytes)},
                      RefusedRegistrationCase{"BrokenOff",
                                              {"--cut-answer", "POST /clients/"},
                                              "the answer of the Lumivox server broke off before its end."}),
    [](const ::testing::TestParamInfo<RefusedRegistrationCase>& info) { return info.param.name; });

// Refused its client id, this installation makes no record in a range that
// may be another's; registered again (once, however often it is asked), it
// makes them in the range it got then.
TEST_F(SyncAnswersTest, WithoutAClientIdNoRecordIsMadeUntilTheInstallationIsRegisteredAgain)
{
    const int64_t refused = (int64_t{1} << 32) + 6;
    StartServer({"--first-client-id", std::to_string(refused)});
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, std::vector<std::string>{OutOfRangeUnregistered(refused)});
    ClsPlaylist playlist;
    playlist.name = S("Made here");
    EXPECT_FALSE(playlist.Insert());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Playlists"), 0);

    const int changed = recorder->changed;
    ASSERT_TRUE(manager->RegisterAgain());
    ASSERT_TRUE(manager->RegisterAgain());
    ASSERT_TRUE(WaitBatchEnd(changed));
    EXPECT_EQ(Requests("POST /clients/").size(), 2u);
    const int64_t id = Count("SELECT id FROM Clients");
    EXPECT_EQ(ClsDatabase::Instance().ClientId(), id);
    ASSERT_TRUE(playlist.Insert());
    EXPECT_EQ(playlist.id >> 32, id);
}

TEST_F(SyncAnswersTest, ASessionsClientIdOutOfRangeIsRefusedAndTold)
{
    const int64_t id = (int64_t{1} << 32) + 3;
    StartServerWith(R"({"/sessions/": [{"id":)" + std::to_string(sessionId) + R"(,"value":"token-1","idUser":)" +
                    std::to_string(userId) + R"(,"idClient":)" + std::to_string(id) + "}]}");
    SignIn();
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    // The first batch of the day checks the session twice: each tells it.
    ASSERT_FALSE(messages.empty());
    for (const std::string& message : messages)
        EXPECT_EQ(message, OutOfRange(id));
    EXPECT_EQ(ClsDatabase::Instance().ClientId(), clientId);
    EXPECT_EQ(GetCurrentSession().id, sessionId);
}

// A client stored before such ids were refused: this installation
// registers anew and takes the id the server gives then.
TEST_F(SyncAnswersTest, AStoredClientIdOutOfRangeRegistersTheInstallationAnew)
{
    const int64_t stored = int64_t{2} << 32;
    ClsClient client;
    client.id = stored;
    client.name = S("Windows PC");
    client.buildVersion = ClsDataManager::buildVersion;
    ASSERT_TRUE(ClsSettings::Instance().GetInt(S("version"), client.databaseVersion));
    ASSERT_TRUE(client.Insert());
    StartServer();
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, std::vector<std::string>{OutOfRangeUnregistered(stored)});
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().front().Line(), "POST /clients/");
    const int64_t id = Count("SELECT id FROM Clients");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Clients"), 1);
    EXPECT_EQ(ClsDatabase::Instance().ClientId(), id);
    EXPECT_GT(id, 0);
}

struct TiersCase
{
    const char* name;
    const char* plans;
    std::vector<std::string> shown;
};

class SyncTiersTest : public SyncAnswersTest, public ::testing::WithParamInterface<TiersCase>
{
};

// A stored tier that the server no longer has, still named by a stored
// plan: its deletion fails until the plans' answer has dropped the plan.
TEST_P(SyncTiersTest, TiersThatCannotGoAreAskedForOnceMoreAfterThePlans)
{
    ASSERT_TRUE(ClsDatabase::Instance().Execute(S("INSERT INTO Currencies(id, name, format, code) "
                                                  "VALUES(1, 'Euro', '%.2f', 'EUR')")));
    ASSERT_TRUE(ClsDatabase::Instance().Execute(S("INSERT INTO Subscribables(id, name, stripeCode, bits) "
                                                  "VALUES(5, 'Gold', 'g', 0)")));
    ASSERT_TRUE(ClsDatabase::Instance().Execute(S("INSERT INTO Plans(id, idSubscribable, idCurrency, interval, "
                                                  "dbAmount, stripeCode) VALUES(50, 5, 1, 'month', 1.5, 'p')")));
    StartServerWith(std::string(R"({"/currencies/": [{"id":1,"name":"Euro","format":"%.2f","code":"EUR"}],
                                    "/subscribables/": [], "/plans/": )") +
                    GetParam().plans + "}");
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_EQ(messages, GetParam().shown);
    std::vector<std::string> lines = LogLines();
    const auto plans = std::find(lines.begin(), lines.end(), "GET /plans/");
    ASSERT_NE(plans, lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /subscribables/"), 2);
    EXPECT_EQ(std::count(plans, lines.end(), "GET /subscribables/"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Subscribables WHERE id = 5"), GetParam().shown.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncTiersTest,
    ::testing::Values(TiersCase{"PlanDropped", "[]", {}},
                      TiersCase{"PlanKept",
                                R"([{"id":50,"idSubscribable":5,"idCurrency":1,"interval":"month","amount":1.5,
                                    "stripeCode":"p"}])",
                                {"Error: Failed to download tiers"}}),
    [](const ::testing::TestParamInfo<TiersCase>& info) { return info.param.name; });

TEST(SyncVersionTest, TheProgramIsOlderAtTheFirstNumberThatDiffers)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"3.5.7.0", true}, {"3.5.6.366", false}, {"3.5.6.367", true}, {"4", true},   {"3.5.6", false},
        {"3.4.9.999", false}, {"", false},     {"beta", false},      {"3.6", true}, {"99999999999.0", true}};
    for (const auto& [text, older] : cases)
        EXPECT_EQ(IsProgramOlderThan(ClsString::FromText(text)), older) << text;
}

struct SettingsCase
{
    const char* name;
    const char* settings;
    std::vector<std::string> shown;
    bool signedOut;
};

class SyncSettingsTest : public SyncAnswersTest, public ::testing::WithParamInterface<SettingsCase>
{
};

const std::string expired = "Warning: The installed version of Lumivox has expired.\n\nClick HERE to update.";
const std::string update = "Update: There is a new version of Lumivox available.\n\nClick HERE to download.";

TEST_P(SyncSettingsTest, TheServersSettingsAreCheckedShownAndStored)
{
    const SettingsCase& c = GetParam();
    StartServerWith(std::string(R"({"/settings/": )") + c.settings + "}");
    SignIn();
    SetSetting("changeLastSychronization", "2024-05-01 10:00:00");
    const std::string version = Setting("version");
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(0));
    // Shown once, however often the server says it.
    manager->StartSync();
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    EXPECT_EQ(messages, c.shown);
    EXPECT_EQ(GetCurrentSession().id, c.signedOut ? 0 : sessionId);
    if (c.signedOut || c.shown.size() == 2)
    {
        EXPECT_EQ(link, "https://" + std::string(ClsDataManager::RestHost().CStr()) + "/download");
    }
    // The server's own settings are stored; this installation's stay.
    EXPECT_EQ(Setting("data_host"), "content.example");
    EXPECT_EQ(Setting("version"), version);
    EXPECT_EQ(Setting("session"), c.signedOut ? "(absent)" : std::to_string(sessionId));
    EXPECT_EQ(Setting("changeLastSychronization").rfind("2024-05-01 10:00:00", 0), 0u);
    EXPECT_EQ(Setting("fadeTime"), "(absent)");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncSettingsTest,
    ::testing::Values(
        SettingsCase{"Expired",
                     R"({"versionQuit":"3.5.7.0","versionWarn":"9","news":"N","data_host":"content.example"})",
                     {expired, expired},
                     true},
        SettingsCase{"NewerVersion",
                     R"({"versionQuit":"3.5.6.366","versionWarn":"3.5.6.367","news":"N",
                         "data_host":"content.example"})",
                     {update, update},
                     false},
        SettingsCase{"NewsOnce",
                     R"({"versionWarn":"3.5.6","news":"Sing 100% %s","data_host":"content.example",
                         "version":"1","session":"99","changeLastSychronization":"2030-01-01 00:00:00",
                         "fadeTime":"9"})",
                     {"News: Sing 100% %s"},
                     false}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

ClsChange PendingPlaylistChange(int64_t id, int64_t idObject)
{
    ClsChange change;
    change.id = id;
    change.idTable = ClsChange::TablePlaylists;
    change.idObject = idObject;
    change.idUser = userId;
    change.datetime = ClsDateTime::FromParts(2024, 6, 1, 9, 0, 0);
    change.change = ClsChange::ChangeUpdate;
    change.object.Member(S("id")) = ClsJson::FromInt64(idObject);
    change.object.Member(S("idUser")) = ClsJson::FromInt64(userId);
    change.object.Member(S("name")) = ClsJson::FromText("renamed");
    return change;
}

TEST_F(SyncAnswersTest, AnUploadedChangeComesBackOnceAndTheNextUploadIsEmpty)
{
    StartServer();
    SignIn();
    SetSetting("changeLastSychronization", "2024-05-01 10:00:00");
    ClsChange change = PendingPlaylistChange(42, 77);
    ASSERT_TRUE(change.Insert());
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(0));
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(1));
    const std::vector<LoggedRequest> patches = Requests("PATCH /changes/?since=2024-05-01%2010%3A00%3A00");
    ASSERT_EQ(patches.size(), 1u);
    const std::string& body = patches[0].body;
    EXPECT_NE(body.find("\"id\":42"), std::string::npos);
    EXPECT_EQ(body.find("\"id\":42"), body.rfind("\"id\":42"));
    ASSERT_EQ(Log().back().method, "PATCH");
    EXPECT_EQ(Log().back().body, "[]");
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Changes WHERE uploaded IS NULL"), 0);
}

// The server applies the batch and its answer is lost: sent again, it
// would be applied twice. It goes once, its failure is told, and the change
// stays pending until the next sync's answer settles it.
TEST_F(SyncAnswersTest, AChangeBatchWhoseAnswerIsLostGoesOnceAndTheNextSyncSettlesIt)
{
    StartServer({"--lose-answer-once", "PATCH"});
    SignIn();
    SetSetting("changeLastSychronization", "2024-05-01 10:00:00");
    ClsChange change = PendingPlaylistChange(43, 78);
    ASSERT_TRUE(change.Insert());
    const std::string patch = "PATCH /changes/?since=2024-05-01%2010%3A00%3A00";
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(0));
    ASSERT_EQ(Requests(patch).size(), 1u);
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Connection to Lumivox server failed"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Changes WHERE id = 43 AND uploaded IS NULL"), 1);
    EXPECT_TRUE(ClsChange::GetLastSynchronization().LessOrEqual(ClsDateTime::FromParts(2024, 5, 1, 10, 0, 0)));

    messages.clear();
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    const std::vector<LoggedRequest> patches = Requests(patch);
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0].body, patches[1].body);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Changes WHERE id = 43 AND uploaded IS NOT NULL"), 1);
    EXPECT_FALSE(ClsChange::GetLastSynchronization().LessOrEqual(ClsDateTime::FromParts(2024, 5, 1, 10, 0, 0)));
}

TEST_F(SyncAnswersTest, TheMarkMovesToTheLatestUploadOfTheChangesMadeElsewhere)
{
    const auto incoming = [](int64_t id, const char* uploaded)
    {
        const std::string user = std::to_string(userId);
        const std::string n = std::to_string(id);
        return R"({"id":)" + n + R"(,"idTable":4,"idObject":)" + n + R"(,"idUser":)" + user +
               R"(,"datetime":"2024-05-01 09:00:00","change":1,"uploaded":")" + uploaded +
               R"(","object":{"id":)" + n + R"(,"idUser":)" + user + R"(,"name":"From elsewhere","items":[]}})";
    };
    StartServerWith(R"({"/changes/": [)" + incoming(501, "2024-05-01 10:00:05") + "," +
                    incoming(502, "2024-05-01 10:00:07") + "]}");
    SignIn();
    SetSetting("changeLastSychronization", "2024-05-01 10:00:00");
    manager->RequestChanges(false);
    ASSERT_TRUE(WaitBatchEnd(0));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Setting("changeLastSychronization").rfind("2024-05-01 10:00:07", 0), 0u)
        << Setting("changeLastSychronization");
    EXPECT_EQ(PlaylistName(502), "From elsewhere");
}

TEST_F(SyncAnswersTest, ThePlaylistsSongsAreOfferedForDownloadAtMostOnce)
{
    StartLibraryServer();
    SyncLibrary();
    // Start-up's changes request does not offer.
    EXPECT_TRUE(questions.empty());
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(manager->ScheduleChangesSync(false, true));
        ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    }
    EXPECT_EQ(questions, (std::vector<ClsSyncQuestion>{ClsSyncQuestion::DownloadPlaylistSongs}));
    EXPECT_EQ(messages.back(), "Download? Do you want to automatically download songs you have in any playlists?");
}

TEST_F(SyncAnswersTest, NothingToDownloadMakesNoOffer)
{
    StartLibraryServer();
    SyncLibrary();
    ASSERT_TRUE(ClsDatabase::Instance().Execute(S("UPDATE Songs SET downloaded = 1")));
    ASSERT_TRUE(manager->ScheduleChangesSync(false, true));
    ASSERT_TRUE(WaitBatchEnd(recorder->changed));
    EXPECT_TRUE(questions.empty());
}

} // namespace
