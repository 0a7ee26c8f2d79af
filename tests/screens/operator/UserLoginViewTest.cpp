#include "LoginFixture.h"

#include "data/Change.h"
#include "platform/Proxy.h"
#include "platform/SpareDescriptors.h"
#include "support/DrawingHarness.h"
#include "toolkit/MessageView.h"

#include <cinttypes>
#include <functional>
#include <typeinfo>

namespace
{
using namespace login_test;

class UserLoginViewTest : public LoginTest
{
protected:
    // Signs in through the form as an operator would, and waits until the
    // batches after the login are answered.
    void SignInAndSynchronise()
    {
        ClsUserLoginView& form = OpenLogin();
        TypeCredentials();
        Press(form.LoginButton());
        ASSERT_TRUE(WaitAttemptEnd());
        ASSERT_EQ(GetCurrentSession().id, firstSessionId);
        ASSERT_TRUE(WaitSyncEnd());
    }
    // The installation's registration goes as the server's options say; Login
    // then registers it again before it signs in.
    void RegisterAgainAtLogin(const std::vector<std::string>& registration);
};

const std::string loginLine = "POST /sessions/";

std::string FocusedName(ClsUserLoginView& form)
{
    const ClsFocusView* focused = ClsFocusView::Focused();
    if (focused == &form.EmailField()) return "email";
    if (focused == &form.PasswordField()) return "password";
    if (focused == &form.LoginButton()) return "login";
    if (focused == &form.CancelButton()) return "cancel";
    if (focused == &form.LinkButton()) return "link";
    return focused == nullptr ? "(none)" : typeid(*focused).name();
}

TEST_F(UserLoginViewTest, TheFormFocusesTheEmailAndTabWalksTheControlsInOrder)
{
    const struct
    {
        const char* allowRegister;
        int32_t height;
        std::vector<std::string> order;
    } cases[] = {{"0", 322, {"email", "password", "login", "cancel"}},
                 {"1", 402, {"email", "password", "login", "cancel", "link"}}};
    for (const auto& c : cases)
    {
        SetSetting("allowRegister", c.allowRegister);
        ClsUserLoginView& form = OpenLogin();
        EXPECT_EQ(form.height.Target(), c.height) << c.allowRegister;
        EXPECT_EQ(form.width.Target(), 350);
        std::vector<std::string> order = {FocusedName(form)};
        for (size_t step = 1; step < c.order.size(); ++step)
        {
            harness->Key(ClsKeyboardManager::keyTab);
            order.push_back(FocusedName(form));
        }
        EXPECT_EQ(order, c.order) << c.allowRegister;
        Press(form.CancelButton());
    }
}

TEST_F(UserLoginViewTest, MissingOrUnsafeInputIsReportedAndNothingIsSent)
{
    StartAccountServer();
    const struct
    {
        const char* email;
        const char* password;
        const char* message;
        const char* focus;
    } cases[] = {
        {"", password, "Error: Please enter email address.", "email"},
        // Only the first fault is reported.
        {"", "", "Error: Please enter email address.", nullptr},
        {email, "", "Error: Password cannot be blank.", "password"},
        {"singer@example.org\r\nX-Admin: 1", password,
         "Error: The email address cannot contain line breaks or control characters.", "email"},
    };
    for (const auto& c : cases)
    {
        ClsUserLoginView& form = OpenLogin();
        harness->Command(ClsKeyboardManager::commandPaste, c.email);
        if (c.password[0] != '\0')
        {
            harness->Key(ClsKeyboardManager::keyTab);
            harness->Type(c.password);
        }
        // The focus moves to the field at fault (a press keeps no focus
        // that it did not move).
        Press(form.LoginButton());
        EXPECT_EQ(ShownMessage(), c.message);
        if (c.focus != nullptr) EXPECT_EQ(FocusedName(form), c.focus) << c.message;
        EXPECT_FALSE(form.IsAttempting());
        EXPECT_TRUE(form.LoginButton().IsEnabled());
        // The message's OK, then the form's Cancel.
        Press(ClsMessageView::Instance()->OkButton());
        Press(form.CancelButton());
    }
    EXPECT_EQ(Logged(loginLine), 0u);
}

TEST_F(UserLoginViewTest, ALoginStoresTheSessionWholeAndSendsTheCredentialsAsTyped)
{
    const struct
    {
        const char* answer;
        bool loggedIn;
    } cases[] = {{"object", true}, {"array", true}, {"empty", false}};
    // This installation, registered, with the id the server gave it.
    ClsClient installation;
    installation.id = 0x7FFFFFF5;
    installation.name = S("Linux PC");
    ASSERT_TRUE(installation.Insert());
    ClsDatabase::Instance().SetClientId(0x7FFFFFF5);
    for (const auto& c : cases)
    {
        StartAccountServer({"--login-answer", c.answer});
        ClsUserLoginView& form = OpenLogin();
        TypeCredentials();
        Press(form.LoginButton());
        ASSERT_TRUE(WaitAttemptEnd()) << c.answer;
        const std::vector<LoginHeaders> sent = LoggedCredentials(loginLine);
        ASSERT_EQ(sent.size(), 1u) << c.answer;
        EXPECT_EQ(sent[0].email, email);
        EXPECT_EQ(sent[0].password, encodedPassword);
        EXPECT_EQ(sent[0].client, "2147483637");
        if (c.loggedIn)
        {
            EXPECT_EQ(GetCurrentSession().id, firstSessionId) << c.answer << ShownMessage();
            EXPECT_EQ(GetCurrentSession().idUser, userId);
            EXPECT_EQ(Setting("session"), std::to_string(firstSessionId));
            EXPECT_EQ(harness->root->ActiveModal(), nullptr) << "the opener dismissed the form";
            EXPECT_FALSE(panel->LogInButton().Parent().Object() == panel.get());
            ASSERT_TRUE(WaitSyncEnd());
            // What start-up reads back is the same session.
            ClsSession reread;
            reread.id = std::strtoll(Setting("session").c_str(), nullptr, 10);
            EXPECT_TRUE(reread.Reload());
            EXPECT_EQ(reread.value.CStr(), std::string("token-") + std::to_string(firstSessionId));
        }
        else
        {
            EXPECT_EQ(GetCurrentSession().id, 0) << c.answer;
            EXPECT_EQ(ShownMessage(), "Lumivox Store.: Login failed; '[]'.\n\nClick here for more information...");
            Press(ClsMessageView::Instance()->OkButton());
            Press(form.CancelButton());
        }
        manager->SignOutLocally();
        manager->NotifyDataChanged();
        server.Stop();
        std::filesystem::remove(folder / "requests.log");
    }
}

// Without a client id (its registration refused, or its answer lost), this
// installation does not sign in as none: Login says what to do and
// registers it again; once registered, Login signs in with the id it got.
TEST_F(UserLoginViewTest, WithoutAClientIdLoginRegistersAgainAndSignsInOnceRegistered)
{
    const std::vector<std::string> registrations[] = {
        {"--first-client-id", std::to_string((int64_t{1} << 32) + 6)}, {"--lose-answer-once", "POST"}};
    for (const std::vector<std::string>& registration : registrations)
    {
        SCOPED_TRACE(registration[0]);
        ASSERT_NO_FATAL_FAILURE(RegisterAgainAtLogin(registration));
        manager->SignOutLocally();
        manager->NotifyDataChanged();
        ASSERT_TRUE(ClsDatabase::Instance().Execute(S("DELETE FROM Clients")));
        server.Stop();
        std::filesystem::remove(folder / "requests.log");
    }
}

void UserLoginViewTest::RegisterAgainAtLogin(const std::vector<std::string>& registration)
{
    StartAccountServer(registration);
    manager->StartSync();
    ASSERT_TRUE(WaitSyncEnd());
    ClsUserLoginView& form = OpenLogin();
    TypeCredentials();
    Press(form.LoginButton());
    EXPECT_TRUE(form.Spinner().Parent().Object() == &form);
    ASSERT_TRUE(WaitLogged("POST /clients/", 2));
    ASSERT_TRUE(WaitSyncEnd());
    EXPECT_EQ(ShownMessage(),
              "Error: Failed to log in: this computer was not registered with the Lumivox server "
              "yet.\n\nIt is registered now; please log in again.");
    EXPECT_FALSE(form.Spinner().Parent().Object() == &form);
    EXPECT_EQ(Logged(loginLine), 0u);
    const int64_t id = Count("SELECT id FROM Clients");
    ASSERT_EQ(ClsDatabase::Instance().ClientId(), id);

    Press(ClsMessageView::Instance()->OkButton());
    Press(form.LoginButton());
    ASSERT_TRUE(WaitAttemptEnd());
    const std::vector<LoginHeaders> sent = LoggedCredentials(loginLine);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].client, std::to_string(id));
    EXPECT_EQ(GetCurrentSession().idUser, userId);
    ASSERT_TRUE(WaitSyncEnd());
}

// With the server out of reach, Login tells one thing: that the server
// could not be reached to register this computer, and what that means.
TEST_F(UserLoginViewTest, WithoutAClientIdAndTheServerDownLoginTellsOneTrueMessage)
{
    manager->StartSync();
    ASSERT_TRUE(WaitSyncEnd());
    ASSERT_FALSE(ClsDatabase::Instance().HasClientId());
    messages.clear();
    ClsUserLoginView& form = OpenLogin();
    TypeCredentials();
    Press(form.LoginButton());
    ASSERT_TRUE(WaitSyncEnd());
    harness->RunUntilIdle();
    EXPECT_EQ(messages,
              std::vector<std::string>{
                  "Error: Connection to Lumivox server failed\n\nUntil it is registered, this computer can "
                  "neither log in nor make playlists or arrangements; edits of those here are kept, and "
                  "sent once it is registered. It is registered the next time the Lumivox server is "
                  "reached, or when you log in."});
    // Nothing of the panel's own: a blank dialog, the form ready again.
    EXPECT_EQ(ShownMessage(), ": ");
    EXPECT_FALSE(form.Spinner().Parent().Object() == &form);
    EXPECT_FALSE(form.IsAttempting());
}

TEST_F(UserLoginViewTest, AfterALoginTheUsersOwnLibraryIsSynchronised)
{
    StartAccountServer();
    // The signed-out start-up's batch has already moved the mark past the
    // cutoff.
    ASSERT_TRUE(ClsChange::SetLastSynchronization(ClsDateTime::NowUtc()));
    ASSERT_NO_FATAL_FAILURE(SignInAndSynchronise());
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Arrangements WHERE idUser IS NOT NULL"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Playlists"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PlaylistItems"), 2);
    const std::string token = "token-" + std::to_string(firstSessionId);
    bool userArrangementsAsked = false;
    for (const LoggedRequest& request : Log())
        userArrangementsAsked = userArrangementsAsked ||
                                (request.Line() == "GET /arrangements/?user=true" && request.cookie == token);
    EXPECT_TRUE(userArrangementsAsked);
}

// No changes batch goes out while a song plays; the first one after the
// song brings the user's own library all the same.
TEST_F(UserLoginViewTest, ALoginWhileASongPlaysBringsTheLibraryAfterTheSong)
{
    StartAccountServer();
    ASSERT_TRUE(ClsChange::SetLastSynchronization(ClsDateTime::NowUtc()));
    playerBusy = true;
    ASSERT_NO_FATAL_FAILURE(SignInAndSynchronise());
    EXPECT_EQ(Logged("GET /arrangements/?user=true"), 0u);
    // The song ends: the player schedules the upload, as at every stop.
    playerBusy = false;
    manager->ScheduleChangesSync(false, false);
    AdvanceTickClock(ClsDataManager::uploadDelayMs);
    manager->OnMessage(0, 0);
    ASSERT_TRUE(WaitSyncEnd());
    EXPECT_EQ(Logged("GET /arrangements/?user=true"), 1u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Playlists"), 1);
}

TEST_F(UserLoginViewTest, ARefusalShowsTheServersTextLiterallyWithTheAccountLink)
{
    StartAccountServer();
    ClsUserLoginView& form = OpenLogin();
    TypeCredentials(email, "%s%n wrong");
    Press(form.LoginButton());
    ASSERT_TRUE(WaitAttemptEnd());
    EXPECT_EQ(ShownMessage(), "Lumivox Store.: Login failed; 'Wrong email or password.\n\nPlease check them and "
                              "try again.'.\n\nClick here for more information...");
    EXPECT_EQ(ClsMessageView::Instance()->Link().CStr(), std::string("https://localhost/account"));
    EXPECT_EQ(GetCurrentSession().id, 0);
    EXPECT_TRUE(form.LoginButton().IsEnabled());
    ASSERT_EQ(LoggedCredentials(loginLine).size(), 1u);
    EXPECT_EQ(LoggedCredentials(loginLine)[0].password, "%25s%25n%20wrong");
}

TEST_F(UserLoginViewTest, TheServersTextIsNeverTakenAsAFormat)
{
    StartAccountServer({"--fault", loginLine, "401", "100% sure: %s%n%x"});
    ClsUserLoginView& form = OpenLogin();
    TypeCredentials();
    Press(form.LoginButton());
    ASSERT_TRUE(WaitAttemptEnd());
    EXPECT_EQ(ShownMessage(), "Lumivox Store.: Login failed; '100% sure: %s%n%x'.\n\nClick here for more information...");
}

TEST_F(UserLoginViewTest, ASecondPressWhileTheAttemptRunsSendsNothing)
{
    StartAccountServer();
    ClsUserLoginView& form = OpenLogin();
    TypeCredentials();
    Press(form.LoginButton());
    EXPECT_FALSE(form.LoginButton().IsEnabled());
    Press(form.LoginButton());
    harness->Key(ClsKeyboardManager::keyReturn);
    ASSERT_TRUE(WaitAttemptEnd());
    EXPECT_EQ(Logged(loginLine), 1u);
    EXPECT_EQ(GetCurrentSession().id, firstSessionId);
}

TEST_F(UserLoginViewTest, CancelEndsAnAttemptTheServerNeverAnswers)
{
    StartAccountServer({"--hang-login"});
    ClsUserLoginView& form = OpenLogin();
    TypeCredentials();
    Press(form.LoginButton());
    ASSERT_TRUE(WaitLogged(loginLine));
    ASSERT_TRUE(form.IsAttempting());
    // The spinner leaves Cancel within reach.
    EXPECT_LE(form.Spinner().height.Target(), form.CancelButton().y.Target());
    Press(form.CancelButton());
    EXPECT_FALSE(form.IsAttempting());
    EXPECT_EQ(harness->root->ActiveModal(), nullptr);
    EXPECT_FALSE(form.Spinner().Parent().Object() == &form);

    // At once usable again; the cancelled attempt signs nobody in later.
    ClsUserLoginView& again = OpenLogin();
    TypeCredentials();
    Press(again.LoginButton());
    ASSERT_TRUE(WaitLogged(loginLine, 2));
    harness->Advance(100000);
    PumpSocketsUntil([&] { return !again.IsAttempting(); }, 3000);
    EXPECT_EQ(GetCurrentSession().id, 0);
}

TEST_F(UserLoginViewTest, AConnectionThatFailsLateSaysSo)
{
    StartAccountServer({"--close-on", "POST"});
    ClsUserLoginView& form = OpenLogin();
    TypeCredentials();
    Press(form.LoginButton());
    ASSERT_TRUE(WaitAttemptEnd());
    EXPECT_EQ(ShownMessage().rfind("Error: Failed to log in", 0), 0u) << ShownMessage();
    EXPECT_TRUE(form.LoginButton().IsEnabled());
    EXPECT_EQ(GetCurrentSession().id, 0);
}

// A connection that cannot even be started is told, whether no socket can
// be opened (a process out of descriptors) or the socket cannot connect (a
// proxy set that cannot be used, which no connection may pass by); nothing
// is sent, and Login can be pressed again.
TEST_F(UserLoginViewTest, AConnectionThatCannotBeStartedIsToldAndLoginStaysArmed)
{
    const struct
    {
        const char* shown;
        std::function<void(const std::function<void()>&)> failing;
    } cases[] = {
        {"Error: Cannot create connection to Zuza Dadid",
         [](const std::function<void()>& step)
         {
             ProxyAddress unusable;
             unusable.unusable = "https_proxy";
             SetSystemProxy(unusable);
             step();
             SetSystemProxy(ProxyAddress());
         }},
        // Second: the sanitizer checks a call of a type it has not met yet
        // through a pipe of its own, which a process out of descriptors
        // cannot open; the case before has met the calls of this step.
        {"Error: Cannot open connection to Zuza Dadid", WithoutSpareDescriptors},
    };
    StartAccountServer();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown);
        ClsUserLoginView& form = OpenLogin();
        TypeCredentials();
        c.failing([&] { Press(form.LoginButton()); });
        harness->RunUntilIdle();
        EXPECT_EQ(ShownMessage(), c.shown);
        auto* message = dynamic_cast<ClsMessageView*>(harness->root->ActiveModal());
        ASSERT_NE(message, nullptr);
        EXPECT_FALSE(form.IsAttempting());
        EXPECT_TRUE(form.LoginButton().IsEnabled());
        EXPECT_FALSE(form.Spinner().Parent().Object() == &form);
        Press(message->OkButton());
        harness->RunUntilIdle();
        EXPECT_EQ(harness->root->ActiveModal(), &form);
        Press(form.CancelButton());
        // The next case on a form of its own, whose connection holds no
        // descriptor of this one.
        ClsUserLoginView::ReleaseInstance();
    }
    EXPECT_EQ(Logged(loginLine), 0u);
    EXPECT_EQ(GetCurrentSession().id, 0);
}

TEST_F(UserLoginViewTest, TheLoginPanelWithAnError)
{
    harness->Layout(400, 420);
    panel->SetSize(400, 420, 0, 0, 0);
    ClsUserLoginView& form = OpenLogin();
    harness->Type("singer@example.org");
    harness->Advance(1000);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/login-form"));
    Press(form.LoginButton());
    ASSERT_EQ(ShownMessage(), "Error: Password cannot be blank.");
    harness->Advance(1000);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/login-error"));
}

} // namespace
