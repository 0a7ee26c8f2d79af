/*
 * Tests the settings page of the library on a stack over the login fixture's welcome panel, with a
 * local test server, the data manager and the harness's root as the dialog host. Each test opens
 * the page, presses rows by tag as the operator would, answers the question dialog by button
 * caption, and then checks the account rows, the message on show, the requests the server logged
 * and the stored session. Network work runs through WaitIdle, which pumps sockets and the event
 * loop until the page's spinner stops. The diagnostics tests write a log into a temporary content
 * folder, let the server keep the uploaded archives, and open them with unzip and SQLite.
 */
#include "screens/library/SettingsView.h"

#include "screens/library/AcknowledgementsView.h"

#include "SettingsPageSupport.h"
#include "platform/ContentFolder.h"
#include "platform/Proxy.h"
#include "platform/ScopedEnvironment.h"
#include "platform/SpareDescriptors.h"
#include "screens/operator/InternalView.h"
#include "screens/operator/LoginFixture.h"
#include "support/DrawingHarness.h"
#include "toolkit/QuestionView.h"
#include "toolkit/TableButtonRowView.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace login_test;

// The settings page on a stack over the welcome panel, with the REST test
// server, the data manager and the harness's root as the dialog host.
class SettingsViewTest : public LoginTest
{
protected:
    void TearDown() override
    {
        // The stack comes off the root before the base teardown takes down the harness and server.
        if (!stack.IsEmpty()) harness->root->RemoveChild(stack);
        stack = {};
        settings = {};
        LoginTest::TearDown();
    }

    void OpenSettings()
    {
        stack = ClsPointer<ClsStackView>::FromObject(new ClsStackView());
        stack->InitHeaderButton();
        harness->root->AddChild(stack);
        stack->SetSize(pageWidth, hostHeight, 0, 0, 0);
        settings = ClsPointer<ClsSettingsView>::FromObject(new ClsSettingsView());
        settings->SetUp();
        ASSERT_TRUE(stack->PushImmediate(settings));
        Settle();
    }
    void Settle()
    {
        for (int i = 0; i < 10; ++i)
        {
            harness->Advance(200);
            harness->RunUntilIdle();
        }
        harness->Build();
    }

    // Null when no row of the page carries the tag.
    ClsTableRowView* Row(int32_t tag) const { return FindRow<ClsTableRowView>(*settings, tag); }
    void PressRow(int32_t tag)
    {
        ClsTableRowView* row = Row(tag);
        ASSERT_NE(row, nullptr) << tag;
        // As the operator scrolls to it.
        settings->ScrollRowIntoView(row);
        Settle();
        Press(*row);
        harness->RunUntilIdle();
    }
    // The account section as the operator reads it.
    std::vector<std::string> Account() const
    {
        std::vector<std::string> rows;
        // Button rows read as their caption and edit rows as "Label=value". Other row kinds in
        // section 0 are left out.
        for (uint64_t index = 0; index < settings->GetRowCount(0); ++index)
        {
            ClsPointer<ClsTableRowView> row;
            if (!settings->GetRow(0, int64_t(index), row)) continue;
            if (auto* button = dynamic_cast<ClsTableButtonRowView*>(row.Object()))
                rows.push_back(button->Caption().Text().CStr());
            else if (auto* value = dynamic_cast<ClsTableEditRowView*>(row.Object()))
                rows.push_back(std::string(value->Label().Text().CStr()) + "=" +
                               value->Edit().GetText().CStr());
        }
        return rows;
    }

    static ClsView* ActiveDialog()
    {
        // The dialog host is held weakly, so a host that is gone means no dialog.
        const ClsPointer<ClsView> host = ViewPointerState().dialogHost.Lock();
        return host.IsEmpty() ? nullptr : host->ActiveModal();
    }
    static ClsQuestionView* Question() { return dynamic_cast<ClsQuestionView*>(ActiveDialog()); }
    // Presses the question's button with the caption.
    void Answer(const char* caption)
    {
        ClsQuestionView* question = Question();
        ASSERT_NE(question, nullptr);
        // Looks for the button by caption; the test fails when the question has no such button.
        for (int32_t i = 0; i < question->ButtonCount(); ++i)
            if (std::string(question->Button(i).Caption().Text().CStr()) == caption)
            {
                Press(question->Button(i));
                harness->RunUntilIdle();
                return;
            }
        FAIL() << "no button " << caption;
    }
    // The message on show; empty when none is.
    std::string Shown() const
    {
        // Only a message view as the root's active modal counts, so a question on show reads as
        // empty.
        return dynamic_cast<ClsMessageView*>(harness->root->ActiveModal()) != nullptr ? ShownMessage() : "";
    }

    bool WaitIdle()
    {
        // Each turn runs the harness's idle work and dispatches one loop event, and the pumping
        // stops once the page is no longer busy.
        return PumpSocketsUntil(
            [&]
            {
                harness->RunUntilIdle();
                loop.DispatchOne();
                return !settings->IsBusy();
            });
    }

    void SignedIn()
    {
        // Stores the client and session rows first, so the page finds the same session in the
        // database as in memory, with token-1 as its value.
        StoreClient(ClsDataManager::buildVersion);
        StoreSession();
        ClsSession session;
        session.id = sessionId;
        session.value = S("token-1");
        session.idUser = userId;
        session.user = ClsPointer<ClsUser>::FromObject(new ClsUser);
        session.user->id = userId;
        session.user->email = S(email);
        SetCurrentSession(session);
    }
    void SignOut()
    {
        PressRow(ClsSettingsView::accountTag);
        Answer("Yes");
    }

    // The server answers the sign-out with status: the session goes only
    // when signedOut; the message shown after it.
    void ExpectSignOut(const char* status, bool signedOut, const std::string& message)
    {
        const std::string request = "DELETE /sessions/" + std::to_string(sessionId);
        // The server answers this request with the given status, so the outcome depends only on
        // that status.
        StartServer({"--fault", request, status, ""});
        SignedIn();
        OpenSettings();
        SignOut();
        EXPECT_TRUE(settings->IsBusy());
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Shown(), message);
        EXPECT_EQ(Logged(request), 1u);
        // The sign-out request carries the session token as its cookie.
        EXPECT_EQ(Log().back().cookie, "token-1");
        EXPECT_EQ(GetCurrentSession().id, signedOut ? 0 : sessionId);
        EXPECT_EQ(Count(("SELECT COUNT(*) FROM Sessions WHERE id = " + std::to_string(sessionId)).c_str()),
                  signedOut ? 0 : 1);
        // "(absent)" means the session setting was removed.
        EXPECT_EQ(Setting("session"), signedOut ? "(absent)" : std::to_string(sessionId));
        harness->RunUntilIdle();
        // A refused sign-out leaves the same three account rows; a signed-out user sees only
        // Login.
        const std::vector<std::string> account = {"Name=", "Email=" + std::string(email), "Logout"};
        EXPECT_EQ(Account(), signedOut ? std::vector<std::string>(1, "Login") : account);
    }

    // The diagnostics row, answered "Yes", until the upload has ended.
    void SendDiagnostics()
    {
        ASSERT_NO_FATAL_FAILURE(AskForDiagnostics());
        ASSERT_TRUE(WaitIdle());
    }
    // A log to send, the diagnostics row, and "Yes".
    void AskForDiagnostics()
    {
        // The archives folder is where the test server keeps uploads; the content folder ends in a
        // slash because the log and the database copy are looked up inside it.
        std::filesystem::create_directories(folder / "archives");
        ASSERT_TRUE(WriteTextFile((folder / "Lumivox.log").string(), "A line of the log\n"));
        SetContentFolder(folder.string() + "/");
        PressRow(ClsSettingsView::diagnosticsTag);
        Answer("Yes");
    }
    // Runs Debian's unzip; its output, or "failed".
    std::string Unzip(const std::string& arguments) const
    {
        const std::string output = (folder / "unzip.out").string();
        // stdout goes to a file and stderr is discarded. Any nonzero exit status gives "failed"
        // whatever was written.
        const int status = std::system(("unzip " + arguments + " > '" + output + "' 2>/dev/null").c_str());
        std::ifstream in(output, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return status == 0 ? all.str() : "failed";
    }
    static std::string IntegrityOf(const std::string& path)
    {
        sqlite3* database = nullptr;
        std::string result = "cannot open";
        // "cannot open" stays the result when the file will not open read-only. Otherwise it is
        // the first row of the integrity check, "ok" for a sound database.
        if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                    SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            // sqlite3_finalize and sqlite3_close_v2 are harmless on null handles, so they run on
            // every path.
            sqlite3_finalize(statement);
        }
        sqlite3_close_v2(database);
        return result;
    }
    static std::string UploadLine(const char* archive)
    {
        // The request line the server logs for one archive, with the file name and the URL-encoded
        // subject and content type.
        return std::string("POST /emailFile?filename=") + archive +
               "&subject=Application%20Diagnostics%203.5.6%20(366)&contentType=application%2Fzip";
    }
    // What is left in the folder of the copies.
    std::vector<std::string> LeftBehind() const
    {
        std::vector<std::string> names;
        // An empty list also when the copies' folder was never made.
        if (std::filesystem::exists(folder / "diagnostics"))
            for (const auto& entry : std::filesystem::directory_iterator(folder / "diagnostics"))
                names.push_back(entry.path().filename().string());
        return names;
    }

    static constexpr int32_t pageWidth = hostWidth;
    static constexpr int32_t narrowWidth = 300;
    ClsPointer<ClsStackView> stack;
    ClsPointer<ClsSettingsView> settings;
};

TEST_F(SettingsViewTest, TheAccountSectionFollowsTheSession)
{
    OpenSettings();
    EXPECT_EQ(Account(), std::vector<std::string>{"Login"});
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/settings-signed-out"));

    SignedIn();
    GetCurrentSession().user->name = S("Singer");
    // The rows are rebuilt by hand after each session change.
    settings->BuildRows();
    Settle();
    EXPECT_EQ(Account(), (std::vector<std::string>{"Name=Singer", "Email=singer@example.org", "Logout"}));
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/settings-signed-in"));

    // A session whose user record is missing.
    GetCurrentSession().user = {};
    settings->BuildRows();
    // Without a user record neither the name nor the email row is shown.
    EXPECT_EQ(Account(), std::vector<std::string>{"Logout"});
    // Pressing a value row does nothing.
    PressRow(ClsSettingsView::versionTag);
    EXPECT_EQ(harness->root->ActiveModal(), nullptr);
}

TEST_F(SettingsViewTest, LoginFromTheTabShowsTheUserAndLogout)
{
    StartAccountServer();
    OpenSettings();
    // Cancel closes the panel and changes nothing.
    PressRow(ClsSettingsView::accountTag);
    login = ClsUserLoginView::Instance();
    ASSERT_EQ(harness->root->ActiveModal(), login.Object());
    // Cancel closes the login panel and leaves the account rows as they were.
    Press(login->CancelButton());
    harness->RunUntilIdle();
    EXPECT_EQ(harness->root->ActiveModal(), nullptr);
    EXPECT_EQ(Account(), std::vector<std::string>{"Login"});

    PressRow(ClsSettingsView::accountTag);
    ASSERT_EQ(harness->root->ActiveModal(), login.Object());
    TypeCredentials();
    // A successful login closes the panel, and the rows now show the user and Logout.
    Press(login->LoginButton());
    ASSERT_TRUE(WaitAttemptEnd());
    EXPECT_EQ(harness->root->ActiveModal(), nullptr);
    EXPECT_EQ(Account(), (std::vector<std::string>{"Name=Singer", "Email=singer@example.org", "Logout"}));
}

TEST_F(SettingsViewTest, NoInAQuestionChangesNothing)
{
    SignedIn();
    OpenSettings();
    // Both the sign-out and the refresh rows ask first, and No must send no request and start no
    // spinner.
    for (int32_t tag : {ClsSettingsView::accountTag, ClsSettingsView::refreshTag})
    {
        PressRow(tag);
        ASSERT_NE(Question(), nullptr) << tag;
        Answer("No");
        EXPECT_EQ(harness->root->ActiveModal(), nullptr) << tag;
        EXPECT_FALSE(settings->IsBusy()) << tag;
    }
    EXPECT_EQ(GetCurrentSession().id, sessionId);
    EXPECT_TRUE(Log().empty());
}

TEST_F(SettingsViewTest, ASignOutAnsweredWithSuccessEndsTheSession)
{
    // 204 ends the session with no message shown.
    ExpectSignOut("204", true, "");
}

TEST_F(SettingsViewTest, ASignOutRefusedByTheServerChangesNothing)
{
    // 401 keeps the session and shows the failure.
    ExpectSignOut("401", false, "Error: Failed to sign out of Lumivox server.");
}

TEST_F(SettingsViewTest, ASignOutThatCannotConnectEndsItsSpinnerWithAMessage)
{
    SignedIn();
    OpenSettings();
    // Nobody listens at the server's port.
    SignOut();
    ASSERT_TRUE(WaitIdle());
    // Only the start of the message is fixed, because the connection error's own text follows it.
    EXPECT_EQ(Shown().rfind("Error: Failed to sign out of Lumivox server: Error ", 0), 0u) << Shown();
    ClsMessageView::ReleaseShared();

    // A proxy setting that cannot be used: the connect fails at once.
    std::string warning;
    // An ftp proxy scheme cannot be used, so the connect fails before any socket waits.
    setenv("https_proxy", "ftp://proxy.example:21", 1);
    const ProxyAddress proxy = ProxyFromEnvironment(warning);
    unsetenv("https_proxy");
    SetSystemProxy(proxy);
    // The proxy is restored right after the press, because the failure is already reported by
    // then.
    SignOut();
    SetSystemProxy(ProxyAddress());
    EXPECT_FALSE(settings->IsBusy());
    EXPECT_EQ(Shown(), "Error: Failed to sign out of Lumivox server: the server could not be reached.");
    EXPECT_EQ(GetCurrentSession().id, sessionId);
    EXPECT_EQ(Setting("session"), std::to_string(sessionId));
}

// A connection that cannot even be opened (no descriptor to spare) is told
// as such: nothing goes on with a socket that is not there.
TEST_F(SettingsViewTest, ASignOutWhoseConnectionCannotBeOpenedSaysSo)
{
    SignedIn();
    OpenSettings();
    // The sanitizers check a type the first time it is met, with descriptors
    // of their own: a sign-out refused by an unusable proxy meets them first.
    ProxyAddress unusable;
    unusable.unusable = "https_proxy";
    SetSystemProxy(unusable);
    SignOut();
    SetSystemProxy(ProxyAddress());
    ASSERT_EQ(Shown(), "Error: Failed to sign out of Lumivox server: the server could not be reached.");
    ClsMessageView::ReleaseShared();
    PressRow(ClsSettingsView::accountTag);
    // Answering with no descriptor to spare makes opening the connection fail, and that failure
    // ends the spinner at once.
    WithoutSpareDescriptors([&] { Answer("Yes"); });
    EXPECT_FALSE(settings->IsBusy());
    EXPECT_EQ(Shown(), "Error: Failed to sign out of Lumivox server: the connection could not be opened.");
    EXPECT_EQ(GetCurrentSession().id, sessionId);
    EXPECT_EQ(Setting("session"), std::to_string(sessionId));
}

TEST_F(SettingsViewTest, RefreshAllShowsItsSpinnerOnlyWhileARequestRuns)
{
    const struct
    {
        bool online;
        bool busy;
        const char* message;
    } cases[] = {
        {false, false, "Refresh All: The library cannot be refreshed without an internet connection."},
        {true, true, "Refresh All: The library cannot be refreshed while a song is playing."}};
    OpenSettings();
    for (const auto& c : cases)
    {
        // The flags are those of the login fixture, set before each press.
        online = c.online;
        playerBusy = c.busy;
        PressRow(ClsSettingsView::refreshTag);
        Answer("Yes");
        EXPECT_FALSE(settings->IsBusy()) << c.message;
        EXPECT_EQ(Shown(), c.message);
        ClsMessageView::ReleaseShared();
    }
    // Online and idle: the spinner stays until the batch has been answered.
    StartServer();
    online = true;
    playerBusy = false;
    PressRow(ClsSettingsView::refreshTag);
    Answer("Yes");
    // Only a running request keeps the spinner, until the one playlists request has been answered.
    EXPECT_TRUE(settings->IsBusy());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Logged("GET /playlists/"), 1u);
}

TEST_F(SettingsViewTest, RefreshAllWithTheServerDownSaysSoOnce)
{
    SignedIn();
    OpenSettings();
    online = true;
    // Nobody listens at the server's port.
    PressRow(ClsSettingsView::refreshTag);
    Answer("Yes");
    // The first failure ends the spinner. The loop below then lets any retries run.
    ASSERT_TRUE(WaitIdle());
    // Every retry the failure could have set off has had its time.
    for (int i = 0; i < 20; ++i)
    {
        // Twenty steps of 1 s each, each running until the manager's queue is empty.
        harness->Advance(1000);
        harness->RunUntilIdle();
        ASSERT_TRUE(PumpSocketsUntil(
            [&]
            {
                loop.DispatchOne();
                return manager->Queue().count == 0;
            }));
    }
    // One failure message in all, however many retries ran.
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Connection to Lumivox server failed"});
    EXPECT_FALSE(settings->IsBusy());
}

TEST_F(SettingsViewTest, DiagnosticsSendTheLogAndADatabaseCopyAsArchives)
{
    // The server keeps each upload in the archives folder, numbered in arrival order.
    StartServer({"--archives", (folder / "archives").string()});
    SignedIn();
    OpenSettings();
    SendDiagnostics();
    EXPECT_EQ(Shown(), "Success: Successfully sent application diagnostics to Lumivox");
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{UploadLine("Lumivox.log.zip"), UploadLine("client.db.zip")}));
    EXPECT_EQ(Log().front().cookie, "token-1");
    const std::string logArchive = (folder / "archives" / "1-Lumivox.log.zip").string();
    const std::string databaseArchive = (folder / "archives" / "2-client.db.zip").string();
    // Each archive holds exactly one entry, named as the file it packs.
    EXPECT_EQ(Unzip("-Z1 '" + logArchive + "'"), "Lumivox.log\n");
    EXPECT_EQ(Unzip("-p '" + logArchive + "' Lumivox.log"), "A line of the log\n");
    EXPECT_EQ(Unzip("-Z1 '" + databaseArchive + "'"), "client.db\n");
    EXPECT_NE(Unzip("-o -d '" + (folder / "unpacked").string() + "' '" + databaseArchive + "'"), "failed");
    // The unpacked copy must pass SQLite's integrity check.
    EXPECT_EQ(IntegrityOf((folder / "unpacked" / "client.db").string()), "ok");
    // The copies made for the upload are removed afterwards.
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{});
}

TEST_F(SettingsViewTest, AFailedUploadShowsItsReasonLiterallyOrTheStatus)
{
    const struct
    {
        const char* reason;
        const char* shown;
    } cases[] = {
        {"Not Found", "Error: Not Found"}, {"", "Error: HTTP 404"}, {"100% %s gone", "Error: 100% %s gone"}};
    OpenSettings();
    for (const auto& c : cases)
    {
        const std::string upload = UploadLine("Lumivox.log.zip");
        StartServer({"--fault", upload, "404", "", "--reason", upload, c.reason});
        SendDiagnostics();
        EXPECT_EQ(Shown(), c.shown);
        // The database is not sent after the log failed.
        EXPECT_EQ(LogLines(), std::vector<std::string>{upload}) << c.reason;
        EXPECT_EQ(LeftBehind(), std::vector<std::string>{}) << c.reason;
        ClsMessageView::ReleaseShared();
        // The server is stopped and its request log deleted, so each case starts with an empty
        // log.
        server.Stop();
        std::filesystem::remove(folder / "requests.log");
    }
}

TEST_F(SettingsViewTest, DiagnosticsAreRefusedWhileThePlayerIsBusy)
{
    StartServer();
    playerBusy = true;
    OpenSettings();
    AskForDiagnostics();
    EXPECT_FALSE(settings->IsBusy());
    EXPECT_EQ(Shown(),
              "Diagnostics: Diagnostics cannot be sent while a song is playing or ready to play. Stop "
              "playback and try again.");
    // The refusal comes before any request is made.
    EXPECT_TRUE(Log().empty());
}

TEST_F(SettingsViewTest, TheCreditsWrapAtThePageWidthAndReturnLeavesTheTable)
{
    OpenSettings();
    PressRow(ClsSettingsView::acknowledgementsTag);
    Settle();
    auto* credits = dynamic_cast<ClsAcknowledgementsView*>(stack->TopPage());
    ASSERT_NE(credits, nullptr);
    EXPECT_STREQ(credits->Title().Text().CStr(), "Acknowledgements");
    ClsPointer<ClsTableRowView> row;
    ASSERT_TRUE(credits->GetRow(0, 0, row));
    // The credits row cannot be selected, so pressing it below opens nothing.
    EXPECT_FALSE(row->selectable);
    const int32_t wideHeight = row->FinalHeight();
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/acknowledgements-wide"));

    // On the narrower page the credits wrap into more lines, so the row is taller.
    stack->SetSize(narrowWidth, hostHeight, 0, 0, 0);
    Settle();
    ASSERT_TRUE(credits->GetRow(0, 0, row));
    EXPECT_GT(row->FinalHeight(), wideHeight);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/acknowledgements-narrow"));
    Press(*row);
    EXPECT_EQ(harness->root->ActiveModal(), nullptr);

    stack->SetSize(pageWidth, hostHeight, 0, 0, 0);
    Settle();
    ASSERT_TRUE(credits->GetRow(0, 0, row));
    // Back at the full width the row returns to its first height.
    EXPECT_EQ(row->FinalHeight(), wideHeight);
    const std::vector<std::string> before = Account();
    Press(stack->HeaderButton());
    Settle();
    // The header button returns to the settings page with its account rows unchanged.
    EXPECT_EQ(stack->TopPage(), settings.Object());
    EXPECT_EQ(Account(), before);
}

TEST_F(SettingsViewTest, TheShortcutsRowShowsTheKeyboardShortcuts)
{
    // The operator's main view, under the settings page, is the dialog host
    // as in the program.
    ViewPointerState().dialogHost = {};
    auto main = std::make_unique<ClsInternalView>();
    ASSERT_TRUE(harness->root->AddChild(ClsPointer<ClsView>::FromUnowned(main.get())));
    main->SetSize(hostWidth, hostHeight, 0, 0, 0);
    main->SetUp();
    OpenSettings();
    PressRow(ClsSettingsView::shortcutsTag);
    ClsQuestionView* question = Question();
    ASSERT_NE(question, nullptr);
    EXPECT_STREQ(question->Title().Text().CStr(), "Shortcuts");
    Answer("OK");
    // OK closes the shortcuts question and leaves no dialog on the host.
    EXPECT_EQ(ActiveDialog(), nullptr);
    // The stack and the main view come off the root here because the main view is freed at the end
    // of the test.
    harness->root->RemoveChild(stack);
    stack = {};
    harness->root->RemoveChild(ClsPointer<ClsView>::FromUnowned(main.get()));
    harness->RunUntilIdle();
}
std::vector<std::string> FileLines(const std::string& path)
{
    // A missing file gives no lines.
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The web rows open their pages in the browser: xdg-open, here a script on
// the PATH that notes the address it was given.
TEST_F(SettingsViewTest, TheWebRowsOpenTheirPagesInTheBrowser)
{
    const std::filesystem::path bin = folder / "bin";
    std::filesystem::create_directories(bin);
    const std::string opened = (folder / "opened.log").string();
    // The fake xdg-open appends its first argument to the log, one line per call.
    ASSERT_TRUE(WriteTextFile((bin / "xdg-open").string(), "#!/bin/sh\necho \"$1\" >> '" + opened + "'\n"));
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // PATH holds only the fake's folder, so no other xdg-open can be found.
    ClsScopedEnvironment path("PATH", bin.string());
    struct Case
    {
        int32_t tag;
        const char* address;
    };
    const Case cases[] = {
        {ClsSettingsView::playReportTag, "https://localhost/plays"},
        {ClsSettingsView::supportTag, "https://localhost/support"},
        {ClsSettingsView::reportProblemTag, "https://localhost/reportProblem"},
        {ClsSettingsView::feedbackTag, "https://localhost/feedback"},
    };
    OpenSettings();
    std::vector<std::string> expected;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.address);
        PressRow(test.tag);
        expected.push_back(test.address);
        // xdg-open runs on its own; its note is awaited.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 5 ms for up to 10 s, until the script has written one line per row pressed
        // so far.
        while (FileLines(opened).size() < expected.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(FileLines(opened), expected);
        // A browser that starts shows no message and leaves the settings page on top.
        EXPECT_EQ(Shown(), "");
        EXPECT_EQ(stack->TopPage(), settings.Object());
    }
}

// Without a browser to start, the operator is told where the page is.
TEST_F(SettingsViewTest, AWebRowWithoutABrowserSaysSo)
{
    // A folder that does not exist as the only PATH entry, so no browser program can be found.
    ClsScopedEnvironment path("PATH", (folder / "no-programs").string());
    OpenSettings();
    PressRow(ClsSettingsView::supportTag);
    EXPECT_EQ(Shown(), "Error: The browser could not be started. The page is https://localhost/support");
}
} // namespace
