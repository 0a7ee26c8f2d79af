/*
 * Prepares each sync test. It builds a database with Users and Songs, creates the Plays and
 * Changes tables through their own upgrade steps, and opens a log file beside the database. The
 * current user comes from a function that returns a file-level id. LogIn changes that id, so
 * StorePlay and any current-user lookup follow it. The remaining helpers store plays, read rows
 * with formatted SQL and build incoming changes. TearDown undoes SetUp before the base fixture
 * tears down.
 */
#include "SyncFixture.h"

#include "data/CurrentUser.h"
#include "data/Settings.h"
#include "foundation/Log.h"

#include <fstream>
#include <iterator>

namespace
{
// A single id shared by every test in the process. SetUp resets it through LogIn(user).
int64_t loggedIn = 0;
int64_t LoggedIn()
{
    return loggedIn;
}
} // namespace

void SyncTest::SetUp()
{
    DataTest::SetUp();
    // The log sits next to the database file under the same name plus ".log", so TearDown can find
    // and delete it.
    logPath = path.string() + ".log";
    ClsLog::Open(logPath.c_str(), false);
    Exec("CREATE TABLE Users (id INTEGER PRIMARY KEY)");
    Exec("CREATE TABLE Songs (id INTEGER PRIMARY KEY)");
    Exec("INSERT INTO Users(id) VALUES(7), (8)");
    // The tables are made by the upgrade steps themselves, so the tests see the schema those steps
    // produce.
    ASSERT_TRUE(ClsPlay::UpgradeTable(45, 46));
    ASSERT_TRUE(ClsChange::UpgradeTable(45, 46));
    ASSERT_TRUE(ClsChange::UpgradeTable(67, 68));
    ClsCurrentUser::SetSource(LoggedIn);
    LogIn(user);
}

void SyncTest::TearDown()
{
    // Clears the user source before the log and database go away.
    ClsCurrentUser::SetSource(nullptr);
    ClsLog::Close();
    std::filesystem::remove(logPath);
    DataTest::TearDown();
}

void SyncTest::LogIn(int64_t id)
{
    loggedIn = id;
}

void SyncTest::AddSong(int64_t id)
{
    ClsString sql;
    sql.Format("INSERT INTO Songs(id) VALUES(%lld)", static_cast<long long>(id));
    ASSERT_TRUE(ClsDatabase::Instance().Execute(sql));
}

ClsPointer<ClsPlay> SyncTest::StorePlay(int64_t idSong, double length)
{
    ClsPointer<ClsPlay> play = ClsPointer<ClsPlay>::FromObject(new ClsPlay);
    // The owner is whoever is logged in at the call, so calling LogIn before StorePlay chooses the
    // owner.
    play->idUser = loggedIn;
    play->idSong = idSong;
    play->datetime = ClsDateTime::FromParts(2024, 3, 1, 10, 0, 0);
    play->length = length;
    // EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions that return void.
    EXPECT_TRUE(play->Insert());
    return play;
}

double SyncTest::StoredLength(int64_t id)
{
    ClsRecordset recordset;
    ClsString sql;
    sql.Format("SELECT length FROM Plays WHERE id = %lld", static_cast<long long>(id));
    double length = -1;
    // Stays -1 when the prepare fails or no row matches.
    if (recordset.Prepare(sql) && recordset.Next(true)) (void)recordset.GetDouble(0, length);
    return length;
}

int64_t SyncTest::Count(const char* table, const char* where)
{
    ClsRecordset recordset;
    ClsString sql;
    // The where text is pasted in as SQL. The default "1" counts every row.
    sql.Format("SELECT COUNT(*) FROM %s WHERE %s", table, where);
    int64_t count = -1;
    if (recordset.Prepare(sql) && recordset.Next(true)) (void)recordset.GetInt64(0, count);
    return count;
}

ClsPointer<ClsChange> SyncTest::Incoming(int64_t id, int32_t kind, int64_t idObject, const char* datetime,
                                         const ClsPlay* state, int64_t idUser)
{
    ClsPointer<ClsChange> change = ClsPointer<ClsChange>::FromObject(new ClsChange);
    change->id = id;
    change->idTable = ClsChange::TablePlays;
    change->idObject = idObject;
    change->idUser = idUser;
    change->datetime.ParseSqlText(datetime);
    change->change = kind;
    change->uploaded = ClsDateTime::FromParts(2024, 3, 2, 0, 0, 0);
    if (state)
    {
        // Without a state, the change carries no object.
        EXPECT_TRUE(state->ToJson(change->object));
    }
    return change;
}

std::string SyncTest::Log()
{
    std::ifstream in(logPath);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
