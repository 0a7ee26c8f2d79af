#include "app/CoreControl.h"

#include "ShellTestSupport.h"
#include "accounts/Session.h"
#include "accounts/User.h"
#include "data/ChangeTable.h"
#include "data/CraftedDamage.h"
#include "data/CurrentUser.h"
#include "data/Database.h"
#include "data/DatabaseFile.h"
#include "data/FaultVfs.h"
#include "data/Settings.h"
#include "foundation/Log.h"
#include "library/DatabaseUpgrade.h"
#include "net/DataManager.h"
#include "net/DownloadManager.h"
#include "net/LocalServer.h"
#include "net/SyncLibrary.h"
#include "net/TestCertificates.h"
#include "net/TestHooks.h"
#include "platform/ContentFolder.h"
#include "platform/CrashReport.h"
#include "platform/Folders.h"
#include "platform/TempFolder.h"
#include "platform/UiFolder.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"
#include "toolkit/Theme.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace
{

// Runs the application object's start-up and stop on its core thread, with
// the data and content folders and the log in a folder of the test's own.
class CoreControlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetDataFolder(folder.Path());
        SetContentFolder(folder.Path());
        // As the program entry does: a start-up message (the server out of
        // reach, say) opens the theme's fonts.
        SetUpTheme();
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        ClsLog::Open(logPath.c_str(), false);
    }
    void TearDown() override
    {
        SetCurrentSession(ClsSession());
        SetUiFontFolder("");
        ClsCurrentUser::SetSource(nullptr);
        ClsChangeTable::Enter(ClsChange::TableSongs, nullptr);
        ClsLog::Close();
        SetDataFolder("");
        SetContentFolder("");
    }

    // Start-up, then the stop handler, as the program entry sends them.
    void StartAndStop(bool setAside = false, void (*deletePlayers)() = nullptr)
    {
        ClsCoreControl application;
        application.deletePlayers = deletePlayers;
        if (setAside) application.RequestDatabaseSetAside();
        application.StartCore();
        ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
        ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
        application.StopCore();
    }

    // The log keeps each entry on one line, writing the line breaks inside a
    // message as \x0A: read back with them, a dialog's text reads as shown.
    std::string Log() const
    {
        std::string text = ReadWholeFile(logPath);
        for (size_t at = text.find("\\x0A"); at != std::string::npos; at = text.find("\\x0A", at + 1))
            text.replace(at, 4, "\n");
        return text;
    }
    // The files of the folder whose names begin with "client_".
    std::vector<std::string> AsideCopies() const
    {
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            if (entry.path().filename().string().rfind("client_", 0) == 0) copies.push_back(entry.path());
        return copies;
    }

    // The one copy set aside, which holds damaged as it was; empty when
    // there is not one.
    std::string OneCopyAside(const std::string& damaged) const
    {
        const std::vector<std::string> copies = AsideCopies();
        EXPECT_EQ(copies.size(), 1u) << Log();
        if (copies.size() != 1) return std::string();
        EXPECT_EQ(ReadWholeFile(copies[0]), damaged);
        return copies[0];
    }

    // The notice of a damaged file set aside as copy, a new library in its place.
    std::string SetAsideNotice(const std::string& copy) const
    {
        return "Database: The database " + databasePath +
               " was damaged, and some rows may have been lost: its rows could not be read. Lumivox started "
               "a "
               "new, empty library in its place; the damaged file was kept as " +
               copy +
               ".\n\nLumivox fetches the whole library from the server again once you log in, which brings "
               "back what the server holds. Plays are only sent to the server, never fetched from it: those "
               "lost do not come back. Changes made here and not yet sent to the server are kept in that file "
               "only.\n";
    }

    ClsTempFolder folder;
    std::string logPath = folder.Path() + "test.log";
    std::string databasePath = folder.Path() + "client.db";
};

TEST_F(CoreControlTest, FreshStartCreatesTheDatabaseWithItsSettings)
{
    StartAndStop();
    EXPECT_EQ(IntegrityCheck(databasePath), "ok");
    EXPECT_EQ(StoredVersion(databasePath), "69");
    EXPECT_TRUE(HasSettingsTable(databasePath));
    EXPECT_TRUE(AsideCopies().empty());
    EXPECT_EQ(Log().find("Error"), std::string::npos) << Log();
}

// A database brought by the upgrade to version, then changed by sql.
void MakeDatabase(const std::string& path, int32_t version, std::initializer_list<const char*> sql)
{
    ClsDatabase& database = ClsDatabase::Instance();
    ASSERT_TRUE(database.Open(ClsString::FromText(path.c_str()), 1000));
    ClsString error;
    ASSERT_TRUE(UpgradeSchema(version, error)) << error.CStr();
    for (const char* statement : sql)
        ASSERT_TRUE(database.Execute(ClsString::FromText(statement))) << statement;
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
}

TEST_F(CoreControlTest, AFailedUpgradeIsReportedAndTheFileSetAside)
{
    // The last step cannot run: the table it creates is there already.
    MakeDatabase(databasePath, 68, {"CREATE TABLE SongCorrelations (id INTEGER PRIMARY KEY)"});
    StartAndStop();
    EXPECT_NE(Log().find("Database error : Failed to upgrade song correlations from 68 to 69\n"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("Error: Failed to upgrade song correlations from 68 to 69\n\n\nPlease contact"),
              std::string::npos)
        << Log();
    EXPECT_FALSE(std::filesystem::exists(databasePath));
    const std::vector<std::string> copies = AsideCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(StoredVersion(copies[0]), "68");
}

// The file may not grow while the upgrade runs: its last step cannot be
// written, as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved{};
    sighandler_t previousHandler = SIG_DFL;
};

TEST_F(CoreControlTest, AnUpgradeThatMayPassByItselfKeepsTheFileForTheNextStart)
{
    // Room in the file for the journal and the log, none for the new table.
    MakeDatabase(databasePath, 68,
                 {"CREATE TABLE Ballast (data BLOB)", "INSERT INTO Ballast VALUES (zeroblob(200000))"});
    {
        FileSizeLimit limit(std::filesystem::file_size(databasePath));
        StartAndStop();
    }
    EXPECT_NE(Log().find("Database error : Failed to upgrade "), std::string::npos) << Log();
    EXPECT_NE(Log().find("Please contact Lumivox support"), std::string::npos) << Log();
    EXPECT_TRUE(AsideCopies().empty());
    EXPECT_EQ(StoredVersion(databasePath), "68");

    StartAndStop();
    EXPECT_EQ(StoredVersion(databasePath), "69");
    EXPECT_TRUE(AsideCopies().empty());
}

TEST_F(CoreControlTest, StartUpConnectsTheChangeLogToTheSongsAndTheCurrentUser)
{
    StartAndStop();
    EXPECT_FALSE(ClsChangeTable::Make(ClsChange::TableSongs).IsEmpty());
    ClsSession session;
    session.idUser = 7;
    SetCurrentSession(session);
    EXPECT_EQ(ClsCurrentUser::Id(), 7);
}

TEST_F(CoreControlTest, UnreadableFileIsSetAsideAndANewDatabaseStarted)
{
    const std::string garbage(3000, 'g');
    folder.File("client.db", garbage);
    StartAndStop();
    EXPECT_NE(Log().find("Failed to open database " + databasePath), std::string::npos) << Log();
    const std::vector<std::string> copies = AsideCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadWholeFile(copies[0]), garbage);
    EXPECT_EQ(IntegrityCheck(databasePath), "ok");
    EXPECT_TRUE(HasSettingsTable(databasePath));
    EXPECT_EQ(Log().find("Please contact"), std::string::npos) << "the program goes on: nothing to report";
    EXPECT_NE(Log().find(SetAsideNotice(copies[0])), std::string::npos) << Log();
}

// A library of 3,000 rows whose index was made after them, so that the
// file's last page belongs to the index.
void MakeIndexedLibrary(const std::string& path)
{
    MakeDatabase(path, 69,
                 {"CREATE TABLE Filler (name TEXT)",
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                  "INSERT INTO Filler SELECT 'song ' || i FROM n",
                  "CREATE INDEX FillerName ON Filler (name)"});
}

// A file cut inside its last page still opens, and its foreign keys check
// out, but an index has lost entries. Every row still reads: the index is
// built again from them, in place, and the operator is told.
TEST_F(CoreControlTest, ADatabaseCutInsideAnIndexPageIsRepairedInPlace)
{
    MakeIndexedLibrary(databasePath);
    std::filesystem::resize_file(databasePath, std::filesystem::file_size(databasePath) - 8);
    ASSERT_NE(IntegrityCheck(databasePath), "ok");
    StartAndStop();
    EXPECT_TRUE(AsideCopies().empty()) << Log();
    EXPECT_EQ(IntegrityCheck(databasePath), "ok");
    EXPECT_EQ(QueryText(databasePath, "SELECT COUNT(*) FROM Filler"), "3000");
    EXPECT_EQ(StoredVersion(databasePath), "69");
    EXPECT_NE(Log().find("Database: The indexes of the database " + databasePath +
                         " were damaged. Lumivox rebuilt them from the stored rows.\n\nEvery song, "
                         "arrangement and playlist was kept"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("Please contact"), std::string::npos) << Log();
}

// The quick check does not compare an index with its table: an index that
// lacks one row passes it, and reading through the index would fail later.
TEST_F(CoreControlTest, AnIndexThatLostARowIsFoundAtStartAndRepaired)
{
    MakeIndexedLibrary(databasePath);
    // The index is made to leave one row out while it is added, then named
    // whole again.
    const auto setIndex = [&](const char* sql)
    {
        ClsDatabase database;
        ASSERT_TRUE(database.Open(ClsString::FromText(databasePath.c_str()), 1000));
        ASSERT_TRUE(database.Execute(ClsString::FromText("PRAGMA writable_schema = ON")));
        ClsString update;
        update.Format("UPDATE sqlite_master SET sql = '%s' WHERE name = 'FillerName'", sql);
        ASSERT_TRUE(database.Execute(update));
        ASSERT_TRUE(database.Close());
    };
    setIndex("CREATE INDEX FillerName ON Filler (name) WHERE name <> ''lost''");
    QueryText(databasePath, "INSERT INTO Filler VALUES ('lost') RETURNING name");
    setIndex("CREATE INDEX FillerName ON Filler (name)");
    ASSERT_EQ(QueryText(databasePath, "PRAGMA quick_check"), "ok");
    ASSERT_NE(IntegrityCheck(databasePath).find("missing from index FillerName"), std::string::npos);

    StartAndStop();
    EXPECT_NE(Log().find("Database integrity check: "), std::string::npos) << Log();
    EXPECT_TRUE(AsideCopies().empty()) << Log();
    EXPECT_EQ(IntegrityCheck(databasePath), "ok");
    EXPECT_EQ(
        QueryText(databasePath, "SELECT COUNT(*) FROM Filler INDEXED BY FillerName WHERE name = 'lost'"),
        "1");
    EXPECT_NE(Log().find("Database: The indexes of the database " + databasePath + " were damaged."),
              std::string::npos)
        << Log();
}

// Damage in a table's own pages cannot be rebuilt from anything (the end of
// a leaf zeroed, as a write cut short leaves it): the file is set aside as
// it was, and the operator learns where it is and what is in it.
TEST_F(CoreControlTest, ADatabaseWhoseRowsCannotBeReadIsSetAsideUnchanged)
{
    MakeDatabase(databasePath, 69,
                 {"CREATE TABLE Filler (name TEXT)",
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                  "INSERT INTO Filler SELECT 'song ' || i FROM n"});
    ASSERT_NE(crafted::ZeroLeafEnd(databasePath, "Filler", 100), 0u);
    const std::string damaged = ReadWholeFile(databasePath);
    StartAndStop();
    const std::vector<std::string> copies = AsideCopies();
    ASSERT_EQ(copies.size(), 1u) << Log();
    EXPECT_EQ(ReadWholeFile(copies[0]), damaged);
    EXPECT_NE(Log().find(SetAsideNotice(copies[0])), std::string::npos) << Log();
    EXPECT_EQ(IntegrityCheck(databasePath), "ok");
    EXPECT_EQ(StoredVersion(databasePath), "69");
}

// Damage that no row reads through (a page past the end that nothing uses,
// a wrong count of a table page's free bytes) cannot be rebuilt in place,
// but every row reads: they go into a new, sound file in its place, the
// damaged file is kept aside as it was, and the operator is told.
struct OutsideDamage
{
    const char* name;
    uint32_t (*damage)(const std::string& path);
    // The check's words for it, with # for the page.
    const char* report;
};

class DamageOutsideTheRowsAtStartTest : public CoreControlTest,
                                        public testing::WithParamInterface<OutsideDamage>
{
};

TEST_P(DamageOutsideTheRowsAtStartTest, TheLibraryIsKeptWithEveryRow)
{
    const OutsideDamage& c = GetParam();
    MakeIndexedLibrary(databasePath);
    const uint32_t page = c.damage(databasePath);
    ASSERT_NE(page, 0u);
    std::string report = c.report;
    report.replace(report.find('#'), 1, std::to_string(page));
    ASSERT_NE(IntegrityCheck(databasePath).find(report), std::string::npos) << IntegrityCheck(databasePath);
    const std::string damaged = ReadWholeFile(databasePath);
    StartAndStop();
    const std::string copy = OneCopyAside(damaged);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(IntegrityCheck(databasePath), "ok");
    EXPECT_EQ(QueryText(databasePath, "SELECT COUNT(DISTINCT name) FROM Filler"), "3000");
    EXPECT_EQ(StoredVersion(databasePath), "69");
    EXPECT_NE(
        Log().find("Database: The database " + databasePath +
                   " was damaged outside its stored rows. Lumivox copied every row into a new, sound "
                   "file in its place.\n\nEvery song, arrangement and playlist was kept, and so were the "
                   "changes not yet sent to the server. The damaged file was kept as " +
                   copy + ".\n"),
        std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("started a new, empty library"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Please contact"), std::string::npos) << Log();
    EXPECT_FALSE(std::filesystem::exists(databasePath + ".clean")) << "checked again at the next start";
    EXPECT_FALSE(std::filesystem::exists(databasePath + ".rescue")) << "told";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamageOutsideTheRowsAtStartTest,
    testing::Values(OutsideDamage{"UnusedPagePastTheEnd", crafted::AppendUnusedPage, "Page # is never used"},
                    OutsideDamage{"WrongFragmentationOnATableLeaf",
                                  [](const std::string& path)
                                  { return crafted::MisreportFragmentation(path, "Filler", 5); },
                                  "Fragmentation of 0 bytes reported as 5 on page #"}),
    [](const testing::TestParamInfo<OutsideDamage>& info) { return std::string(info.param.name); });

// A start whose stop handler never runs, as when the program is killed.
void StartWithoutStop(const std::string& = std::string())
{
    {
        ClsCoreControl application;
        application.StartCore();
        ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
        application.StopCore();
    }
    // What the process's end would free.
    ClsDataManager::DestroyInstance();
    ClsDownloadManager::DestroyInstance();
    ClsMessageView::ReleaseShared();
    ClsSettings::Destroy();
    ClsKeyboardManager::Delete();
    ClsDatabase::Destroy();
}

// A library of 30 songs (or as many as said), 2,000 plays of them and 300
// changes not yet sent to the server, synchronised once.
void MakeRescueLibrary(const std::string& path, int32_t songs = 30)
{
    const std::string count = std::to_string(songs);
    const std::string songRows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                 count +
                                 ") INSERT INTO Songs (id, lvxID, productID, directory, title, subtitle, "
                                 "version) SELECT i, i, 'p' || i, 'd' || i, 'Song ' || i, '', 1 FROM n";
    const std::string playRows =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO Plays (id, idUser, idSong, datetime, length, externalScreen, "
        "subscribed, uploaded) SELECT i, 1, i % " +
        count + " + 1, 45000 + i, 180, 0, 1, 45000 + i FROM n";
    MakeDatabase(
        path, 69,
        {"INSERT INTO Users (id, email, password, salt, name, stripeID, maxClients) VALUES (1, "
         "'singer@example.org', '', '', 'Singer', '', 1)",
         songRows.c_str(), playRows.c_str(),
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO "
         "Changes (id, idTable, idObject, idUser, datetime, change, object, uploaded) SELECT i, 1, i, "
         "1, 46000 + i, 1, '{\"title\":\"edited ' || i || '\"}', NULL FROM n",
         "INSERT OR REPLACE INTO Settings (key, value) VALUES ('changeLastSychronization', "
         "'2024-05-01 10:00:00')"});
}

// One byte of a table page's header, its count of cells, made smaller: the
// rows past the count, or under the lost cell of an interior page, no
// longer read. Every row that reads is kept, the damaged file is kept
// aside, the operator is told plainly that rows may have been lost and
// where, the whole library is asked of the server again, and the file is
// checked in full at the next start.
struct LostRowsCase
{
    const char* name;
    const char* table;
    bool interior;
    unsigned char fewer;
    // The rows left without the rows they refer to.
    bool orphans;
    int32_t songs = 30;
};

void PrintTo(const LostRowsCase& c, std::ostream* out)
{
    *out << c.name;
}

class LostRowsAtStartTest : public CoreControlTest, public testing::WithParamInterface<LostRowsCase>
{
};

TEST_P(LostRowsAtStartTest, EveryRowThatReadsIsKeptAndTheLossTold)
{
    const LostRowsCase& c = GetParam();
    MakeRescueLibrary(databasePath, c.songs);
    const std::string table = c.table;
    const std::string ids =
        "SELECT group_concat(id) FROM (SELECT id FROM " + table + " NOT INDEXED ORDER BY id)";
    const std::string count = "SELECT COUNT(*) FROM " + table + " NOT INDEXED";
    const std::string before = QueryText(databasePath, count.c_str());
    ASSERT_NE(crafted::LowerCellCount(databasePath, table, c.interior, c.fewer), 0u);
    const std::string reachable = QueryText(databasePath, ids.c_str());
    const std::string reachableCount = QueryText(databasePath, count.c_str());
    ASSERT_LT(std::stoi(reachableCount), std::stoi(before));
    const std::string damaged = ReadWholeFile(databasePath);

    StartAndStop();
    const std::string copy = OneCopyAside(damaged);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(IntegrityCheck(databasePath), "ok");
    EXPECT_EQ(QueryText(databasePath, ids.c_str()), reachable) << "every row that read, and no other";
    for (const char* other : {"Songs", "Plays", "Changes"})
        if (table != other)
            EXPECT_EQ(QueryText(databasePath, (std::string("SELECT COUNT(*) FROM ") + other).c_str()),
                      other == std::string("Songs")   ? std::to_string(c.songs)
                      : other == std::string("Plays") ? "2000"
                                                      : "300");
    std::string orphans;
    if (c.orphans)
    {
        const std::string orphaned =
            QueryText(databasePath, "SELECT COUNT(*) FROM Plays WHERE idSong NOT IN (SELECT id FROM Songs)");
        ASSERT_NE(orphaned, "0");
        orphans =
            " The check of the new file found " + orphaned + " rows that refer to rows missing from Songs.";
    }
    EXPECT_NE(Log().find("Database: The database " + databasePath +
                         " was damaged, and some rows may have been "
                         "lost: rows of " +
                         table +
                         " could not all be read. Lumivox copied every row that "
                         "could still be read into a new file in its place; the damaged file was kept as " +
                         copy + "." + orphans +
                         "\n\nLumivox fetches the whole library from the server "
                         "again, which brings back what the server holds. " +
                         (table == "Plays" ? "Plays are only sent to the server, never fetched from it: those "
                                             "lost do not come back. "
                                           : "") +
                         (table == "Changes" ? "Changes made here and not yet sent to the server that could "
                                               "not be read are lost.\n"
                                             : "The changes not yet sent to the server were kept.\n")),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("Every song, arrangement and playlist was kept"), std::string::npos) << Log();
    EXPECT_EQ(QueryText(databasePath, "SELECT value FROM Settings WHERE key = 'changeLastSychronization'"),
              "")
        << "the whole library asked for again";
    EXPECT_FALSE(std::filesystem::exists(databasePath + ".clean")) << "checked again at the next start";
    EXPECT_FALSE(std::filesystem::exists(databasePath + ".rescue")) << "told";
}

INSTANTIATE_TEST_SUITE_P(Cases, LostRowsAtStartTest,
                         testing::Values(LostRowsCase{"SongsLeaf", "Songs", false, 1, true},
                                         LostRowsCase{"PlaysLeaf", "Plays", false, 5, false},
                                         LostRowsCase{"SongsInterior", "Songs", true, 1, true, 1000},
                                         LostRowsCase{"PlaysInterior", "Plays", true, 1, false},
                                         LostRowsCase{"ChangesLeaf", "Changes", false, 3, false}),
                         [](const testing::TestParamInfo<LostRowsCase>& info)
                         { return std::string(info.param.name); });

// A file cut inside its last page, a leaf of the plays, the first of its
// plays at the page's end. By a few bytes SQLite's own check passes while
// the play whose cell held them reads with values it never had; by more,
// plays read as rowid 0 and empty values, or no row of the file reads at
// all. The plays whose cells lost bytes are not kept, every other row is;
// cut of more than its cells hold, the page leaves the tree, and so it does
// missing whole, when SQLite opens the file no more, with the changes whose
// cells the page before it lost. The operator is told which rows may have
// been lost and where the damaged file is, and the whole library is asked of
// the server again.
struct CutPlaysCase
{
    uintmax_t bytes;
    // The first plays of the page whose cells lost bytes; all is every one.
    int64_t lost;
    // The changes on the page before it that lost bytes.
    int64_t changesLost = 0;
};
constexpr int64_t all = -1;

void PrintTo(const CutPlaysCase& c, std::ostream* out)
{
    *out << c.bytes << " bytes";
}

class CutPlaysPageAtStartTest : public CoreControlTest, public testing::WithParamInterface<CutPlaysCase>
{
};

TEST_P(CutPlaysPageAtStartTest, NoPlayIsKeptWithValuesItNeverHadAndTheLossIsTold)
{
    const CutPlaysCase& c = GetParam();
    MakeRescueLibrary(databasePath);
    QueryText(databasePath,
              "INSERT INTO Plays SELECT id + 2000, idUser, idSong, datetime, length, externalScreen, "
              "subscribed, uploaded FROM Plays WHERE id <= 300 RETURNING id");
    ASSERT_EQ(QueryText(databasePath, "SELECT name || ' ' || pagetype FROM dbstat WHERE pageno = (SELECT "
                                      "MAX(pageno) FROM dbstat)"),
              "Plays leaf");
    // The page holds the plays added last, the first of them at its end.
    const int64_t onPage = std::stoll(
        QueryText(databasePath, "SELECT ncell FROM dbstat WHERE pageno = (SELECT MAX(pageno) FROM dbstat)"));
    const int64_t lost = c.lost == all ? onPage : c.lost;
    ASSERT_LE(lost, onPage);
    const std::string columns = "id || ' ' || idUser || ' ' || idSong || ' ' || datetime || ' ' || length || "
                                "' ' || externalScreen || ' ' || subscribed || ' ' || uploaded";
    const std::string rows = "SELECT " + columns + " FROM Plays NOT INDEXED ORDER BY id";
    const std::string intact =
        crafted::Query(databasePath, "SELECT " + columns + " FROM Plays WHERE id <= " +
                                         std::to_string(2300 - onPage) + " OR id > " +
                                         std::to_string(2300 - onPage + lost) + " ORDER BY id");
    std::filesystem::resize_file(databasePath, std::filesystem::file_size(databasePath) - c.bytes);
    const std::string damaged = ReadWholeFile(databasePath);

    StartAndStop();
    const std::string copy = OneCopyAside(damaged);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(IntegrityCheck(databasePath), "ok");
    EXPECT_EQ(crafted::Query(databasePath, rows), intact) << "every play as it was stored, and none other";
    EXPECT_EQ(QueryText(databasePath, "SELECT COUNT(*) FROM Plays"), std::to_string(2300 - lost));
    EXPECT_EQ(QueryText(databasePath, "SELECT COUNT(*) FROM Songs"), "30");
    EXPECT_EQ(QueryText(databasePath, "SELECT COUNT(*) FROM Changes"), std::to_string(300 - c.changesLost));
    EXPECT_NE(
        Log().find("Database: The database " + databasePath +
                   " was damaged, and some rows may have been lost: rows of " +
                   (c.changesLost > 0 ? "Changes and Plays" : "Plays") +
                   " could not all be read. Lumivox copied every row that could still be read into a new "
                   "file in its place; the damaged file was kept as " +
                   copy +
                   ".\n\nLumivox fetches the whole library from the server again, which brings "
                   "back what the server holds. Plays are only sent to the server, never fetched from "
                   "it: those lost do not come back. " +
                   (c.changesLost > 0 ? "Changes made here and not yet sent to the server that could not be "
                                        "read are lost.\n"
                                      : "The changes not yet sent to the server were kept.\n")),
        std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("Every song, arrangement and playlist was kept"), std::string::npos) << Log();
    EXPECT_NE(QueryText(databasePath, "SELECT value FROM Settings WHERE key = 'changeLastSychronization'"),
              "2024-05-01 10:00:00")
        << "the whole library asked for again";
    EXPECT_FALSE(std::filesystem::exists(databasePath + ".clean")) << "checked again at the next start";
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutPlaysPageAtStartTest,
                         testing::Values(CutPlaysCase{1, 1}, CutPlaysCase{4, 1}, CutPlaysCase{8, 1},
                                         CutPlaysCase{12, 1}, CutPlaysCase{100, 5},
                                         CutPlaysCase{4096 - 100, all}, CutPlaysCase{4096, all},
                                         CutPlaysCase{4096 + 100, all, 3}),
                         [](const testing::TestParamInfo<CutPlaysCase>& info)
                         { return "By" + std::to_string(info.param.bytes); });

// A rescue whose run ends before the operator could be told (killed once
// the new file took the old one's place): the next start finds the file
// sound, keeps the one copy aside, tells what was done and asks for the
// whole library again; the start after says nothing more.
TEST_F(CoreControlTest, ARescueEndedBeforeItWasToldIsToldAtTheNextStart)
{
    MakeRescueLibrary(databasePath);
    ASSERT_NE(crafted::LowerCellCount(databasePath, "Plays", false, 5), 0u);
    ASSERT_NO_FATAL_FAILURE(StartWithoutStop());
    const std::vector<std::string> copies = AsideCopies();
    ASSERT_EQ(copies.size(), 1u) << Log();
    QueryText(databasePath,
              "UPDATE Settings SET value = '2024-05-01 10:00:00' WHERE key = 'changeLastSychronization' "
              "RETURNING value");
    ClsLog::Close();
    std::filesystem::remove(logPath);
    ClsLog::Open(logPath.c_str(), false);

    StartAndStop();
    EXPECT_EQ(AsideCopies(), copies);
    EXPECT_NE(Log().find("Database: The database " + databasePath +
                         " was damaged, and some rows may have been lost: rows of Plays could not all be "
                         "read. Lumivox copied every row that could still be read into a new file in its "
                         "place; the damaged file was kept as " +
                         copies[0] + "."),
              std::string::npos)
        << Log();
    EXPECT_EQ(QueryText(databasePath, "SELECT value FROM Settings WHERE key = 'changeLastSychronization'"),
              "");
    EXPECT_FALSE(std::filesystem::exists(databasePath + ".rescue"));
    ClsLog::Close();
    std::filesystem::remove(logPath);
    ClsLog::Open(logPath.c_str(), false);
    StartAndStop();
    EXPECT_EQ(Log().find("Database: "), std::string::npos) << Log();
    EXPECT_EQ(AsideCopies(), copies);
}

// After a clean end, the file as that end left it (its size, modification
// time and change counter) is trusted without the full check: damage that
// changed none of them (an index page's count of free bytes, written by
// the test outside SQLite) goes unseen. After an end without the stop
// handler, or a change made by another program, the full check finds it
// and the indexes are built again.
struct EndCase
{
    const char* name;
    // What happens between the clean end and the damaged start.
    void (*between)(const std::string& databasePath);
    bool checkedInFull;
};

class StartCheckAfterAnEndTest : public CoreControlTest, public testing::WithParamInterface<EndCase>
{
};

TEST_P(StartCheckAfterAnEndTest, TheFullCheckRunsUnlessTheFileIsAsACleanEndLeftIt)
{
    const EndCase& c = GetParam();
    MakeIndexedLibrary(databasePath);
    StartAndStop();
    ASSERT_EQ(Log().find("Database check skipped"), std::string::npos)
        << "the first start had no clean end before it";
    c.between(databasePath);
    const auto modified = std::filesystem::last_write_time(databasePath);
    ASSERT_NE(crafted::MisreportFragmentation(databasePath, "FillerName", 5), 0u);
    std::filesystem::last_write_time(databasePath, modified);
    const std::string damaged = ReadWholeFile(databasePath);
    ASSERT_NE(IntegrityCheck(databasePath), "ok");
    ClsLog::Close();
    std::filesystem::remove(logPath);
    ClsLog::Open(logPath.c_str(), false);

    StartAndStop();
    EXPECT_EQ(Log().find("Database check skipped: the file is as the last clean end left it\n") !=
                  std::string::npos,
              !c.checkedInFull)
        << Log();
    EXPECT_EQ(Log().find("Database: The indexes of the database " + databasePath + " were damaged.") !=
                  std::string::npos,
              c.checkedInFull)
        << Log();
    EXPECT_EQ(IntegrityCheck(databasePath) == "ok", c.checkedInFull);
    EXPECT_EQ(QueryText(databasePath, "SELECT COUNT(*) FROM Filler"), "3000");
    EXPECT_TRUE(AsideCopies().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartCheckAfterAnEndTest,
    testing::Values(EndCase{"CleanEnd", [](const std::string&) {}, false},
                    EndCase{"EndWithoutTheStopHandler", StartWithoutStop, true},
                    EndCase{"ChangedByAnotherProgram",
                            [](const std::string& path) {
                                QueryText(
                                    path,
                                    "UPDATE Filler SET name = 'song 1' WHERE name = 'song 1' RETURNING name");
                            },
                            true}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A database that cannot be written is no damaged one: it stays where it
// is, and the operator learns why the program cannot go on.
TEST_F(CoreControlTest, AReadOnlyDatabaseIsKeptAndReported)
{
    MakeDatabase(databasePath, 68, {"INSERT INTO Settings (key, value) VALUES ('zoom', '2')"});
    ASSERT_EQ(chmod(databasePath.c_str(), 0444), 0);
    {
        // The mode alone does not stop root, who may run this test.
        ClsFaultVfs::ClsScope files;
        ClsFaultVfs::OpenDatabasesReadOnly(true);
        StartAndStop();
    }
    EXPECT_TRUE(AsideCopies().empty()) << Log();
    EXPECT_NE(Log().find("Error: The database " + databasePath +
                         " is read-only: Lumivox cannot save anything to it.\n\nMake the file writable, then "
                         "start Lumivox again."),
              std::string::npos)
        << Log();
    EXPECT_EQ(StoredVersion(databasePath), "68");
    EXPECT_EQ(QueryText(databasePath, "SELECT value FROM Settings WHERE key = 'zoom'"), "2");
    EXPECT_EQ(Log().find("Please contact"), std::string::npos) << "the operator can mend it";
}

// A full disk is said as such, with the folder to make room in.
TEST_F(CoreControlTest, AFullDiskIsNamedWithItsFolder)
{
    MakeDatabase(databasePath, 68, {});
    {
        ClsFaultVfs::ClsScope faults;
        ClsFaultVfs::Arm(ClsFaultVfs::Fault::Full, 1);
        StartAndStop();
        EXPECT_TRUE(ClsFaultVfs::Fired());
    }
    EXPECT_TRUE(AsideCopies().empty());
    EXPECT_NE(Log().find("Error: The disk is full: Lumivox cannot write to its folder " + folder.Path() +
                         ".\n\nMake room on the disk, then start Lumivox again."),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("Please contact"), std::string::npos) << "the operator can mend it";
}

// A sound library that only could not be read this time (locked by another
// process past the timeout, an I/O error) stays where it is: setting it
// aside would make it vanish from view.
TEST_F(CoreControlTest, ADatabaseThatFailsToOpenForAPassingReasonIsKept)
{
    MakeDatabase(databasePath, 69, {"INSERT INTO Settings (key, value) VALUES ('zoom', '2')"});
    for (ClsFaultVfs::Fault fault : {ClsFaultVfs::Fault::Busy, ClsFaultVfs::Fault::IoError})
    {
        {
            ClsFaultVfs::ClsScope faults;
            ClsFaultVfs::Arm(fault, 1);
            StartAndStop();
            EXPECT_TRUE(ClsFaultVfs::Fired()) << ClsFaultVfs::Name(fault);
        }
        EXPECT_TRUE(AsideCopies().empty()) << ClsFaultVfs::Name(fault);
        EXPECT_EQ(QueryText(databasePath, "SELECT value FROM Settings WHERE key = 'zoom'"), "2");
        EXPECT_NE(Log().find("The database file is kept as it is\n"), std::string::npos) << Log();
        // The file and the cause.
        EXPECT_NE(Log().find("Error: Failed to open database " + databasePath + ": " +
                             (fault == ClsFaultVfs::Fault::Busy ? "database is locked" : "disk I/O error") +
                             "\n\nPlease contact"),
                  std::string::npos)
            << Log();
    }
}

TEST_F(CoreControlTest, AStoredVersionThatIsNoNumberIsReportedAndTheFileKept)
{
    MakeDatabase(databasePath, 69, {"UPDATE Settings SET value = 'sixty-nine' WHERE key = 'version'"});
    StartAndStop();
    EXPECT_NE(Log().find("Error: The stored schema version \"sixty-nine\" is not a whole number"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(AsideCopies().empty());
    EXPECT_EQ(StoredVersion(databasePath), "sixty-nine");
}

// A database that cannot be opened for a cause the operator can mend: the
// cause is named with what to do, and the file or folder stays as it is.
TEST_F(CoreControlTest, AFolderInPlaceOfTheDatabaseIsNamedAsTheCause)
{
    std::filesystem::create_directory(databasePath);
    StartAndStop();
    EXPECT_NE(Log().find("Error: A folder stands where the database file belongs:\n\n" + databasePath +
                         "\n\nMove or rename that folder, then start Lumivox again.\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("Please contact"), std::string::npos) << "the operator can mend it";
    EXPECT_TRUE(std::filesystem::is_directory(databasePath));
    EXPECT_TRUE(AsideCopies().empty());
}

// SQLite opens no database at a path this long: the notice says so, with the
// path shortened in its middle so that it fits the window; the log keeps it
// whole.
TEST_F(CoreControlTest, ADataFolderPathTooLongForTheDatabaseIsNamedAsTheCause)
{
    std::string data = folder.Path();
    while (data.size() + std::strlen("client.db") <= LongestDatabasePath())
    {
        data += std::string(60, 'f') + "/";
        std::filesystem::create_directory(data);
    }
    SetDataFolder(data);
    const std::string path = data + "client.db";
    StartAndStop();
    const std::string shown = path.substr(0, 40) + "\u2026" + path.substr(path.size() - 59);
    EXPECT_NE(Log().find("Error: The path of the database is too long: " + std::to_string(path.size()) +
                         " bytes, where at most " + std::to_string(LongestDatabasePath()) + " can be used.\n\n" +
                         shown + "\n\nGive Lumivox a data folder with a shorter path (XDG_DATA_HOME), then "
                                 "start Lumivox again.\n"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("Failed to open database " + path), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Please contact"), std::string::npos) << "the operator can mend it";
}

TEST_F(CoreControlTest, UnreadableSettingsAreReportedAndTheFileSetAsideForTheNextStart)
{
    {
        ClsDatabase database;
        ASSERT_TRUE(database.Open(ClsString::FromText(databasePath.c_str()), 1000));
        ASSERT_TRUE(database.Execute(ClsString::FromText("CREATE TABLE Settings (other TEXT)")));
    }
    StartAndStop();
    EXPECT_NE(Log().find("Database error : The Settings table cannot be read\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Error: The Settings table cannot be read\n\nPlease contact Lumivox support\n"),
              std::string::npos)
        << Log();
    EXPECT_FALSE(std::filesystem::exists(databasePath));
    const std::vector<std::string> copies = AsideCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(QueryText(copies[0], "SELECT sql FROM sqlite_master"), "CREATE TABLE Settings (other TEXT)");
}

TEST_F(CoreControlTest, SetAsideOnRequestStartsWithAnEmptyDatabase)
{
    {
        ClsDatabase database;
        ASSERT_TRUE(database.Open(ClsString::FromText(databasePath.c_str()), 1000));
        ASSERT_TRUE(database.Execute(
            ClsString::FromText("CREATE TABLE Settings (key TEXT NOT NULL,value TEXT NOT NULL)")));
        ASSERT_TRUE(database.Execute(ClsString::FromText("INSERT INTO Settings VALUES ('zoom', '2')")));
    }
    StartAndStop(true);
    const std::vector<std::string> copies = AsideCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(QueryText(copies[0], "SELECT value FROM Settings WHERE key = 'zoom'"), "2");
    EXPECT_EQ(QueryText(databasePath, "SELECT value FROM Settings WHERE key = 'zoom'"), "(no row)");
    EXPECT_TRUE(HasSettingsTable(databasePath));
}

TEST_F(CoreControlTest, SetAsideRequestWithoutADatabaseJustStarts)
{
    StartAndStop(true);
    EXPECT_TRUE(AsideCopies().empty());
    EXPECT_TRUE(HasSettingsTable(databasePath));
    EXPECT_EQ(Log().find("Error"), std::string::npos) << Log();
}

// Every name the file could be set aside under is taken (one a second, for
// longer than a start-up lasts): the operator learns that the library that
// opens is the old one.
TEST_F(CoreControlTest, ASetAsideRequestThatCannotMoveTheFileIsSaid)
{
    MakeDatabase(databasePath, 69, {"INSERT INTO Settings (key, value) VALUES ('zoom', '2')"});
    const auto now = std::chrono::system_clock::now();
    for (int second = 0; second < 300; ++second)
    {
        const time_t when = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(second));
        tm parts{};
        ASSERT_NE(gmtime_r(&when, &parts), nullptr);
        char name[64];
        ASSERT_NE(strftime(name, sizeof name, "client_%Y_%m_%d_%H_%M_%S.db", &parts), 0u);
        folder.File(name, "taken");
    }
    StartAndStop(true);
    EXPECT_EQ(QueryText(databasePath, "SELECT value FROM Settings WHERE key = 'zoom'"), "2");
    const std::string log = Log();
    const size_t notice =
        log.find("Database: The database could not be set aside as " + folder.Path() + "client_");
    ASSERT_NE(notice, std::string::npos) << log;
    EXPECT_EQ(log.find(".db.\n\nLumivox goes on with the library it had.\n", notice),
              log.find(".db.", notice))
        << log;
}

TEST_F(CoreControlTest, AWindowThatCannotBeSetUpIsReported)
{
    ClsCoreControl application;
    application.setUpOperatorView = [] { return false; };
    application.StartCore();
    ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
    ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
    application.StopCore();
    EXPECT_NE(
        Log().find("Error: The Lumivox window could not be set up.\n\nPlease contact Lumivox support\n"),
        std::string::npos)
        << Log();
}

TEST_F(CoreControlTest, CrashReportOfAnEarlierRunIsOfferedAndKept)
{
    folder.File(CrashReportName, "report");
    StartAndStop();
    EXPECT_NE(Log().find("Diagnostics: Lumivox quit unexpectedly.\n\nDo you want to send information back to "
                         "Lumivox to help fix this issue?\n\n(This contains no user information.)\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(ReadWholeFile(folder.Path() + CrashReportName), "report");
}

// The operator answers on the dialog host, one question at a time: the
// crash question first, then the database error, whose Quit ends the
// program; each with its buttons bound to the host.
TEST_F(CoreControlTest, StartUpQuestionsAreDialogsOnTheHost)
{
    auto host = ClsPointer<ClsView>::FromObject(new ClsView());
    host->SetSize(1200, 800, 0, 0, 0);
    ViewPointerState().dialogHost = host;
    std::filesystem::create_directory(databasePath);
    folder.File(CrashReportName, "report");
    ClsCoreControl application;
    application.StartCore();
    ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
    ASSERT_EQ(host->modalChildren.count, 1);
    auto& crash = static_cast<ClsQuestionView&>(*host->ActiveModal());
    ASSERT_EQ(crash.ButtonCount(), 2);
    EXPECT_STREQ(crash.Button(0).Caption().Text().CStr(), "Yes");
    EXPECT_STREQ(crash.Button(1).Caption().Text().CStr(), "No");

    EXPECT_TRUE(crash.Button(1).OnClick(0, 0));
    ASSERT_EQ(host->modalChildren.count, 1);
    auto& error = static_cast<ClsQuestionView&>(*host->ActiveModal());
    ASSERT_EQ(error.ButtonCount(), 1);
    EXPECT_STREQ(error.Button(0).Caption().Text().CStr(), "Quit");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + CrashReportName));
    bool archived = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        archived |= entry.path().filename().string().rfind("lumivox-(", 0) == 0;
    EXPECT_TRUE(archived);
    ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
    application.StopCore();
    ViewPointerState().dialogHost.Clear();
}

// A log that cannot be written (a folder in its place) is said in the
// window, once: not again at the next tick.
TEST_F(CoreControlTest, ALogThatCannotBeWrittenIsSaidOnceInTheWindow)
{
    auto host = ClsPointer<ClsView>::FromObject(new ClsView());
    host->SetSize(1200, 800, 0, 0, 0);
    ViewPointerState().dialogHost = host;
    ClsLog::Close();
    const std::string blocked = folder.Path() + "blocked.log";
    std::filesystem::create_directory(blocked);
    ClsLog::Open(blocked.c_str(), true);
    // No database either: the synchronisation, whose failure would say so in
    // the same dialog, does not start.
    std::filesystem::create_directory(databasePath);
    {
        ClsCoreControl application;
        application.StartCore();
        ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
        ASSERT_EQ(host->modalChildren.count, 1);
        auto* shown = dynamic_cast<ClsMessageView*>(host->ActiveModal());
        ASSERT_NE(shown, nullptr);
        ClsMessageView& message = *shown;
        EXPECT_STREQ(message.Message().Text().CStr(),
                     ("The log cannot be written (" + blocked + ": Is a directory).\n\nLumivox goes on without it.")
                         .c_str());
        EXPECT_TRUE(message.OkButton().OnClick(0, 0));
        ASSERT_TRUE(application.SendToCore(ClsApplication::tickMessage));
        // Only the database error, whose turn came.
        ASSERT_EQ(host->modalChildren.count, 1);
        EXPECT_NE(dynamic_cast<ClsQuestionView*>(host->ActiveModal()), nullptr);
        ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
        application.StopCore();
    }
    ViewPointerState().dialogHost.Clear();
}

// Runs a function on the core thread, where the operator's presses come.
class ClsOnCore : public ClsMessageTarget
{
public:
    explicit ClsOnCore(std::function<void()> work) : work(std::move(work)) {}
    bool OnMessage(int32_t, uint64_t) override
    {
        work();
        return true;
    }

private:
    std::function<void()> work;
};

// The crash report offered at a start whose database failed (so that no
// synchronisation talks to the server meanwhile), answered on the host.
class CrashReportUploadTest : public CoreControlTest
{
protected:
    void SetUp() override
    {
        CoreControlTest::SetUp();
        ClsTestCertificates::Get().TrustTestCa();
        host->SetSize(1200, 800, 0, 0, 0);
        ViewPointerState().dialogHost = host;
        std::filesystem::create_directory(databasePath);
        std::filesystem::create_directory(folder.Path() + "archives");
        folder.File(CrashReportName, "report");
    }
    void TearDown() override
    {
        ViewPointerState().dialogHost.Clear();
        CoreControlTest::TearDown();
    }
    void StartServer()
    {
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        ASSERT_TRUE(certificates.ok);
        ASSERT_TRUE(server.Start("rest_server.py", {"--port", std::to_string(TestHttpsPort()), "--cert",
                                                    certificates.Pem("server"), "--key", certificates.Key("server"),
                                                    "--archives", folder.Path() + "archives"}));
    }
    // Starts and presses the crash question's button.
    void Answer(ClsCoreControl& application, const char* caption)
    {
        application.StartCore();
        ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
        EXPECT_EQ(Press(application, caption), (std::vector<std::string>{"Yes", "No"}));
    }
    // On the core thread: presses the button with the caption on the
    // question on show; the question's captions.
    std::vector<std::string> Press(ClsCoreControl& application, const char* caption)
    {
        std::vector<std::string> captions;
        bool pressed = false;
        ClsOnCore press(
            [&]
            {
                auto* question = dynamic_cast<ClsQuestionView*>(host->ActiveModal());
                if (question == nullptr) return;
                for (int32_t i = 0; i < question->ButtonCount(); ++i)
                    captions.push_back(question->Button(i).Caption().Text().CStr());
                for (int32_t i = 0; i < question->ButtonCount(); ++i)
                    if (captions[static_cast<size_t>(i)] == caption)
                    {
                        pressed = question->Button(i).OnClick(0, 0);
                        break;
                    }
            });
        EXPECT_TRUE(application.CoreLoop().Send(&press, 0, 0));
        EXPECT_TRUE(pressed) << caption;
        return captions;
    }
    // Lets the core thread poll its sockets until the condition holds.
    template <class Condition> bool TickUntil(ClsCoreControl& application, Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!application.SendToCore(ClsApplication::tickMessage)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
    bool ReportThere() const { return std::filesystem::exists(folder.Path() + CrashReportName); }
    // The archived copies of the report, named after the local time.
    std::vector<std::string> Archived() const
    {
        const std::regex archiveName(R"(lumivox-\(\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\)\.dmp)");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            if (std::regex_match(entry.path().filename().string(), archiveName)) names.push_back(entry.path());
        return names;
    }
    std::string Unzipped(const std::string& archive) const
    {
        const std::string output = folder.Path() + "unzip.out";
        if (std::system(("unzip -p '" + archive + "' > '" + output + "' 2>/dev/null").c_str()) != 0) return "failed";
        return ReadWholeFile(output);
    }

    ClsPointer<ClsView> host = ClsPointer<ClsView>::FromObject(new ClsView());
    ClsLocalServer server;
};

TEST_F(CrashReportUploadTest, AnsweredYesTheReportIsSentAsAnArchiveAndThenArchivedHere)
{
    StartServer();
    ClsCoreControl application;
    ASSERT_NO_FATAL_FAILURE(Answer(application, "Yes"));
    EXPECT_TRUE(TickUntil(application, [&] { return !ReportThere(); })) << Log();
    ASSERT_EQ(Archived().size(), 1u);
    EXPECT_EQ(ReadWholeFile(Archived()[0]), "report");
    EXPECT_EQ(Unzipped(folder.Path() + "archives/1-lumivox.dmp.zip"), "report");
    // Nothing of the upload stays behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + CrashReportName + std::string(".zip")));
    ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
    application.StopCore();
}

// The server cannot be reached: the report stays, and the operator chooses
// between trying again at the next start ("Yes") and giving up ("No").
TEST_F(CrashReportUploadTest, AReportThatCannotBeSentIsKeptUnlessTheOperatorGivesUp)
{
    const std::string retry = "Diagnostics: Lumivox failed to send information to Lumivox.\n\nDo you want to retry "
                              "again next time?";
    size_t asked = 0;
    for (const char* answer : {"Yes", "No"})
    {
        SCOPED_TRACE(answer);
        ++asked;
        folder.File(CrashReportName, "report");
        ClsCoreControl application;
        // Quit only lets the next question come.
        application.quitAnswer = [](ClsView*, const ClsPointer<ClsView>&) { return true; };
        ASSERT_NO_FATAL_FAILURE(Answer(application, "Yes"));
        EXPECT_TRUE(TickUntil(application, [&] { return Count(Log(), retry) == asked; })) << Log();
        EXPECT_EQ(ReadWholeFile(folder.Path() + CrashReportName), "report");
        EXPECT_FALSE(std::filesystem::exists(folder.Path() + CrashReportName + std::string(".zip")));
        // The database's error came first; then the question.
        EXPECT_EQ(Press(application, "Quit"), std::vector<std::string>{"Quit"});
        EXPECT_EQ(Press(application, answer), (std::vector<std::string>{"Yes", "No"}));
        EXPECT_EQ(ReportThere(), strcmp(answer, "Yes") == 0);
        EXPECT_EQ(Archived().size(), strcmp(answer, "Yes") == 0 ? 0u : 1u);
        ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
        application.StopCore();
    }
}

// A signed-in start against the server's library, whose playlists play
// songs not yet downloaded, on a database of the test's making.
class PlaylistDownloadOfferTest : public CrashReportUploadTest
{
protected:
    static constexpr int64_t userId = (int64_t{3} << 32) + 1;
    static constexpr int64_t sessionId = (int64_t{5} << 32) + 7;

    // Not the crash report's start: the database opens, the library comes.
    void SetUp() override
    {
        CoreControlTest::SetUp();
        ClsTestCertificates::Get().TrustTestCa();
        host->SetSize(1200, 800, 0, 0, 0);
        ViewPointerState().dialogHost = host;
        ASSERT_NO_FATAL_FAILURE(StoreSession());
        ClsSyncLibrary library = Library();
        library.idUser = userId;
        std::string fixtures = library.FixturesJson();
        ASSERT_FALSE(fixtures.empty());
        fixtures.insert(fixtures.rfind('}'), R"(,"/sessions/":[{"id":)" + std::to_string(sessionId) +
                                                 R"(,"value":"token-1","idUser":)" + std::to_string(userId) + "}]");
        ASSERT_TRUE(WriteTextFile(folder.Path() + "fixtures.json", fixtures));
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        ASSERT_TRUE(server.Start("rest_server.py", {"--port", std::to_string(TestHttpsPort()), "--cert",
                                                    certificates.Pem("server"), "--key", certificates.Key("server"),
                                                    "--fixtures", folder.Path() + "fixtures.json"}));
    }
    // The library the server holds.
    virtual ClsSyncLibrary Library() const { return ClsSyncLibrary(); }
    void StoreSession()
    {
        ClsDatabase& database = ClsDatabase::Instance();
        ClsString error;
        ASSERT_TRUE(database.Open(ClsString::FromText(databasePath.c_str()), 1000));
        ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
        ClsSession session;
        session.id = sessionId;
        session.value = ClsString::FromText("token-1");
        session.idUser = userId;
        session.user = ClsPointer<ClsUser>::FromObject(new ClsUser);
        session.user->id = userId;
        session.user->email = ClsString::FromText("singer@example.org");
        ASSERT_TRUE(session.Insert());
        ClsVariant stored = ClsVariant::FromString(ClsString::FromText(std::to_string(sessionId).c_str()));
        ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText("session"), stored));
        ClsSettings::Destroy();
        ASSERT_TRUE(database.Close());
    }
};

// The operator says Yes to the download of the playlists' songs, but the
// playlists cannot be read any more: he is told that nothing was downloaded.
TEST_F(PlaylistDownloadOfferTest, PlaylistsThatCannotBeReadForTheDownloadAreTold)
{
    const std::string offer = "Download: Do you want to automatically download songs you have in any playlists?";
    const std::string told = "The songs of the playlists could not be read: nothing was downloaded.";
    ClsCoreControl application;
    application.StartCore();
    ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
    ASSERT_TRUE(TickUntil(application, [&] { return Log().find("PATCH /changes/") != std::string::npos; })) << Log();
    // As the playlist list's Synchronize asks, with the offer of downloads.
    ClsOnCore synchronize([] { ASSERT_TRUE(ClsDataManager::Instance()->ScheduleChangesSync(false, true)); });
    ASSERT_TRUE(application.CoreLoop().Send(&synchronize, 0, 0));
    ASSERT_TRUE(TickUntil(application, [&] { return Log().find(offer) != std::string::npos; })) << Log();
    ClsOnCore unreadable(
        [] { ASSERT_TRUE(ClsDatabase::Instance().Execute(ClsString::FromText("DROP TABLE PlaylistItems"))); });
    ASSERT_TRUE(application.CoreLoop().Send(&unreadable, 0, 0));
    EXPECT_EQ(Press(application, "Yes"), (std::vector<std::string>{"Yes", "No"}));
    // The table's loss may be told first by the sync that needs it; messages
    // wait their turn, so this one is asked of the log, where every message
    // shown stands.
    EXPECT_TRUE(TickUntil(application, [&] { return Log().find(told) != std::string::npos; })) << Log();
    ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
    application.StopCore();
}

// A library synchronised once, then damaged by one byte of a table page,
// its count of cells made smaller, before the next start.
class LibraryDamageTest : public PlaylistDownloadOfferTest
{
protected:
    size_t Pulls() const { return Count(Log(), "GET /songs/?needed=true"); }
    // A start that synchronises the library until done holds, then stops.
    void SynchroniseOnce(const std::function<bool()>& done)
    {
        ClsCoreControl application;
        application.StartCore();
        ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
        ASSERT_TRUE(TickUntil(application,
                              [&] { return Log().find("GET /playlists/") != std::string::npos && done(); }))
            << Log();
        ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
        application.StopCore();
        ASSERT_EQ(Pulls(), 1u);
    }
    // As an installation synchronised since: the next start asks only for
    // what changed, unless the rescue asks for the whole library.
    void Damage(const std::string& table, bool interior, unsigned char fewer)
    {
        QueryText(databasePath,
                  "INSERT OR REPLACE INTO Settings (key, value) VALUES ('changeLastSychronization', "
                  "'2099-05-01 10:00:00') RETURNING value");
        ASSERT_NE(crafted::LowerCellCount(databasePath, table, interior, fewer), 0u);
    }
    // The rows of the table, read while the program writes too: a busy
    // file reads as none.
    int32_t RowCount(const std::string& table) const
    {
        return std::atoi(crafted::Query(databasePath, "SELECT COUNT(*) FROM " + table + " NOT INDEXED").c_str());
    }
    // The start after the damage of table, which kept kept of its stored
    // rows: the loss is told, and the whole library asked for again makes
    // rows what they were when synchronised; then holds what is checked
    // before the stop.
    void StartAndExpectBack(const std::string& table, const std::function<std::string()>& rows,
                            const std::string& synchronised, int32_t kept, int32_t stored,
                            const std::function<void()>& then)
    {
        ClsCoreControl application;
        application.StartCore();
        ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
        ExpectLossTold(table);
        EXPECT_TRUE(TickUntil(application, [&] { return Pulls() == 2u && rows() == synchronised; }))
            << table << " " << kept << " of " << stored << " after the rescue, " << RowCount(table)
            << " after the full sync\n"
            << Log();
        then();
        ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
        application.StopCore();
    }
    // What the start after the damage tells of it.
    void ExpectLossTold(const std::string& table)
    {
        EXPECT_NE(Log().find("was damaged, and some rows may have been lost: rows of " + table +
                             " could not all be read."),
                  std::string::npos)
            << Log();
        EXPECT_NE(Log().find("Lumivox fetches the whole library from the server again, which brings back "
                             "what the server holds. The changes not yet sent to the server were kept."),
                  std::string::npos)
            << Log();
    }
};

// Songs lost to one damaged byte of their table's page, its count of cells
// made smaller: the rescue tells the loss and asks for the whole library
// again, and the server's copy of every song lost comes back.
class SongsLostToDamageTest : public LibraryDamageTest, public testing::WithParamInterface<int>
{
};

TEST_P(SongsLostToDamageTest, ComeBackWithTheWholeLibrary)
{
    const int lost = GetParam();
    const auto songs = [&]
    { return QueryText(databasePath, "SELECT group_concat(id) FROM (SELECT id FROM Songs ORDER BY id)"); };
    const auto count = [&] { return std::stoi(QueryText(databasePath, "SELECT COUNT(*) FROM Songs")); };
    ASSERT_NO_FATAL_FAILURE(SynchroniseOnce([&] { return songs().find(',') != std::string::npos; }));
    const std::string synchronised = songs();
    ASSERT_EQ(count(), ClsSyncLibrary().songs);
    ASSERT_NO_FATAL_FAILURE(Damage("Songs", false, static_cast<unsigned char>(lost)));
    ASSERT_EQ(count(), ClsSyncLibrary().songs - lost);
    ClsCoreControl application;
    application.StartCore();
    ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
    ExpectLossTold("Songs");
    EXPECT_TRUE(TickUntil(application, [&] { return Pulls() == 2u && songs() == synchronised; }))
        << "songs " << songs() << " of " << synchronised << "\n"
        << Log();
    EXPECT_EQ(count(), ClsSyncLibrary().songs) << "every song lost is back";
    ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
    application.StopCore();
}

INSTANTIATE_TEST_SUITE_P(Cells, SongsLostToDamageTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info)
                         { return "Lost" + std::to_string(info.param); });

// Rows held by a song that keeps its own row and its sections, lost to one
// damaged byte of their table's page (a leaf, or an interior page and the
// rows under it; a lost state leaves its regions and page behind): the
// whole library asked for again brings back every row of the songs as the
// server holds it, and none twice; the songs stay downloaded.
struct LostChildrenCase
{
    const char* table;
    bool interior;
    unsigned char fewer;
    int32_t songs;
    int32_t regionsPerState;
};

void PrintTo(const LostChildrenCase& c, std::ostream* out)
{
    *out << c.table << (c.interior ? "Interior" : "Leaf");
}

class SongChildrenLostToDamageTest : public LibraryDamageTest,
                                     public testing::WithParamInterface<LostChildrenCase>
{
protected:
    ClsSyncLibrary Library() const override
    {
        ClsSyncLibrary library;
        library.songs = library.fullSongs = GetParam().songs;
        library.regionsPerState = GetParam().regionsPerState;
        return library;
    }
};

TEST_P(SongChildrenLostToDamageTest, ComeBackAsTheServerHoldsThem)
{
    const LostChildrenCase& c = GetParam();
    const std::string table = c.table;
    // Every row the songs hold, as text.
    const auto rows = [&]
    {
        return crafted::Query(
            databasePath,
            "SELECT * FROM (SELECT 'Section ' || id || ' ' || idSong || ' ' || name || ' ' || sequence FROM "
            "Sections UNION ALL SELECT 'State ' || id || ' ' || idSong || ' ' || name || ' ' || duration FROM "
            "States UNION ALL SELECT 'Region ' || id || ' ' || idState || ' ' || type || ' ' || filename || ' ' "
            "|| offset FROM Regions UNION ALL SELECT 'Page ' || id || ' ' || idState || ' ' || lyrics || ' ' || "
            "offset FROM Pages) ORDER BY 1");
    };
    const int32_t stored = c.songs * (table == "Regions" ? c.regionsPerState : 1);
    ASSERT_NO_FATAL_FAILURE(SynchroniseOnce([&] { return RowCount(table) == stored; }));
    const std::string synchronised = rows();
    QueryText(databasePath, "UPDATE Songs SET downloaded = 1 RETURNING id");
    ASSERT_NO_FATAL_FAILURE(Damage(table, c.interior, c.fewer));
    const int32_t kept = RowCount(table);
    ASSERT_LT(kept, stored);
    ASSERT_EQ(crafted::Query(databasePath, "SELECT COUNT(*) FROM Sections"), std::to_string(c.songs) + "\n");
    StartAndExpectBack(table, rows, synchronised, kept, stored,
                       [&]
                       {
                           EXPECT_EQ(QueryText(databasePath, "SELECT COUNT(*) FROM Songs WHERE downloaded = 1"),
                                     std::to_string(c.songs))
                               << "the songs on this computer stay downloaded";
                       });
}

INSTANTIATE_TEST_SUITE_P(Cases, SongChildrenLostToDamageTest,
                         testing::Values(LostChildrenCase{"Regions", false, 2, 3, 3},
                                         LostChildrenCase{"Regions", true, 1, 40, 10},
                                         LostChildrenCase{"States", false, 1, 3, 3},
                                         LostChildrenCase{"Pages", false, 1, 3, 3}),
                         [](const testing::TestParamInfo<LostChildrenCase>& info)
                         { return std::string(info.param.table) + (info.param.interior ? "Interior" : "Leaf"); });

// A user's arrangement or playlist whose row is lost to one damaged byte
// while its entries or items stay: the whole library asked for again brings
// it back as the server holds it, in place of what it left.
class UserRowsLostToDamageTest : public LibraryDamageTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(UserRowsLostToDamageTest, ComeBackAsTheServerHoldsThem)
{
    const std::string table = GetParam();
    const auto rows = [&]
    {
        return crafted::Query(
            databasePath,
            "SELECT * FROM (SELECT 'Arrangement ' || id || ' ' || idSong || ' ' || name FROM Arrangements UNION "
            "ALL SELECT 'Entry ' || id || ' ' || idArrangement || ' ' || idSection FROM ArrangementSections "
            "UNION ALL SELECT 'Playlist ' || id || ' ' || name FROM Playlists UNION ALL SELECT 'Item ' || id || "
            "' ' || idPlaylist || ' ' || idArrangement FROM PlaylistItems) ORDER BY 1");
    };
    const ClsSyncLibrary library;
    ASSERT_NO_FATAL_FAILURE(SynchroniseOnce(
        [&]
        {
            return crafted::Query(databasePath, "SELECT COUNT(*) FROM PlaylistItems") ==
                   std::to_string(library.playlists * library.itemsPerPlaylist) + "\n";
        }));
    const std::string synchronised = rows();
    const int32_t stored = RowCount(table);
    ASSERT_NO_FATAL_FAILURE(Damage(table, false, 1));
    const int32_t kept = RowCount(table);
    ASSERT_EQ(kept, stored - 1);
    StartAndExpectBack(table, rows, synchronised, kept, stored,
                       [&] { EXPECT_EQ(Log().find("Failed to save"), std::string::npos) << Log(); });
}

INSTANTIATE_TEST_SUITE_P(Tables, UserRowsLostToDamageTest, testing::Values("Arrangements", "Playlists"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(CoreControlTest, NoCrashReportNoOffer)
{
    StartAndStop();
    EXPECT_EQ(Log().find("Diagnostics"), std::string::npos) << Log();
}

TEST_F(CoreControlTest, OnlyOneApplicationObjectIsCurrent)
{
    EXPECT_EQ(ClsApplication::Current(), nullptr);
    {
        ClsCoreControl application;
        EXPECT_EQ(ClsApplication::Current(), &application);
    }
    EXPECT_EQ(ClsApplication::Current(), nullptr);
}

} // namespace

// The players go first at stop time: they still read the settings and the
// database as they let go of their tracks. A setting that another process
// adds while the program runs is not in the settings that the program
// loaded at start: a store made anew after they were freed would read it.
bool playersSawTheirStores = false;
TEST_F(CoreControlTest, PlayersAreDeletedBeforeTheStoresTheyUse)
{
    playersSawTheirStores = false;
    ClsCoreControl application;
    application.deletePlayers = []
    {
        ClsString added;
        playersSawTheirStores =
            ClsSettings::Instance().IsLoaded() &&
            !ClsSettings::Instance().GetString(ClsString::FromText("addedElsewhere"), added) &&
            ClsDatabase::Instance().IsOpen();
    };
    application.StartCore();
    ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO Settings (key, value) VALUES ('addedElsewhere', 'yes')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);
    ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
    application.StopCore();
    EXPECT_TRUE(playersSawTheirStores);
}

namespace
{
bool songPlaying = false;
}

// A window asked to close while a song plays stays open, and the operator is
// told why; stopped, it closes.
TEST_F(CoreControlTest, ClosingIsRefusedWhileASongPlays)
{
    ClsCoreControl application;
    application.playerPlaying = [] { return songPlaying; };
    application.StartCore();
    ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
    ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
    application.StopCore();
    for (const bool playing : {true, false})
    {
        songPlaying = playing;
        EXPECT_EQ(application.CanClose(), !playing);
    }
    songPlaying = false;
    // The refusal's dialog outlived the stop that releases it: release it here.
    ClsMessageView::ReleaseShared();
    const std::string log = Log();
    const size_t refusal = log.find("Please stop playback before closing.");
    ASSERT_NE(refusal, std::string::npos) << log;
    EXPECT_EQ(log.find("Please stop playback before closing.", refusal + 1), std::string::npos) << log;
}
