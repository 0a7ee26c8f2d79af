/*
 * Drives the sessions panel that opens when a login is refused because the account already holds
 * its limit of sessions. Each test starts an account server with a session list and a client list,
 * logs in through the login form, and pumps sockets until the panel's two list requests have
 * answered. Rows are read back as "name | sign-in text" strings and pressed through the harness.
 * The server's request log is then counted to check which sign-outs and logins were sent.
 * form.SessionsView() gives the same panel object again on a second refusal.
 */
#include "LoginFixture.h"

#include "support/DrawingHarness.h"
#include "toolkit/MessageView.h"
#include "toolkit/TableTextRowView.h"

namespace
{
using namespace login_test;

// Request line prefix counted to tell how many login attempts reached the server: one for the
// refusal, and a second after a successful sign-out.
const std::string loginLine = "POST /sessions/";
// Ids of the two sessions whose installations the client list names; SelectedSession and the
// DELETE request paths are compared against them.
constexpr int64_t laptopSession = (int64_t{6} << 32) + 1;
constexpr int64_t studioSession = (int64_t{6} << 32) + 2;

class SessionsTest : public LoginTest
{
protected:
    // Two sessions of known installations, one of an installation the server
    // no longer lists and one without an installation; the account may hold
    // four.
    void StartFullAccount(std::vector<std::string> options = {})
    {
        // Session 99 names installation 13, which the client list leaves out, and session 98 has
        // idClient 0; neither gets a row, so only the first two sessions show.
        const std::string sessions =
            R"([{"id":)" + std::to_string(laptopSession) +
            R"(,"value":"t1","idUser":)" + std::to_string(userId) +
            R"(,"idClient":11,"timeout":"2026-12-31 09:30:00"},)"
            R"({"id":)" + std::to_string(studioSession) + R"(,"value":"t2","idUser":)" + std::to_string(userId) +
            R"(,"idClient":12,"timeout":"2026-12-20 18:00:00"},)"
            R"({"id":99,"value":"t3","idUser":)" + std::to_string(userId) +
            R"(,"idClient":13,"timeout":"2026-12-20 18:00:00"},)"
            R"({"id":98,"value":"t4","idUser":)" + std::to_string(userId) +
            R"(,"idClient":0,"timeout":"2026-12-20 18:00:00"}])";
        const std::string clients = R"([{"id":11,"name":"Laptop"},{"id":12,"name":"Studio PC"}])";
        // With a limit of 4 and four sessions already listed, the login is refused and the
        // sessions panel opens.
        StartAccountServer(std::move(options), 4, sessions, clients);
    }

    // Logs in against the full account and waits for the sessions panel's
    // lists.
    ClsUserSessionsView& RefusedLogin()
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function returning a
        // reference; a failed step lets the test go on to fail at its own checks.
        ClsUserLoginView& form = OpenLogin();
        TypeCredentials();
        Press(form.LoginButton());
        EXPECT_TRUE(WaitAttemptEnd());
        ClsUserSessionsView& sessions = form.SessionsView();
        EXPECT_EQ(harness->root->ActiveModal(), &sessions);
        // Both list requests must have answered before rows are read; RunUntilIdle inside the loop
        // lets the panel handle each reply as it arrives.
        EXPECT_TRUE(PumpSocketsUntil(
            [&]
            {
                harness->RunUntilIdle();
                return sessions.PendingCount() == 0;
            }));
        return sessions;
    }

    // Reads section 0 top to bottom and joins each text row's main and detail text with " | "; a
    // row GetRow cannot give is skipped, so the result can be shorter than GetRowCount.
    std::vector<std::string> Rows(ClsUserSessionsView& sessions)
    {
        std::vector<std::string> rows;
        ClsTableView& table = sessions.Table();
        for (uint64_t i = 0; i < table.GetRowCount(0); ++i)
        {
            ClsPointer<ClsTableRowView> row;
            if (!table.GetRow(0, static_cast<int64_t>(i), row)) continue;
            auto* text = dynamic_cast<ClsTableTextRowView*>(row.Object());
            rows.push_back(std::string(text->MainText().Text().CStr()) + " | " + text->DetailText().Text().CStr());
        }
        return rows;
    }

    // Presses the row at index in section 0, which chooses that row's session.
    void PressRow(ClsUserSessionsView& sessions, int64_t index)
    {
        ClsPointer<ClsTableRowView> row;
        ASSERT_TRUE(sessions.Table().GetRow(0, index, row));
        Press(*row);
    }
};

// Builds the detail text the panel is expected to show: the session's timeout moved back 31 days,
// printed with the locale's date (%x) and time (%X) formats, so the comparison holds under any
// locale.
std::string SignedIn(const char* timeout)
{
    ClsDateTime at;
    at.ParseSqlText(timeout);
    const ClsDateTime signedIn = ClsDateTime::FromDays(at.ToDays() - 31);
    return "signed in on " + std::string(signedIn.Format("%x").CStr()) + " at " + signedIn.Format("%X").CStr();
}

TEST_F(SessionsTest, TheSignInLimitListsTheSessionsOfKnownInstallations)
{
    StartFullAccount();
    ClsUserSessionsView& sessions = RefusedLogin();
    EXPECT_EQ(Rows(sessions), (std::vector<std::string>{"Laptop | " + SignedIn("2026-12-31 09:30:00"),
                                                        "Studio PC | " + SignedIn("2026-12-20 18:00:00")}));
    // Once loading ends, the spinner is no longer a child of the panel.
    EXPECT_FALSE(sessions.Spinner().Parent().Object() == &sessions);
    // Nothing is chosen yet, so Continue starts disabled.
    EXPECT_FALSE(sessions.ContinueButton().IsEnabled());
    PressRow(sessions, 1);
    // Moves the harness clock by 1000 so timed changes after the press settle before the render is
    // compared with the stored image.
    harness->Advance(1000);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/sessions-panel"));
    // Both lists were asked with the credentials and no cookie.
    for (const char* line : {"GET /sessions/", "GET /clients/?all=true"})
    {
        // Each list request is logged exactly once, carrying the account's email and encoded
        // password.
        const std::vector<LoginHeaders> sent = LoggedCredentials(line);
        ASSERT_EQ(sent.size(), 1u) << line;
        EXPECT_EQ(sent[0].email, email);
        EXPECT_EQ(sent[0].password, encodedPassword);
    }
}

// A session the server lists without its time (the key left out or null)
// tells no sign-in date rather than one counted back from nothing.
TEST_F(SessionsTest, ASessionWithoutItsTimeShowsNoSignInDate)
{
    // The first session leaves out timeout and the second sends null; both must give an empty
    // detail after " | ".
    const std::string sessions = R"([{"id":)" + std::to_string(laptopSession) + R"(,"value":"t1","idUser":)" +
                                 std::to_string(userId) + R"(,"idClient":11},{"id":)" +
                                 std::to_string(studioSession) + R"(,"value":"t2","idUser":)" +
                                 std::to_string(userId) + R"(,"idClient":12,"timeout":null}])";
    // A limit of 2 with two sessions listed, so this login is refused too.
    StartAccountServer({}, 2, sessions, R"([{"id":11,"name":"Laptop"},{"id":12,"name":"Studio PC"}])");
    ClsUserSessionsView& panel = RefusedLogin();
    EXPECT_EQ(Rows(panel), (std::vector<std::string>{"Laptop | ", "Studio PC | "}));
}

TEST_F(SessionsTest, ContinueSignsTheChosenSessionOutOnceAndTheLoginSucceeds)
{
    StartFullAccount();
    ClsUserSessionsView& sessions = RefusedLogin();
    // Before a choice Continue does nothing.
    Press(sessions.ContinueButton());
    // Choosing row 0 and then row 1 keeps only the last choice, the studio session.
    PressRow(sessions, 0);
    PressRow(sessions, 1);
    EXPECT_EQ(sessions.SelectedSession(), studioSession);
    EXPECT_TRUE(sessions.ContinueButton().IsEnabled());
    Press(sessions.ContinueButton());
    // The second press comes before any answer; the DELETE count of 1 below shows it sends nothing
    // more.
    Press(sessions.ContinueButton());
    // Waits until the login retried after the sign-out gives a current session.
    EXPECT_TRUE(PumpSocketsUntil(
        [&]
        {
            harness->RunUntilIdle();
            return GetCurrentSession().id != 0;
        }));
    EXPECT_EQ(Logged("DELETE /sessions/" + std::to_string(studioSession)), 1u);
    EXPECT_EQ(Logged("DELETE /sessions/" + std::to_string(laptopSession)), 0u);
    // Two logins: the refused one and the retry after the sign-out.
    EXPECT_EQ(Logged(loginLine), 2u);
    EXPECT_EQ(GetCurrentSession().id, firstSessionId);
    // A successful login leaves no modal open.
    EXPECT_EQ(harness->root->ActiveModal(), nullptr);
}

TEST_F(SessionsTest, ASecondRefusalStartsWithNothingChosen)
{
    StartFullAccount();
    ClsUserSessionsView& sessions = RefusedLogin();
    PressRow(sessions, 1);
    ASSERT_TRUE(sessions.ContinueButton().IsEnabled());
    // Cancel goes back to the login form while the studio row is still chosen.
    Press(sessions.CancelButton());
    ClsUserLoginView& form = *login;
    EXPECT_EQ(harness->root->ActiveModal(), &form);
    // The same credentials are refused again, and the same panel object comes back.
    Press(form.LoginButton());
    ASSERT_TRUE(WaitAttemptEnd());
    ASSERT_EQ(harness->root->ActiveModal(), &sessions);
    // The earlier choice is cleared, so Continue is disabled and pressing it sends no DELETE.
    EXPECT_EQ(sessions.SelectedSession(), 0);
    EXPECT_FALSE(sessions.ContinueButton().IsEnabled());
    Press(sessions.ContinueButton());
    harness->RunUntilIdle();
    EXPECT_EQ(Logged("DELETE /sessions/" + std::to_string(studioSession)), 0u);
}

TEST_F(SessionsTest, CancelLeavesThePanelWhileTheListsAreLoading)
{
    StartFullAccount();
    ClsUserLoginView& form = OpenLogin();
    TypeCredentials();
    Press(form.LoginButton());
    // Sockets are not pumped here, so the lists are still loading, which the spinner still inside
    // the panel shows.
    ASSERT_TRUE(WaitAttemptEnd());
    ClsUserSessionsView& sessions = form.SessionsView();
    ASSERT_EQ(harness->root->ActiveModal(), &sessions);
    ASSERT_TRUE(sessions.Spinner().Parent().Object() == &sessions);
    // Cancel during loading returns to the form and leaves no request pending.
    Press(sessions.CancelButton());
    EXPECT_EQ(harness->root->ActiveModal(), &form);
    EXPECT_EQ(sessions.PendingCount(), 0u);
}

// One failing list request: name is the instance suffix, request the request line the server is
// made to fail, and shown the message expected over the panel.
struct ListFailure
{
    const char* name;
    const char* request;
    const char* shown;
};

class SessionsListFailureTest : public SessionsTest, public ::testing::WithParamInterface<ListFailure>
{
};

// A list the server does not give is told; the panel then lists what it
// has, with nothing to choose.
TEST_P(SessionsListFailureTest, AListThatCannotBeLoadedIsToldOverThePanel)
{
    // The options ask the account server to answer the parameter's request with status 500.
    StartFullAccount({"--fault", GetParam().request, "500", "down"});
    ClsUserSessionsView& sessions = RefusedLogin();
    EXPECT_EQ(ShownMessage(), GetParam().shown);
    auto* message = dynamic_cast<ClsMessageView*>(harness->root->ActiveModal());
    ASSERT_NE(message, nullptr);
    Press(message->OkButton());
    harness->RunUntilIdle();
    EXPECT_EQ(harness->root->ActiveModal(), &sessions);
    // With either list missing, no row is built, so the panel is empty and nothing can be chosen.
    EXPECT_TRUE(Rows(sessions).empty());
    EXPECT_FALSE(sessions.Spinner().Parent().Object() == &sessions);
    EXPECT_FALSE(sessions.ContinueButton().IsEnabled());
}

// Instance names come from ListFailure::name, giving the suffixes Sessions and Clients.
INSTANTIATE_TEST_SUITE_P(Lists, SessionsListFailureTest,
                         ::testing::Values(ListFailure{"Sessions", "GET /sessions/", "Error: Cannot load sessions"},
                                           ListFailure{"Clients", "GET /clients/?all=true",
                                                       "Error: Cannot load clients"}),
                         [](const ::testing::TestParamInfo<ListFailure>& info) { return info.param.name; });

// A sign-out the server refuses is told; nobody is signed in, the login is
// not tried again, and a row must be chosen again before Continue.
TEST_F(SessionsTest, ASignOutTheServerRefusesIsToldAndContinueWaitsForAChoice)
{
    // Only the studio session's DELETE is made to fail.
    const std::string deleteLine = "DELETE /sessions/" + std::to_string(studioSession);
    StartFullAccount({"--fault", deleteLine, "500", "down"});
    ClsUserSessionsView& sessions = RefusedLogin();
    PressRow(sessions, 1);
    Press(sessions.ContinueButton());
    ASSERT_TRUE(PumpSocketsUntil(
        [&]
        {
            harness->RunUntilIdle();
            return sessions.PendingCount() == 0;
        }));
    EXPECT_EQ(ShownMessage(), "Error: Cannot delete session");
    auto* message = dynamic_cast<ClsMessageView*>(harness->root->ActiveModal());
    ASSERT_NE(message, nullptr);
    Press(message->OkButton());
    harness->RunUntilIdle();
    EXPECT_EQ(harness->root->ActiveModal(), &sessions);
    EXPECT_EQ(Logged(deleteLine), 1u);
    // Logins stay at one: the refused sign-out does not lead to a retry.
    EXPECT_EQ(Logged(loginLine), 1u);
    EXPECT_EQ(GetCurrentSession().id, 0);
    // Both rows remain, but the choice is cleared, so Continue is disabled again.
    EXPECT_EQ(Rows(sessions).size(), 2u);
    EXPECT_FALSE(sessions.Spinner().Parent().Object() == &sessions);
    EXPECT_FALSE(sessions.ContinueButton().IsEnabled());
}

} // namespace
