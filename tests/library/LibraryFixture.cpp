#include "LibraryFixture.h"

#include "accounts/Session.h"
#include "accounts/User.h"
#include "data/Change.h"
#include "data/Recordset.h"
#include "data/Settings.h"
#include "foundation/Log.h"
#include "library/Arrangement.h"
#include "library/ArrangementSimple.h"
#include "library/Playlist.h"
#include "library/Song.h"
#include "library/SongSimple.h"
#include "library/State.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sqlite3.h>

ClsString Text(const char* text)
{
    return ClsString::FromText(text);
}

void LibraryTest::SetUp()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::temp_directory_path() /
             (std::string("lumivox-library-") + test->name() + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    ClsLog::Open((folder / "test.log").c_str(), false);
    ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText((folder / "client.db").c_str()), 1000));
    Upgrade(0, setUpVersion);
    if (setUpVersion == 69)
    {
        ASSERT_TRUE(ClsSong::CreateIndexes());
    }
}

void LibraryTest::TearDown()
{
    ClsSong::Cache().Clear();
    ClsSong::Cache().SetClock(GetTickCountMs);
    ClsSongSimple::Cache().Clear();
    ClsSongSimple::Cache().SetClock(GetTickCountMs);
    ClsArrangement::Cache().Clear();
    ClsArrangement::Cache().SetClock(GetTickCountMs);
    ClsArrangementSimple::Cache().Clear();
    ClsArrangementSimple::Cache().SetClock(GetTickCountMs);
    GetCurrentSession().idUser = 0;
    ClsSettings::Destroy();
    ClsDatabase::Instance().SetClientId(0);
    ClsDatabase::Destroy();
    ClsLog::Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The tables of other subsystems that the library's rows refer to or that
// its steps empty, reduced to what that needs; and the statements that the
// schema upgrade runs itself for the library tables without a step of their
// own.
void LibraryTest::Upgrade(int32_t from, int32_t to)
{
    for (int32_t version = from; version < to; version++)
    {
        ASSERT_TRUE(ClsUser::UpgradeTable(version, version + 1)) << "users " << version;
        ASSERT_TRUE(ClsSong::UpgradeTable(version, version + 1)) << "songs " << version;
        ASSERT_TRUE(ClsState::UpgradeTable(version, version + 1)) << "states " << version;
        ASSERT_TRUE(ClsArrangement::UpgradeTable(version, version + 1)) << "arrangements " << version;
        switch (version)
        {
        case 0:
            Exec("CREATE TABLE Currencies (id INTEGER PRIMARY KEY)");
            Exec("CREATE TABLE Countries (id INTEGER PRIMARY KEY)");
            Exec("CREATE TABLE Sections (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT NULL,"
                 "sequence INTEGER NOT NULL,FOREIGN KEY(idSong) REFERENCES Songs(id))");
            Exec(
                "CREATE TABLE Transitions (id INTEGER PRIMARY KEY,fromState INTEGER NOT NULL,toSection "
                "INTEGER "
                "NOT NULL,state INTEGER NOT NULL,sequence INTEGER NOT NULL,FOREIGN KEY(fromState) REFERENCES "
                "States(id),FOREIGN KEY(toSection) REFERENCES Sections(id),FOREIGN KEY(State) REFERENCES "
                "States(id))");
            Exec("CREATE TABLE Tracks (id INTEGER PRIMARY KEY,idState INTEGER NOT NULL,type INTEGER NOT NULL,"
                 "filename TEXT NOT NULL,offset REAL NOT NULL,FOREIGN KEY(idState) REFERENCES States(id))");
            Exec("CREATE TABLE ArrangementSections (id INTEGER PRIMARY KEY,idArrangement INTEGER NOT "
                 "NULL,idSection INTEGER NOT NULL,sequence INTEGER NOT NULL,FOREIGN KEY(idArrangement) "
                 "REFERENCES Arrangements(id),FOREIGN KEY(idSection) REFERENCES Sections(id))");
            Exec("CREATE TABLE Products (id INTEGER PRIMARY KEY)");
            Exec("CREATE TABLE ProductItems (id INTEGER PRIMARY KEY)");
            break;
        case 3:
            Exec("ALTER TABLE ArrangementSections ADD name TEXT NOT NULL default ''");
            Exec("ALTER TABLE ArrangementSections ADD playVocals INTEGER NOT NULL default 1");
            break;
        case 5:
            Exec("CREATE TABLE Pages (id INTEGER PRIMARY KEY,idState INTEGER NOT NULL,idArrangement INTEGER "
                 "NULL,"
                 "lyrics TEXT NOT NULL,offset REAL NOT NULL,FOREIGN KEY(idState) REFERENCES "
                 "States(id),FOREIGN "
                 "KEY(idArrangement) REFERENCES Arrangements(id))");
            Exec("INSERT INTO pages (idState, idArrangement, lyrics, offset) SELECT id, NULL, lyrics, 0 FROM "
                 "States WHERE lyrics <> \"\"");
            Exec("UPDATE pages SET offset = (SELECT offset FROM tracks WHERE idState = pages.idState AND "
                 "type = "
                 "3) WHERE EXISTS(SELECT offset FROM tracks WHERE idState = pages.idState AND type = 3)");
            break;
        case 9:
            Exec(
                "ALTER TABLE Pages ADD idArrangementSection INTEGER NULL REFERENCES ArrangementSections(id)");
            Exec("DELETE FROM Pages WHERE idArrangement IS NOT NULL");
            break;
        case 29:
            Exec("CREATE TABLE SongFacts (id INTEGER PRIMARY KEY,idSong INTEGER NOT NULL,name TEXT NOT "
                 "NULL,value "
                 "TEXT NOT NULL,sequence INTEGER NOT NULL,FOREIGN KEY(idSong) REFERENCES Songs(id))");
            break;
        case 37:
            Exec("ALTER TABLE Tracks RENAME TO Regions");
            break;
        }
        ASSERT_TRUE(ClsPlaylist::UpgradeTable(version, version + 1)) << "playlists " << version;
        ASSERT_TRUE(ClsPlaylistItem::UpgradeTable(version, version + 1)) << "playlist items " << version;
        ASSERT_TRUE(ClsChange::UpgradeTable(version, version + 1)) << "changes " << version;
    }
}

void LibraryTest::Exec(const char* sql)
{
    ASSERT_TRUE(ClsDatabase::Instance().Execute(ClsString::FromText(sql))) << sql;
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
    sqlite3_trace_v2(ClsDatabase::Instance().Handle(), SQLITE_TRACE_STMT, CountWrite, &writes);
}

std::string LibraryTest::Log() const
{
    std::ifstream in(folder / "test.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
