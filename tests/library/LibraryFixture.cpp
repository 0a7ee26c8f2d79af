/*
 * Implements the shared fixture for the library tests. SetUp gives each test its own temporary
 * folder with a log and a client database, upgraded to setUpVersion when that is positive.
 * TearDown resets the globals the tests may change, then deletes the folder. In between, helpers
 * insert rows with fixed filler values, read back a single integer or text cell, count write
 * statements through an SQLite trace hook and return the log text. Text and Query build the string
 * and HTTP parameter types the library takes.
 */
#include "LibraryFixture.h"

#include "accounts/Session.h"
#include "accounts/User.h"
#include "data/Change.h"
#include "data/ChangeTable.h"
#include "data/CurrentUser.h"
#include "data/Recordset.h"
#include "data/Settings.h"
#include "foundation/Log.h"
#include "library/Arrangement.h"
#include "library/ArrangementSimple.h"
#include "library/DatabaseUpgrade.h"
#include "library/Playlist.h"
#include "library/Song.h"
#include "library/SongSimple.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sqlite3.h>

ClsString Text(const char* text)
{
    return ClsString::FromText(text);
}

ClsList<ClsHttpParameter> Query(std::initializer_list<std::pair<const char*, const char*>> items)
{
    ClsList<ClsHttpParameter> parameters;
    for (auto [name, value] : items)
        (void)parameters.Append(ClsHttpParameter{Text(name), Text(value)});
    return parameters;
}

void LibraryTest::SetUp()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder name joins the test name with a random number, such as lumivox-library-Foo-12345,
    // so tests and repeated runs do not share files.
    folder = std::filesystem::temp_directory_path() /
             (std::string("lumivox-library-") + test->name() + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    ClsLog::Open((folder / "test.log").c_str(), false);
    ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText((folder / "client.db").c_str()), 1000));
    // A setUpVersion of zero or below skips the upgrade and leaves the database as Open made it.
    if (setUpVersion > 0) UpgradeTo(setUpVersion);
}

void LibraryTest::TearDown()
{
    // What ConnectChangeLogSources set up must not reach the next test.
    ClsCurrentUser::SetSource(nullptr);
    for (int32_t table : {ClsChange::TableSongs, ClsChange::TableArrangements, ClsChange::TablePlaylists})
        ClsChangeTable::Enter(table, nullptr);
    // Each cache is cleared and its clock set back to GetTickCountMs, which undoes any clock a
    // test installed.
    ClsSong::Cache().Clear();
    ClsSong::Cache().SetClock(GetTickCountMs);
    ClsSongSimple::Cache().Clear();
    ClsSongSimple::Cache().SetClock(GetTickCountMs);
    ClsArrangement::Cache().Clear();
    ClsArrangement::Cache().SetClock(GetTickCountMs);
    ClsArrangementSimple::Cache().Clear();
    ClsArrangementSimple::Cache().SetClock(GetTickCountMs);
    GetCurrentSession().idUser = 0;
    // The settings and database singletons are destroyed before remove_all, so the files in the
    // folder are no longer held open when it is deleted.
    ClsSettings::Destroy();
    ClsDatabase::Instance().SetClientId(0);
    ClsDatabase::Destroy();
    ClsLog::Close();
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void LibraryTest::UpgradeTo(int32_t version)
{
    ClsString error;
    // The current schema version goes through UpgradeDatabase, and any other target goes through
    // UpgradeSchema to exactly that version. A failure stops the test and prints the returned
    // error text.
    if (version == currentSchemaVersion)
    {
        ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
    }
    else
    {
        ASSERT_TRUE(UpgradeSchema(version, error)) << error.CStr();
    }
}

void LibraryTest::Exec(const char* sql)
{
    ASSERT_TRUE(ClsDatabase::Instance().Execute(ClsString::FromText(sql))) << sql;
}

void LibraryTest::StoreSong(int64_t id)
{
    // Only id varies; every other column gets a fixed filler value.
    const std::string sql =
        "INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(" +
        std::to_string(id) + ", 1, '', 'd', 't', '', 1)";
    Exec(sql.c_str());
}

void LibraryTest::AddUser(int64_t id)
{
    ClsString sql;
    sql.Format(
        "INSERT INTO Users(id, email, password, salt, name, stripeID, maxClients) VALUES(%lld, '', '', "
        "'', '', '', 3)",
        static_cast<long long>(id));
    Exec(sql.CStr());
}

void LibraryTest::AddArrangement(int64_t id, int64_t idSong, int64_t idUser)
{
    ClsString owner = ClsString::FromText("NULL");
    // An idUser of 0 is written as SQL NULL, which leaves the arrangement without an owner.
    // AddArrangement(40, 1, 8) instead inserts idUser 8.
    if (idUser != 0) owner.Format("%lld", static_cast<long long>(idUser));
    ClsString sql;
    sql.Format("INSERT INTO Arrangements(id, idSong, idUser, name, background, colourFrom, colourTo, "
               "capoPosition, pitchChange, tempoChange) VALUES(%lld, %lld, %s, '', '', 0, 0, 0, 0, 0)",
               static_cast<long long>(id), static_cast<long long>(idSong), owner.CStr());
    Exec(sql.CStr());
}

int64_t LibraryTest::QueryInt(const char* sql)
{
    ClsRecordset recordset;
    // -1 stays if the statement fails to prepare or returns no row, so a test expecting a count
    // sees a mismatch.
    int64_t value = -1;
    if (recordset.Prepare(ClsString::FromText(sql)) && recordset.Next(true))
        (void)recordset.GetInt64(0, value, true);
    return value;
}

std::string LibraryTest::QueryText(const char* sql)
{
    ClsRecordset recordset;
    ClsString value = ClsString::FromText("<none>");
    if (recordset.Prepare(ClsString::FromText(sql)) && recordset.Next(true))
        (void)recordset.GetText(0, value);
    return value.CStr();
}

namespace
{
// This is the SQLite trace callback. With SQLITE_TRACE_STMT, the last argument is the statement's
// SQL text. rfind at position 0 is a prefix test, so only text starting with INSERT, UPDATE,
// DELETE or BEGIN, in capitals and with no leading space, increments the int that context points
// to. Returning 0 is what the trace interface expects.
int CountWrite(unsigned type, void* context, void* statement, void* text)
{
    (void)type;
    (void)statement;
    const std::string sql = static_cast<const char*>(text);
    if (sql.rfind("INSERT", 0) == 0 || sql.rfind("UPDATE", 0) == 0 || sql.rfind("DELETE", 0) == 0 ||
        sql.rfind("BEGIN", 0) == 0)
        ++*static_cast<int*>(context);
    return 0;
}
} // namespace

void LibraryTest::CountWrites()
{
    writes = 0;
    // Resets the count and hooks the callback onto the open handle, passing a pointer to writes.
    // From here on, writes counts statements until the handle closes or the trace is replaced.
    sqlite3_trace_v2(ClsDatabase::Instance().Handle(), SQLITE_TRACE_STMT, CountWrite, &writes);
}

std::string LibraryTest::Log() const
{
    // Reads test.log whole; the result is empty if the file cannot be opened.
    std::ifstream in(folder / "test.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
