/*
 * Tests the welcome panel that shows while nobody is signed in: where its logo and buttons sit,
 * and how a data-changed notice after a sign-in or sign-out moves them. The tests also cover its
 * place in the playing page and the sign-up button, which opens the register page through xdg-open
 * or, with no browser, shows an error before the login form. Buttons count as shown only while
 * attached to the panel.
 */
#include "LoginFixture.h"

#include "platform/ScopedEnvironment.h"
#include "platform/TempFolder.h"
#include "screens/operator/InternalView.h"
#include "support/DrawingHarness.h"
#include "toolkit/MessageView.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
using namespace login_test;

using WelcomePanelTest = LoginTest;

// Checks attachment, not visibility, because the panel detaches its buttons when someone signs in.
bool IsChildOf(const ClsView& view, const ClsView& parent)
{
    return view.Parent().Object() == &parent;
}

// Inserts the session row and makes it current. The panel only shows the change after a
// data-changed notice or after the login form closes.
void SignInAs(int64_t id)
{
    ClsSession session;
    session.id = id;
    session.value = S("token-welcome");
    session.idUser = userId;
    session.user = ClsPointer<ClsUser>::FromObject(new ClsUser);
    session.user->id = userId;
    session.user->email = S(email);
    ASSERT_TRUE(session.Insert());
    SetCurrentSession(session);
}

TEST_F(WelcomePanelTest, TheButtonsShowWhileNobodyIsSignedInAndTheLogoCentres)
{
    // At 800 by 600, the logo 150 wide is centred at (800 - 150) / 2 = 325.
    panel->SetSize(800, 600, 0, 0, 0);
    EXPECT_EQ(panel->Logo().y.Target(), 125);
    EXPECT_EQ(panel->Logo().x.Target(), 325);
    EXPECT_EQ(panel->Logo().width.Target(), 150);
    EXPECT_EQ(panel->SignUpButton().y.Target(), 375);
    EXPECT_EQ(panel->LogInButton().y.Target(), 435);
    EXPECT_EQ(panel->SignUpButton().x.Target(), 300);
    EXPECT_TRUE(IsChildOf(panel->SignUpButton(), *panel));
    EXPECT_TRUE(IsChildOf(panel->LogInButton(), *panel));
    EXPECT_STREQ(panel->Caption().Text().CStr(), "Welcome to");

    // A data-changed notice after a sign-in takes the buttons away.
    SignInAs(firstSessionId);
    manager->NotifyDataChanged();
    // Without the buttons the logo sits 100 lower, at 225 instead of 125.
    EXPECT_EQ(panel->Logo().y.Target(), 225);
    EXPECT_FALSE(IsChildOf(panel->SignUpButton(), *panel));
    EXPECT_FALSE(IsChildOf(panel->LogInButton(), *panel));

    SetCurrentSession(ClsSession());
    manager->NotifyDataChanged();
    EXPECT_TRUE(IsChildOf(panel->LogInButton(), *panel));
    EXPECT_EQ(panel->Logo().y.Target(), 125);
}

TEST_F(WelcomePanelTest, ThePlayingPageShowsTheWelcomePanel)
{
    harness.reset();
    panel.reset();
    ViewHarness window(1000, 600);
    ClsInternalView main;
    ASSERT_TRUE(window.root->AddChild(ClsPointer<ClsView>::FromUnowned(&main)));
    main.SetSize(1000, 600, 0, 0, 0);
    main.SetUp();
    ClsEmptyView& welcome = main.playingView.welcomeView;
    EXPECT_TRUE(main.pager.IsRightPageShown());
    EXPECT_TRUE(IsChildOf(welcome, main.playingView));
    EXPECT_EQ(welcome.width.Target(), main.playingView.width.Target());
    // The welcome view fills the playing view's width, and its height is the window's minus both
    // bands.
    EXPECT_EQ(welcome.height.Target(), 600 - ClsPlayingView::bandHeight - ClsPlayingView::topBand);
    EXPECT_TRUE(IsChildOf(welcome.LogInButton(), welcome));
}

// Puts a stand-in xdg-open first on PATH that records what it was asked to
// open.
class StandInBrowser
{
public:
    // Prepends a temporary folder holding a script named xdg-open to PATH; the destructor restores
    // the old PATH.
    StandInBrowser() : oldPath(std::getenv("PATH"))
    {
        // The script writes its first argument to a temporary file and then renames it, so the
        // record appears only once it is whole.
        const std::string script = folder.File("xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.args.tmp\"\n"
                                                            "mv \"$0.args.tmp\" \"$0.args\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("PATH", (folder.Path() + ":" + oldPath).c_str(), 1);
    }
    ~StandInBrowser() { setenv("PATH", oldPath.c_str(), 1); }

    // Waits for the stand-in to have run; empty when it did not.
    std::string Opened()
    {
        const std::string record = folder.Path() + "xdg-open.args";
        // Polls for up to 10 seconds; when no record appears, the stream fails to open and the
        // result is empty.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        std::ifstream file(record);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    ClsTempFolder folder;
    std::string oldPath;
};

TEST_F(WelcomePanelTest, SignUpOpensTheRegisterPageAndShowsTheLoginForm)
{
    StandInBrowser browser;
    Press(panel->SignUpButton());
    EXPECT_EQ(browser.Opened(), "https://localhost/register");
    ClsUserLoginView& form = *ClsUserLoginView::Instance();
    EXPECT_EQ(harness->root->ActiveModal(), &form);
    EXPECT_EQ(ClsFocusView::Focused(), &form.EmailField());
}

// Without a browser to start, the operator is told where the page is, above
// the login form, which stays for the sign-in after the registration.
TEST_F(WelcomePanelTest, SignUpWithoutABrowserSaysSoAboveTheLoginForm)
{
    // With PATH pointing at a folder holding no programs, xdg-open cannot be found.
    ClsScopedEnvironment path("PATH", (folder / "no-programs").string());
    Press(panel->SignUpButton());
    auto* message = dynamic_cast<ClsMessageView*>(harness->root->ActiveModal());
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->Title().Text().CStr(), "Error");
    EXPECT_STREQ(message->Message().Text().CStr(),
                 "The browser could not be started. The page is https://localhost/register");
    Press(message->OkButton());
    harness->RunUntilIdle();
    ClsUserLoginView& form = *ClsUserLoginView::Instance();
    EXPECT_EQ(harness->root->ActiveModal(), &form);
    // The operator types on where the form put the focus.
    harness->Type("singer@example.org");
    EXPECT_STREQ(form.EmailField().GetText().CStr(), "singer@example.org");
}

TEST_F(WelcomePanelTest, CancellingTheLoginDismissesItAndRefreshesThePanel)
{
    ClsUserLoginView& form = OpenLogin();
    ASSERT_EQ(harness->root->ActiveModal(), &form);
    // Signed in meanwhile, elsewhere in the program: the panel learns it
    // when the login panel closes.
    SignInAs(firstSessionId);
    // Cancelling closes the form and refreshes the panel. The panel thereby learns of the session
    // inserted above without a data-changed notice.
    Press(form.CancelButton());
    EXPECT_EQ(harness->root->ActiveModal(), nullptr);
    EXPECT_FALSE(IsChildOf(panel->LogInButton(), *panel));
}

TEST_F(WelcomePanelTest, TheWelcomePanelBeforeAndAfterSignIn)
{
    // The harness and panel get the same 600 by 500 size, so both golden images render at that
    // size.
    harness->Layout(600, 500);
    panel->SetSize(600, 500, 0, 0, 0);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/welcome-signed-out"));
    SignInAs(firstSessionId);
    manager->NotifyDataChanged();
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/welcome-signed-in"));
}

} // namespace
