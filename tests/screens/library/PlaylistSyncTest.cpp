/*
 * Playlist tests against a REST test server reached over TLS, starting from a library the data
 * manager has already pulled. SetUp writes the server's fixtures, starts the server with a request
 * log, and stores a client and session as a sign-in leaves them. It then gives the data manager a
 * host that collects messages, and syncs until the queue is empty. Uploads reads the bodies of the
 * change uploads from that log. WaitUpload moves the harness clock past the upload delay and pumps
 * the sockets on the real clock, so tests can compare uploaded JSON and pulled rows with what the
 * screens did.
 */
#include "PlaylistScreensFixture.h"

#include "LocalServer.h"
#include "SocketPump.h"
#include "SyncLibrary.h"
#include "TestCertificates.h"
#include "TestHooks.h"

#include "accounts/Client.h"
#include "data/Change.h"
#include "data/Settings.h"
#include "net/DataManager.h"
#include "screens/library/ArrangementListView.h"
#include "screens/library/ArrangementView.h"
#include "toolkit/Application.h"
#include "toolkit/QuestionView.h"
#include "toolkit/TableButtonRowView.h"
#include "toolkit/KeyboardManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The playlist screens of a signed-in user whose library comes from the REST
// test server over TLS: the server's one playlist, "Service 0", plays the
// user's three arrangements of songs "Song 1000" to "Song 1002" in turn.
class PlaylistSyncTest : public PlaylistScreensTest
{
protected:
    // The high 32 bits hold 5 and the low bits hold 7: 5 × 4294967296 + 7 = 21474836487.
    static constexpr int64_t sessionId = (int64_t{5} << 32) + 7;
    static constexpr int64_t clientId = 9;

    void SetUp() override
    {
        PlaylistScreensTest::SetUp();
        // Setup stops if the test certificates could not be made; TrustTestCa lets the client
        // accept the server's test certificate.
        ASSERT_TRUE(ClsTestCertificates::Get().ok);
        ClsTestCertificates::Get().TrustTestCa();
        ClsSyncLibrary library;
        library.idUser = userId;
        // Three arrangements for the user and three items in its one playlist.
        library.userArrangements = 3;
        library.itemsPerPlaylist = 3;
        const std::string fixtures = library.FixturesJson();
        ASSERT_FALSE(fixtures.empty());
        const std::string path = folder.Path() + "fixtures.json";
        ASSERT_TRUE(WriteTextFile(path, fixtures));
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        // The server reads the fixtures file and logs each request to requests.log, which Uploads
        // reads.
        ASSERT_TRUE(server.Start("rest_server.py", {"--port", std::to_string(TestHttpsPort()), "--cert",
                                                    certificates.Pem("server"), "--key", certificates.Key("server"),
                                                    "--log", folder.Path() + "requests.log", "--fixtures", path}));
        // Signs in before the screens open.
        ASSERT_NO_FATAL_FAILURE(SignIn());
        Open();
        ClsDataManagerHost host;
        host.hasInternetConnection = [] { return true; };
        host.playerBusy = [] { return false; };
        host.showMessage = [this](const ClsString& title, const ClsString& text)
        { messages.push_back(std::string(title.CStr()) + ": " + text.CStr()); };
        host.coreLoop = &ClsApplication::Current()->CoreLoop();
        ClsDataManager::SetHost(host);
        // As the program starts: the whole library comes down.
        ClsDataManager::Instance()->StartSync();
        // Setup waits for the whole first sync, which is done once the queue is empty.
        ASSERT_TRUE(Pump([] { return ClsDataManager::Instance()->Queue().count == 0; }));
        // gtest evaluates the streamed messages[0] only on failure, which happens only when the
        // list is not empty.
        ASSERT_TRUE(messages.empty()) << messages[0];
    }
    void TearDown() override
    {
        // The base teardown runs while the host is still set; the host is reset and the server
        // stopped afterwards.
        PlaylistScreensTest::TearDown();
        ClsDataManager::SetHost(ClsDataManagerHost());
        server.Stop();
    }

    // A stored client and session, as a sign-in on this computer left them.
    void SignIn()
    {
        int32_t version = 0;
        // The client row takes the database version from the settings.
        ASSERT_TRUE(ClsSettings::Instance().GetInt(Text("version"), version));
        ClsClient client;
        client.id = clientId;
        client.name = Text("Linux PC");
        client.buildVersion = ClsDataManager::buildVersion;
        client.databaseVersion = version;
        ASSERT_TRUE(client.Insert());
        ClsSession session;
        session.id = sessionId;
        session.value = Text("token-1");
        session.idUser = userId;
        session.idClient = clientId;
        ASSERT_TRUE(session.Insert());
        // The session setting holds the session id as decimal text.
        ClsVariant setting = ClsVariant::FromString(Text(std::to_string(sessionId).c_str()));
        ASSERT_TRUE(ClsSettings::Instance().Set(Text("session"), setting));
    }

    // Runs the window's loop and the socket poll until done (the network's
    // deadlines run on the real clock meanwhile).
    bool Pump(const std::function<bool()>& done, int32_t limitMs = 15000)
    {
        return PumpSocketsUntil(
            [&]
            {
                // Every round of the poll idles the window's loop before asking done.
                harness->RunUntilIdle();
                return done();
            },
            limitMs);
    }
    ClsPlaylistView& OpenListed(int64_t index)
    {
        ShowTab(ClsDataView::playlistsTab);
        PressRow(List(), 1, index);
        return OpenedPage();
    }

    // The bodies of the uploads of changes, in order.
    std::vector<std::string> Uploads() const
    {
        std::vector<std::string> bodies;
        std::ifstream file(folder.Path() + "requests.log");
        for (std::string line; std::getline(file, line);)
            if (line.rfind("PATCH\t/changes/", 0) == 0) bodies.push_back(line.substr(line.rfind('\t') + 1));
        return bodies;
    }
    // Lets the delay before an upload run out, and waits for the upload when
    // one is wanted; without one, waits as long and says whether none went.
    bool WaitUpload(size_t before, bool wanted = true)
    {
        // Moves the harness clock past the delay before an upload.
        harness->Advance(ClsDataManager::uploadDelayMs);
        if (wanted) return Pump([&] { return Uploads().size() > before; });
        // The delay's timer ticks on the real clock.
        Pump([] { return false; }, ClsDataManager::uploadDelayMs + 1000);
        // True when no upload went out during that wait.
        return Uploads().size() == before;
    }

    ClsLocalServer server;
    std::vector<std::string> messages;
};

// The item order of a playlist as its JSON names the arrangements.
std::vector<int64_t> ArrangementOrder(const std::string& json)
{
    // (sequence, arrangement) pairs, sorted by sequence, so the result follows the playlist's
    // order.
    std::vector<std::pair<int32_t, int64_t>> items;
    const std::string sequenceKey = "\"sequence\":";
    const std::string arrangementKey = "\"idArrangement\":";
    for (size_t at = json.find(arrangementKey); at != std::string::npos; at = json.find(arrangementKey, at + 1))
    {
        // The braces around each idArrangement key bound its item; an item with no sequence key
        // inside them is skipped. For example,
        // {"sequence":1,"idArrangement":5},{"sequence":0,"idArrangement":9} gives 9, 5.
        const size_t open = json.rfind('{', at);
        const size_t close = json.find('}', at);
        const size_t sequence = json.find(sequenceKey, open);
        if (sequence == std::string::npos || sequence > close) continue;
        items.emplace_back(std::stoi(json.substr(sequence + sequenceKey.size())),
                           std::stoll(json.substr(at + arrangementKey.size())));
    }
    std::sort(items.begin(), items.end());
    std::vector<int64_t> order;
    for (const auto& item : items) order.push_back(item.second);
    return order;
}

TEST_F(PlaylistSyncTest, ARenameAndAReorderAreUploadedAndAPullBringsThemBack)
{
    ShowTab(ClsDataView::playlistsTab);
    ASSERT_EQ(ListedNames(), std::vector<std::string>{"Service 0"});
    ClsPlaylistView& page = OpenListed(0);
    ASSERT_EQ(ShownTexts(page, 2), (std::vector<std::string>{"Song 1000", "Song 1001", "Song 1002"}));
    ClsPointer<ClsTableRowView> nameRow;
    ASSERT_TRUE(page.GetRow(1, 0, nameRow));
    Press(dynamic_cast<ClsTableEditRowView&>(*nameRow).Edit());
    harness->Key(ClsKeyboardManager::keyEnd);
    harness->Type(" at dusk");
    ClsPlaylistItemListEditView& editor = OpenEditor(page);
    // Drags Song 1002 to the top.
    DragRow(editor, 0, 2, RowTop(editor, 0, 0) + 5);
    Done();
    Back();
    // Counted after leaving the page, so the wait looks for a new upload.
    const size_t before = Uploads().size();
    ASSERT_TRUE(WaitUpload(before));
    const std::string upload = Uploads().back();
    EXPECT_NE(upload.find("\"name\":\"Service 0 at dusk\""), std::string::npos) << upload;
    const int64_t first = ClsSyncLibrary::userBase;
    // userBase is Song 1000's arrangement, so the upload order is Song 1002's, 1000's and 1001's
    // arrangements.
    EXPECT_EQ(ArrangementOrder(upload), (std::vector<int64_t>{first + 2, first, first + 1})) << upload;
    EXPECT_TRUE(messages.empty()) << messages[0];

    // This computer forgets its playlists; the operator's synchronisation
    // brings the server's back, as uploaded.
    ASSERT_TRUE(ClsDatabase::Instance().Execute(Text("DELETE FROM PlaylistItems")));
    // Playlists are deleted after their items.
    ASSERT_TRUE(ClsDatabase::Instance().Execute(Text("DELETE FROM Playlists")));
    ASSERT_TRUE(ClsChange::SetLastSynchronization(ClsDateTime()));
    // Row 1 of section 0 starts the operator's synchronisation, and the list spins until it ends.
    PressRow(List(), 0, 1);
    EXPECT_TRUE(List().Spinning());
    ASSERT_TRUE(Pump([&] { return !List().Spinning(); }));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"Service 0 at dusk"});
    // The pulled items come back in the uploaded order.
    EXPECT_EQ(StoredItems(), "0:" + std::to_string(first + 2) + ":0,1:" + std::to_string(first) + ":0,2:" +
                                 std::to_string(first + 1) + ":0");
    ClsPlaylistView& pulled = OpenListed(0);
    EXPECT_EQ(ShownTexts(pulled, 2), (std::vector<std::string>{"Song 1002", "Song 1000", "Song 1001"}));
}

// Deleting an arrangement takes its item out of the playlist that played it:
// the playlist's new content goes up with the next sync, its page never
// opened.
TEST_F(PlaylistSyncTest, DeletingAnArrangementUploadsThePlaylistThatPlayedIt)
{
    const int64_t first = ClsSyncLibrary::userBase;
    ShowTab(ClsDataView::arrangementsTab);
    // Row 1 of section 1 is the user's second arrangement, first + 1, as the next assertion
    // checks.
    PressRow(*pages.arrangements, 1, 1);
    auto& stack = dynamic_cast<ClsStackView&>(*view->dataView.tabView.TabAt(ClsDataView::arrangementsTab).content);
    auto* page = dynamic_cast<ClsArrangementView*>(stack.TopPage());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Arrangement().id, first + 1);
    ClsPointer<ClsTableRowView> remove;
    // Searches every section for the row tagged for deletion, moving on to the next section only
    // while none has been found.
    for (uint64_t section = 0; section < page->SectionCount() && remove.IsEmpty(); ++section)
        for (uint64_t index = 0; index < page->GetRowCount(int64_t(section)); ++index)
        {
            ClsPointer<ClsTableRowView> row;
            if (page->GetRow(int64_t(section), int64_t(index), row) && row->tag == ClsArrangementView::tagDelete)
                remove = row;
        }
    ASSERT_FALSE(remove.IsEmpty());
    // Scrolls the delete row into view so the press lands on it.
    page->ScrollRowIntoView(remove.Object());
    Settle();
    const size_t before = Uploads().size();
    Press(*remove);
    Settle();
    auto* question = dynamic_cast<ClsQuestionView*>(view->ActiveModal());
    ASSERT_NE(question, nullptr);
    Press(question->Button(1));
    Settle();
    // The item at sequence 1 is gone, and the other two keep their sequences 0 and 2.
    EXPECT_EQ(StoredItems(), "0:" + std::to_string(first) + ":0,2:" + std::to_string(first + 2) + ":0");
    ASSERT_TRUE(WaitUpload(before));
    const std::string upload = Uploads().back();
    // The upload carries a change of -1 along with the playlist's remaining arrangements in order.
    EXPECT_NE(upload.find("\"change\":-1"), std::string::npos) << upload;
    EXPECT_EQ(ArrangementOrder(upload), (std::vector<int64_t>{first, first + 2})) << upload;
    EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST_F(PlaylistSyncTest, APlaylistOpenedAndClosedUnchangedUploadsNothing)
{
    ClsPlaylistView& page = OpenListed(0);
    OpenEditor(page);
    Done();
    Back();
    // With false, the wait runs past the delay on the real clock and passes only if no upload went
    // out.
    EXPECT_TRUE(WaitUpload(Uploads().size(), false));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE idTable = 4"), 0);
}

} // namespace
