/*
 * Tests how a session record logs in, logs out and reloads against the upgraded schema, and how it
 * carries its user record along. Session builds a session row whose token is named after its id
 * and whose timeout is fixed; User builds a user record held by pointer. Tests attach a user, call
 * Insert, Update, Remove or Reload, and then check the tables and the fixture's current session.
 * The cases pin down that the user is stored before the session, that a failed login leaves
 * neither row and keeps the previous current session, and that removing the current session blanks
 * it.
 */
#include "AccountsFixture.h"

#include "accounts/Client.h"
#include "accounts/Session.h"
#include "accounts/User.h"
#include "data/Recordset.h"

#include <string>

namespace
{
class SessionTest : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        UpgradeFully();
    }

    static ClsSession Session(int64_t id, int64_t idUser)
    {
        ClsSession session;
        session.id = id;
        session.value = ClsString::FromText(("token-" + std::to_string(id)).c_str());
        session.idUser = idUser;
        // Stored as text, this timeout reads back as the timestamp that the tests below expect.
        session.timeout = ClsDateTime::FromDays(45352.5);
        return session;
    }
    static ClsPointer<ClsUser> User(int64_t id, const char* name)
    {
        // The user is held by pointer so that tests can check which object a session holds.
        ClsPointer<ClsUser> user = ClsPointer<ClsUser>::FromObject(new ClsUser);
        user->id = id;
        user->name = ClsString::FromText(name);
        return user;
    }
};

TEST_F(SessionTest, LoginStoresTheUserFirstAndBecomesCurrent)
{
    ClsSession session = Session(70, 7);
    session.user = User(7, "Ann");
    // Insert writes the user row as well and, on success, makes this session the current one.
    ASSERT_TRUE(session.Insert());
    EXPECT_EQ(Text("SELECT name FROM Users WHERE id = 7"), "Ann");
    EXPECT_EQ(
        Text("SELECT value || '/' || ifnull(idClient, 'null') || '/' || timeout FROM Sessions WHERE id = 70"),
        "token-70/null/2024-03-01 12:00:00");
    const ClsSession& current = GetCurrentSession();
    EXPECT_EQ(current.id, 70);
    EXPECT_EQ(std::string(current.value.CStr()), "token-70");
    EXPECT_EQ(current.idUser, 7);
    // The current session holds the same user object, not a copy.
    EXPECT_EQ(current.user.Object(), session.user.Object());
}

TEST_F(SessionTest, LoginWithAStoredUserKeepsTheStoredRow)
{
    Exec("INSERT INTO Users (id, email, password, salt, name, stripeID, maxClients) VALUES (7, 'a@b.c', '', "
         "'', "
         "'Stored', '', 3)");
    ClsSession session = Session(70, 7);
    session.user = User(7, "From the reply");
    // The stored user row wins: it is not overwritten, and the session's user takes the stored
    // values, as maxClients 3 shows.
    ASSERT_TRUE(session.Insert());
    EXPECT_EQ(Text("SELECT name FROM Users WHERE id = 7"), "Stored");
    EXPECT_EQ(std::string(session.user->name.CStr()), "Stored");
    EXPECT_EQ(session.user->maxClients, 3);
}

TEST_F(SessionTest, LoginWhoseUserCannotBeStoredStoresNothing)
{
    // An earlier login gives a current session whose survival can be checked.
    LogIn(60, 6);
    ClsSession session = Session(70, 7);
    session.user = User(7, "Ann");
    session.user->idCountry = 99; // no such country
    // The user cannot be stored, so neither the session nor the user row is written and session 60
    // stays current.
    EXPECT_FALSE(session.Insert());
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM Sessions WHERE id = 70"), 0);
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM Users WHERE id = 7"), 0);
    EXPECT_EQ(GetCurrentSession().id, 60);
}

TEST_F(SessionTest, LoginThatFailsLeavesNoUserBehind)
{
    LogIn(60, 6);
    ClsSession session = Session(70, 7);
    session.user = User(7, "Ann");
    session.idClient = 99; // no such client: the session row fails
    EXPECT_FALSE(session.Insert());
    // The user row written before the session row is undone when the session row fails.
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM Users WHERE id = 7"), 0);
    EXPECT_EQ(GetCurrentSession().id, 60);
}

TEST_F(SessionTest, LogoutBlanksTheCurrentSession)
{
    LogIn(70, 7);
    // Removing the current session also blanks every field of the in-memory current session.
    ASSERT_TRUE(GetCurrentSession().Remove());
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM Sessions"), 0);
    const ClsSession& current = GetCurrentSession();
    EXPECT_EQ(current.id, 0);
    EXPECT_EQ(current.idUser, 0);
    EXPECT_TRUE(current.value.IsEmpty());
    EXPECT_TRUE(current.timeout.IsNull());
    EXPECT_TRUE(current.user.IsEmpty());
}

TEST_F(SessionTest, RemovingAnotherSessionKeepsThisOneLoggedIn)
{
    LogIn(70, 7);
    Exec("INSERT INTO Sessions (id, value, idUser, idClient, timeout) VALUES (71, 'other', 7, NULL, '')");
    ClsSessionSet sessions;
    ASSERT_TRUE(sessions.LoadWhere(ClsString()));
    ASSERT_NE(sessions.Record(71), nullptr);
    // Removing a different session row leaves the current session untouched.
    ASSERT_TRUE(sessions.Record(71)->Remove());
    EXPECT_EQ(Integer("SELECT COUNT(*) FROM Sessions WHERE id = 71"), 0);
    EXPECT_EQ(GetCurrentSession().id, 70);
    EXPECT_EQ(GetCurrentSession().idUser, 7);
}

TEST_F(SessionTest, ReloadRestoresTheSessionAndItsUser)
{
    LogIn(70, 7);
    // The current session is blanked and only its id is set, so everything else must come from the
    // row.
    SetCurrentSession(ClsSession());
    ClsSession& current = GetCurrentSession();
    current.id = 70;
    // Reload fills the fields from row 70 and loads its user; "token" is the value that LogIn
    // stored.
    ASSERT_TRUE(current.Reload());
    EXPECT_EQ(std::string(current.value.CStr()), "token");
    EXPECT_EQ(current.idUser, 7);
    EXPECT_EQ(current.idClient, 0);
    ASSERT_FALSE(current.user.IsEmpty());
    EXPECT_EQ(current.user->id, 7);
}

TEST_F(SessionTest, ReloadFailsWithoutARowOrAStoredUser)
{
    Exec("INSERT INTO Sessions (id, value, idUser, idClient, timeout) VALUES (80, 'nobody', 0, NULL, '')");
    // Foreign keys are off only for the next insert, so that session 81 can refer to user 9, who
    // does not exist.
    Exec("PRAGMA foreign_keys = OFF");
    Exec("INSERT INTO Sessions (id, value, idUser, idClient, timeout) VALUES (81, 'lost', 9, NULL, "
         "'2024-03-01 12:00:00')");
    Exec("PRAGMA foreign_keys = ON");
    struct Case
    {
        int64_t id;
        const char* value; // what the session holds afterwards
    };
    // Row 79 does not exist, so value stays empty. Rows 80 and 81 exist, so their values are read
    // before Reload fails on a user that is 0 or not stored.
    for (const Case c : {Case{79, ""}, Case{80, "nobody"}, Case{81, "lost"}})
    {
        SetCurrentSession(ClsSession());
        ClsSession& current = GetCurrentSession();
        current.id = c.id;
        EXPECT_FALSE(current.Reload()) << c.id;
        EXPECT_EQ(std::string(current.value.CStr()), c.value);
    }
    // The fields read from row 81 stay in place after the failure, including its timeout as
    // 45352.5 days.
    EXPECT_EQ(GetCurrentSession().idUser, 9);
    EXPECT_EQ(GetCurrentSession().timeout.ToDays(), 45352.5);
}

TEST_F(SessionTest, SessionsLoadForTheCurrentUserWithItsRecord)
{
    LogIn(70, 7);
    Exec("INSERT INTO Users (id, email, password, salt, name, stripeID, maxClients) VALUES (8, '', '', '', "
         "'Bob', "
         "'', 3)");
    Exec("INSERT INTO Sessions (id, value, idUser, idClient, timeout) VALUES (71, 'mine', 7, NULL, ''), (80, "
         "'his', "
         "8, NULL, '')");
    ClsSessionSet sessions;
    ASSERT_TRUE(sessions.LoadWhere(ClsString()));
    EXPECT_EQ(sessions.Count(), 2u);
    // Bob's session 80 is not loaded, because only the current user's sessions load.
    EXPECT_EQ(sessions.Record(80), nullptr);
    EXPECT_EQ(sessions.Record(71)->user->id, 7);
    // Sessions of the same user share one user object.
    EXPECT_EQ(sessions.Record(70)->user.Object(), sessions.Record(71)->user.Object());

    ClsSessionSet byQuery;
    ClsList<ClsHttpParameter> parameters;
    (void)parameters.Append(ClsHttpParameter{ClsString::FromText("value"), ClsString::FromText("ok")});
    ASSERT_TRUE(byQuery.LoadByQuery(parameters));
    // The query starts from the current session itself.
    EXPECT_EQ(byQuery.Count(), 1u);
    EXPECT_NE(byQuery.Record(70), nullptr);
}

TEST_F(SessionTest, FailedUpdateStoresAMissingUserAndStillFails)
{
    LogIn(70, 7);
    ClsSession session = Session(70, 9);
    session.user = User(9, "Carl");
    // The failed Update still stores user 9, which the session needs.
    EXPECT_FALSE(session.Update()); // user 9 is not stored yet
    EXPECT_EQ(Text("SELECT name FROM Users WHERE id = 9"), "Carl");
    // With user 9 now stored, the same Update succeeds.
    EXPECT_TRUE(session.Update());
    EXPECT_EQ(Integer("SELECT idUser FROM Sessions WHERE id = 70"), 9);
}

TEST_F(SessionTest, TimeoutReadAsTextOrDaysIsStoredTheSame)
{
    for (const char* json : {R"({"id":70,"idUser":7,"timeout":45352.5})",
                             R"({"id":70,"idUser":7,"timeout":"2024-03-01 12:00:00"})"})
    {
        // Both passes insert id 70, so the table is cleared before each one.
        Exec("DELETE FROM Sessions");
        ClsSession session;
        ASSERT_TRUE(session.FromJson(Parse(json)));
        // No user is logged in in this fixture, so the attached user is stored ahead of the
        // session.
        session.user = User(7, "Ann");
        ASSERT_TRUE(session.Insert()) << json;
        // The timeout in days and the timeout as text produce the same stored text.
        EXPECT_EQ(Text("SELECT timeout FROM Sessions"), "2024-03-01 12:00:00") << json;
    }
}
} // namespace
