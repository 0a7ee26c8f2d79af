/*
 * Tests UpgradeDatabase, which takes the SQLite client database from its stored version through
 * each numbered schema step to the current version, logging "Upgraded to version = N" for each
 * step. The fixture's setUpVersion sets where the file starts, and parameterised cases start from
 * older versions with rows written there. The tests check the resulting tables, rows, indexes,
 * stored version and log. They also check that a refused write, a busy file, a killed process or
 * an unreadable version leaves the previous version and data in place. The helpers read the file
 * with SQL rather than through the settings store.
 */
#include "LibraryFixture.h"
#include "data/FaultVfs.h"

#include "data/Settings.h"
#include "library/DatabaseUpgrade.h"

#include <csignal>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// The tables of a complete database, by name.
const char* const completeTables =
    "ArrangementSections,Arrangements,Changes,Clients,Countries,Currencies,CurrencyGroupItems,CurrencyGroups,"
    "OrderItems,Orders,Pages,Plans,PlaylistItems,Playlists,Plays,PriceBandItems,PriceBands,ProductItems,"
    "Products,Regions,Sections,Sessions,Settings,SongCorrelations,SongFacts,Songs,States,Subscribables,"
    "Subscriptions,TempPlaylists,TransactionItems,Transactions,Transitions,Users";

class DatabaseUpgradeTest : public LibraryTest
{
protected:
    // Version 0 starts from a file with no schema, which AnEmptyFileBecomesACompleteDatabase
    // relies on.
    DatabaseUpgradeTest() { setUpVersion = 0; }

    // "" when the whole upgrade succeeded, else its error text.
    static std::string Upgrade()
    {
        ClsString error;
        if (UpgradeDatabase(error)) return "";
        // A failure that sets no message still returns non-empty text, so ASSERT_EQ(Upgrade(), "")
        // cannot pass on it.
        return error.IsEmpty() ? "(failed without a message)" : error.CStr();
    }
    // The stored version as the file has it, past the settings store.
    std::string StoredVersion() { return QueryText("SELECT value FROM Settings WHERE key = 'version'"); }
    std::string Tables()
    {
        // Sorted by name and joined with commas, so it compares as one string with completeTables.
        // The NOT LIKE filter leaves out SQLite's own tables, such as sqlite_sequence.
        return QueryText("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = "
                         "'table' AND name NOT LIKE 'sqlite%' ORDER BY name)");
    }
    // Tables whose definition names a temporary table: their keys would
    // point at a table that is dropped or left behind.
    std::string TablesNamingATemporaryTable()
    {
        // Tables named Temp... are skipped so a leftover temporary table does not match its own
        // name. ifnull turns the NULL of an empty group into "", so a clean schema compares equal
        // to "".
        return QueryText(
            "SELECT ifnull(group_concat(name, ','), '') FROM sqlite_master WHERE type = 'table' "
            "AND name NOT LIKE 'Temp%' AND (instr(sql, 'Temp') > 0 OR instr(sql, '_backup') > 0)");
    }
    int64_t DanglingRows() { return QueryInt("SELECT COUNT(*) FROM pragma_foreign_key_check"); }
    size_t Occurrences(const std::string& text)
    {
        const std::string log = Log();
        size_t count = 0;
        // The next search starts one past the last hit, so overlapping hits are counted too.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
};

TEST_F(DatabaseUpgradeTest, AnEmptyFileBecomesACompleteDatabase)
{
    ASSERT_EQ(Upgrade(), "");

    const std::string log = Log();
    size_t at = 0;
    // Each step's line must appear after the previous step's line, so the steps are checked as run
    // in ascending order. The trailing "\n" keeps "= 1" from matching "= 10".
    for (int32_t version = 1; version <= currentSchemaVersion; ++version)
    {
        const std::string line = "Upgraded to version = " + std::to_string(version) + "\n";
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << log;
        EXPECT_EQ(Occurrences(line), 1u) << line;
    }
    // 69 lines in all, so no step logged beyond the lines matched above.
    EXPECT_EQ(Occurrences("Upgraded to version = "), 69u);

    EXPECT_EQ(StoredVersion(), "69");
    // Defaults written by the steps; the three empty ones are stored as empty text, not left
    // missing.
    const std::pair<const char*, const char*> settings[] = {
        {"changeCutoff", ""},        {"backgroundSmall", ""},   {"background", ""},
        {"colourFrom", "858351104"}, {"colourTo", "437531392"},
    };
    for (const auto& [key, value] : settings)
    {
        const std::string sql = std::string("SELECT value FROM Settings WHERE key = '") + key + "'";
        EXPECT_EQ(QueryText(sql.c_str()), value) << key;
    }

    // TempPlaylists is left behind by the playlists' own steps.
    EXPECT_EQ(Tables(), completeTables) << "no Tracks, no States_backup, no other temporary table";
    EXPECT_EQ(TablesNamingATemporaryTable(), "");

    // Foreign key enforcement is on once the steps are done, and no row breaks a foreign key.
    EXPECT_EQ(QueryInt("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(DanglingRows(), 0);
    // The only user indexes that the complete schema has, sorted by name.
    EXPECT_EQ(QueryText("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = "
                        "'index' AND name NOT LIKE 'sqlite%' ORDER BY name)"),
              "PagesIdState,RegionsIdState,SectionsIdSong,SongFactsIdSong,StatesIdSong,TransitionsFromState,"
              "TransitionsState,TransitionsToSection");
}

// A database of an older version, built by the upgrade's own steps, with
// rows written at that version; brought to checkedAt, it holds expected, and
// then goes on to the current version.
struct OlderDatabase
{
    // Lets gtest show a failing case by its name rather than as raw bytes.
    friend void PrintTo(const OlderDatabase& database, std::ostream* out) { *out << database.name; }

    // Case name, used as the test name, so it must hold only letters and digits.
    const char* name;
    // Version that the fixture brings the file to before the rows are written.
    int32_t version;
    // SQL run at that version, in order.
    std::vector<const char*> rows;
    // Version at which expected is read, before later steps change or empty those tables.
    int32_t checkedAt;
    std::vector<std::pair<const char*, const char*>> expected; // query, its first value
};

const OlderDatabase olderDatabases[] = {
    {"LyricsOfStatesBecomePages",
     5,
     {"INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'd', "
      "'t', "
      "'', 1)",
      "INSERT INTO States(id, idSong, name, lyrics, duration) VALUES(10, 1, 'Verse', 'Sung', 20.0), (11, 1, "
      "'Chorus', 'Loud', 8.0), (12, 1, 'Intro', '', 4.0)",
      "INSERT INTO Tracks(id, idState, type, filename, offset) VALUES(1, 10, 3, 'Vocals.ogg', 1.5), (2, 11, "
      "1, "
      "'Band.ogg', 2.5)"},
     // The library is emptied at 19->20.
     19,
     {{"SELECT group_concat(idState || ':' || lyrics || '@' || offset, ',') FROM (SELECT * FROM Pages ORDER "
       "BY "
       "idState)",
       "10:Sung@1.5,11:Loud@0.0"},
      {"SELECT COUNT(*) FROM States", "3"}}},
    {"TheLibraryIsEmptiedAndTheAccountKept",
     19,
     {"INSERT INTO Users(id, email, password, salt, name, stripeToken) VALUES(1, 'a@example.org', 'p', 's', "
      "'A', '')",
      "INSERT INTO Settings(key, value) VALUES('zoom', '2')",
      "INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'd', "
      "'t', "
      "'', 1)",
      "INSERT INTO Sections(id, idSong, name, sequence) VALUES(1, 1, 'Verse', 1)",
      "INSERT INTO States(id, idSong, name, duration) VALUES(10, 1, 'Verse', 20.0)",
      "INSERT INTO Transitions(id, fromState, toSection, state, sequence) VALUES(1, 10, 1, 10, 1)",
      "INSERT INTO Tracks(id, idState, type, filename, offset) VALUES(1, 10, 1, 'Band.ogg', 0)",
      "INSERT INTO Pages(id, idState, lyrics, offset) VALUES(1, 10, 'Sung', 0)"},
     69,
     {{"SELECT (SELECT COUNT(*) FROM Songs) + (SELECT COUNT(*) FROM Sections) + (SELECT COUNT(*) FROM "
       "States) + "
       "(SELECT COUNT(*) FROM Transitions) + (SELECT COUNT(*) FROM Regions) + (SELECT COUNT(*) FROM Pages)",
       "0"},
      {"SELECT email || '/' || name FROM Users WHERE id = 1", "a@example.org/A"},
      {"SELECT value FROM Settings WHERE key = 'zoom'", "2"}}},
    {"ArrangementsAndPlaylistsGoToTheFirstUser",
     27,
     {"INSERT INTO Users(id, email, password, salt, name, stripeToken, maxClients) VALUES(5, "
      "'b@example.org', "
      "'', '', 'B', '', 3), (3, 'a@example.org', '', '', 'A', '', 3)",
      "INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'd', "
      "'t', "
      "'', 1)",
      "INSERT INTO Arrangements(id, idSong, isDefault, name) VALUES(1, 1, 1, 'Default'), (2, 1, 0, 'Mine')",
      "INSERT INTO Playlists(id, name) VALUES(1, 'Sunday')",
      "INSERT INTO PlaylistItems(id, idPlaylist, sequence, idArrangement) VALUES(1, 1, 1, 2)"},
     69,
     {{"SELECT group_concat(id || ':' || ifnull(idUser, 'none'), ',') FROM (SELECT * FROM Arrangements ORDER "
       "BY "
       "id)",
       "1:none,2:3"},
      {"SELECT idUser || ':' || name FROM Playlists", "3:Sunday"},
      {"SELECT idPlaylist || ':' || idArrangement FROM PlaylistItems", "1:2"},
      // Seeded at 50->51 for upload: the user's own records only.
      {"SELECT group_concat(idTable || ':' || idObject || ':' || idUser || ':' || change, ',') FROM (SELECT "
       "* "
       "FROM Changes ORDER BY idTable, idObject)",
       "3:2:3:1,4:1:3:1"}}},
    {"TracksBecomeRegions",
     37,
     {"INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'd', "
      "'t', "
      "'', 1)",
      "INSERT INTO States(id, idSong, name, duration) VALUES(10, 1, 'Verse', 20.0)",
      "INSERT INTO Tracks(id, idState, type, filename, offset) VALUES(1, 10, 2, 'Band.ogg', 0.5)"},
     69,
     {{"SELECT idState || ':' || type || ':' || filename || ':' || offset FROM Regions", "10:2:Band.ogg:0.5"},
      {"SELECT COUNT(*) FROM sqlite_master WHERE name = 'Tracks'", "0"},
      {"SELECT \"table\" FROM pragma_foreign_key_list('Regions')", "States"}}},
    {"UserRecordsAreSeededAsChanges",
     50,
     {"INSERT INTO Users(id, email, password, salt, name, stripeID, stripeSourceToken, maxClients) VALUES(7, "
      "'u@example.org', '', '', 'U', '', '', 3)",
      "INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'd', "
      "'t', "
      "'', 1)",
      "INSERT INTO Arrangements(id, idSong, idUser, name, background, colourFrom, colourTo, capoPosition, "
      "pitchChange, tempoChange) VALUES(1, 1, NULL, 'Default', '', 0, 0, 0, 0, 0), (2, 1, 7, 'Mine', '', 0, "
      "0, "
      "0, 0, 0)",
      "INSERT INTO Playlists(id, idUser, name) VALUES(4, 7, 'Sunday')"},
     69,
     {{"SELECT group_concat(idTable || ':' || idObject || ':' || idUser || ':' || change, ',') FROM (SELECT "
       "* "
       "FROM Changes ORDER BY idTable, idObject)",
       "3:2:7:1,4:4:7:1"},
      {"SELECT COUNT(*) FROM Changes WHERE object IS NULL AND uploaded = datetime", "2"}}},
    {"TheSynchronisationTimeMovesToTheSettings",
     67,
     {"INSERT INTO Users(id, email, password, salt, name, stripeID, maxClients) VALUES(7, 'u@example.org', "
      "'', "
      "'', 'U', '', 3)",
      "CREATE TABLE Synchronisations (id INTEGER PRIMARY KEY,idPeer INTEGER NOT NULL,receivedDateTime REAL "
      "NOT "
      "NULL)",
      "INSERT INTO Synchronisations VALUES(1, 1, '2023-01-01 00:00:00'), (2, 0, '2024-02-03 04:05:06')",
      "INSERT INTO Changes(id, idTable, idObject, idUser, datetime, change) VALUES(1, 1, 5, 7, '2024-02-01 "
      "00:00:00', 2)"},
     69,
     {{"SELECT value FROM Settings WHERE key = 'changeLastSychronization'", "2024-02-03 04:05:06"},
      {"SELECT COUNT(*) FROM sqlite_master WHERE name = 'Synchronisations'", "0"},
      {"SELECT idObject || ':' || idUser || ':' || uploaded || ':' || ifnull(object, 'none') FROM Changes",
       "5:7:2024-02-01 00:00:00:none"},
      {"SELECT value FROM Settings WHERE key = 'changeCutoff'", ""}}},
};

class OlderDatabaseTest : public DatabaseUpgradeTest, public testing::WithParamInterface<OlderDatabase>
{
protected:
    // GetParam can be used in a TEST_P fixture's constructor, so each case starts at its own
    // version.
    OlderDatabaseTest() { setUpVersion = GetParam().version; }
};

TEST_P(OlderDatabaseTest, IsBroughtToTheCurrentVersionWithItsRows)
{
    const OlderDatabase& database = GetParam();
    ASSERT_EQ(StoredVersion(), std::to_string(database.version));
    for (const char* sql : database.rows)
        Exec(sql);
    // At the current version, the real entry point is called so that its own success is checked;
    // otherwise UpgradeTo stops at checkedAt.
    if (database.checkedAt == currentSchemaVersion)
    {
        ASSERT_EQ(Upgrade(), "");
    }
    else
    {
        UpgradeTo(database.checkedAt);
    }
    for (const auto& [sql, value] : database.expected)
        EXPECT_EQ(QueryText(sql), value) << sql;

    // Finishing from checkedAt must run only the remaining steps; the log count below covers the
    // fixture's setup steps as well.
    ASSERT_EQ(Upgrade(), "");
    EXPECT_EQ(StoredVersion(), "69");
    EXPECT_EQ(Occurrences("Upgraded to version = "), 69u) << "each step once";
    EXPECT_EQ(TablesNamingATemporaryTable(), "");
    EXPECT_EQ(DanglingRows(), 0);
}

// The generator uses each case's name as the test name.
INSTANTIATE_TEST_SUITE_P(Versions, OlderDatabaseTest, testing::ValuesIn(olderDatabases),
                         [](const auto& info) { return std::string(info.param.name); });

// The statement at which the child process below is killed.
const char* killAt = nullptr;

// sqlite3_trace_v2 callback. For SQLITE_TRACE_STMT, its last argument is the statement's SQL text.
// A prefix match raises SIGKILL, which ends the process at once with no cleanup, as a crash would.
int KillAtStatement(unsigned, void*, void*, void* text)
{
    if (std::strncmp(static_cast<const char*>(text), killAt, std::strlen(killAt)) == 0) raise(SIGKILL);
    return 0;
}

class InterruptedUpgradeTest : public DatabaseUpgradeTest
{
protected:
    // After its rename, in the middle of the rebuild of Users at 55->56.
    InterruptedUpgradeTest() { setUpVersion = 55; }

    // Runs the upgrade in a child process that is killed at the statement
    // that begins with statement; true when it was.
    bool UpgradeKilledAt(const char* statement)
    {
        // Both singletons are torn down before fork, so no open SQLite handle is carried into the
        // child and the child opens its own connection.
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        const pid_t child = fork();
        if (child == 0)
        {
            // Set in the child only; the parent installs no trace.
            killAt = statement;
            // Exit codes: 2 when the file cannot be opened, 1 when the upgrade fails, 0 when it
            // finishes. _exit skips static destructors and gtest's exit handling in the child.
            if (!ClsDatabase::Instance().Open(Text((folder / "client.db").c_str()), 1000)) _exit(2);
            sqlite3_trace_v2(ClsDatabase::Instance().Handle(), SQLITE_TRACE_STMT, KillAtStatement, nullptr);
            ClsString error;
            _exit(UpgradeDatabase(error) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // The parent reopens the file only after the child has ended, so it sees whatever the kill
        // left behind.
        EXPECT_TRUE(ClsDatabase::Instance().Open(Text((folder / "client.db").c_str()), 1000));
        // True only for death by SIGKILL. A child that reached _exit, whatever its code, gives
        // false, so the test fails if the statement was never run.
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

TEST_F(InterruptedUpgradeTest, TheNextRunCompletesAStepKilledHalfwayWithEveryRow)
{
    Exec("INSERT INTO Users(id, email, password, salt, name, stripeID, stripeSourceToken, maxClients) "
         "VALUES(7, "
         "'u@example.org', 'p', 's', 'U', 'cus_1', 'src_1', 3)");
    Exec("INSERT INTO Sessions(id, idUser, value, timeout) VALUES(1, 7, 'token', '2024-01-05 00:00:00')");
    Exec("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'd', "
         "'t', "
         "'', 1)");
    Exec("INSERT INTO Plays(id, idUser, idSong, datetime, length, externalScreen, subscribed, uploaded) "
         "VALUES(1, "
         "7, 1, '2024-01-01 10:00:00', 30, 0, 1, '2024-01-02 10:00:00')");
    Exec(
        "INSERT INTO Changes(id, idTable, idObject, idUser, datetime, change) VALUES(1, 1, 1, 7, '2024-01-01 "
        "10:00:00', 1)");
    // One string of the key columns of the Users, Sessions, Plays and Changes rows that hang on
    // user 7, compared before the kill, after the kill and after the finish.
    const char* rows =
        "SELECT (SELECT group_concat(id || email || password || salt || name || stripeID) FROM "
        "Users WHERE id = 7) || '|' || (SELECT group_concat(id || idUser || value) FROM Sessions) "
        "|| '|' || (SELECT group_concat(id || idUser || idSong || length) FROM Plays) || '|' || "
        "(SELECT group_concat(id || idObject || idUser) FROM Changes)";
    const std::string before = QueryText(rows);
    // Worked: "17130.0" is Plays id 1, user 7, song 1 and length 30, read back as 30.0.
    ASSERT_EQ(before, "7u@example.orgpsUcus_1|17token|17130.0|117");

    ASSERT_TRUE(UpgradeKilledAt("CREATE TABLE Users ("));
    // The killed step never committed, so on reopening the file is back at 55 with no TempUsers
    // and every row as it was.
    EXPECT_EQ(StoredVersion(), "55");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'TempUsers'"), 0);
    EXPECT_EQ(QueryText(rows), before);

    // The next run repeats the step from its start and keeps each row.
    ASSERT_EQ(Upgrade(), "");
    EXPECT_EQ(StoredVersion(), "69");
    EXPECT_EQ(QueryText(rows), before);
    EXPECT_EQ(TablesNamingATemporaryTable(), "");
    EXPECT_EQ(DanglingRows(), 0);
}

TEST_F(DatabaseUpgradeTest, ADatabaseAtTheCurrentVersionRunsNoStep)
{
    ASSERT_EQ(Upgrade(), "");
    // Counting starts only after the first run, so writes holds just the second run's writes.
    CountWrites();
    ASSERT_EQ(Upgrade(), "");
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(Occurrences("Upgraded to version = "), 69u);
    EXPECT_EQ(StoredVersion(), "69");
}

TEST_F(DatabaseUpgradeTest, ANewerDatabaseIsOpenedAsItIsWithAWarning)
{
    ASSERT_EQ(Upgrade(), "");
    // A version beyond the current one, with an extra table and a missing index; the upgrade must
    // change neither.
    Exec("UPDATE Settings SET value = '75' WHERE key = 'version'");
    Exec("CREATE TABLE Lyrics (id INTEGER PRIMARY KEY)");
    Exec("DROP INDEX PagesIdState");
    // The settings store is dropped so the edited version is read afresh from the table.
    ClsSettings::Destroy();
    const char* schema = "SELECT group_concat(type || name || ifnull(sql, ''), ';') FROM sqlite_master";
    const std::string before = QueryText(schema);

    ASSERT_EQ(Upgrade(), "");
    EXPECT_EQ(QueryText(schema), before);
    EXPECT_EQ(StoredVersion(), "75");
    EXPECT_EQ(Occurrences("Warning: the database has version 75, newer than 69; it is opened as it is\n"),
              1u);
    // Still only the 69 lines of the first run: no step ran on the newer file.
    EXPECT_EQ(Occurrences("Upgraded to version = "), 69u);
}

TEST_F(DatabaseUpgradeTest, AFailedStepLeavesThePreviousVersionAndForeignKeysOn)
{
    // Stopping at 37 keeps the Tracks table that the 37->38 step works on.
    UpgradeTo(37);
    Exec("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'd', "
         "'t', "
         "'', 1)");
    Exec("INSERT INTO States(id, idSong, name, duration) VALUES(10, 1, 'Verse', 20.0)");
    Exec("INSERT INTO Tracks(id, idState, type, filename, offset) VALUES(1, 10, 2, 'Band.ogg', 0.5)");
    // The rename to Regions has nowhere to go.
    Exec("CREATE TABLE Regions (id INTEGER PRIMARY KEY)");

    // The error names the failing step. The step's partial work is undone, so Tracks keeps its row
    // and the version stays 37.
    EXPECT_EQ(Upgrade(), "Failed to upgrade regions from 37 to 38\n");
    EXPECT_FALSE(ClsDatabase::Instance().LastFailureWasTransient()) << "the file is set aside";
    EXPECT_EQ(StoredVersion(), "37");
    EXPECT_EQ(QueryText("SELECT filename FROM Tracks"), "Band.ogg");
    // Foreign key enforcement is expected back on even after the step failed.
    EXPECT_EQ(QueryInt("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(Occurrences("Upgraded to version = 38"), 0u);
}

// A database that another connection is writing to fails with a failure
// that passes by itself: the caller keeps the file and the step is undone.
struct BusyStep
{
    // Lets gtest show a case by its starting version.
    friend void PrintTo(const BusyStep& step, std::ostream* out) { *out << "from " << step.from; }

    // Version the file starts at; the step from it is the one that meets the lock.
    int32_t from;
    // Exact error text that Upgrade is expected to return.
    const char* error;
};

class BusyUpgradeTest : public DatabaseUpgradeTest, public testing::WithParamInterface<BusyStep>
{
protected:
    BusyUpgradeTest() { setUpVersion = GetParam().from; }
};

TEST_P(BusyUpgradeTest, FailsAsTransientAndKeepsTheVersion)
{
    // A second connection to the same file. BEGIN IMMEDIATE takes the write lock at once, so the
    // upgrade's first write finds the file busy.
    ClsDatabase writer;
    ASSERT_TRUE(writer.Open(Text((folder / "client.db").c_str()), 1000));
    ASSERT_TRUE(writer.Execute(Text("BEGIN IMMEDIATE TRANSACTION;")));

    EXPECT_EQ(Upgrade(), GetParam().error);
    // A busy failure counts as transient, so the caller keeps the file.
    EXPECT_TRUE(ClsDatabase::Instance().LastFailureWasTransient());

    // Releasing the lock lets the same upgrade run to the end.
    ASSERT_TRUE(writer.Execute(Text("ROLLBACK;")));
    EXPECT_EQ(StoredVersion(), std::to_string(GetParam().from));
    ASSERT_EQ(Upgrade(), "");
    EXPECT_EQ(StoredVersion(), "69");
}

INSTANTIATE_TEST_SUITE_P(Steps, BusyUpgradeTest,
                         testing::Values(BusyStep{68, "Failed to upgrade song correlations from 68 to 69\n"},
                                         // No table step: the version write is the first write.
                                         BusyStep{58, "Failed to upgrade from 58 to 59\n"}),
                         [](const auto& info) { return "From" + std::to_string(info.param.from); });
// A write that fails late in a step, after others of the same step went
// through, and that the step's code used to pass over: the whole step is
// undone, the version stays, and the settings store holds what the table holds.
struct RefusedWrite
{
    // Lets gtest show a case by its name.
    friend void PrintTo(const RefusedWrite& step, std::ostream* out) { *out << step.name; }

    const char* name;
    int32_t from;
    // SQL that makes one write of the step fail. It runs with foreign keys off, so a row may point
    // at a missing parent, such as the session of user 7, who has no Users row.
    std::vector<const char*> setup;
    // Exact error text that UpgradeSchema is expected to set.
    const char* error;
};

class RefusedWriteUpgradeTest : public DatabaseUpgradeTest, public testing::WithParamInterface<RefusedWrite>
{
protected:
    RefusedWriteUpgradeTest() { setUpVersion = GetParam().from; }
};

TEST_P(RefusedWriteUpgradeTest, UndoesTheWholeStep)
{
    Exec("PRAGMA foreign_keys = OFF");
    for (const char* sql : GetParam().setup)
        Exec(sql);
    Exec("PRAGMA foreign_keys = ON");
    // The store is dropped so that it loads exactly what the table holds before the step.
    ClsSettings::Destroy();
    const std::filesystem::path file = folder / "client.db";
    // A dump of the whole file before the step; comparing it with the dump after shows that
    // nothing of the step stayed.
    const std::string before = DumpDatabase(file);

    ClsString error;
    // Runs just the one step, from from to from + 1.
    EXPECT_FALSE(UpgradeSchema(GetParam().from + 1, error));
    EXPECT_STREQ(error.CStr(), GetParam().error);
    EXPECT_EQ(FirstDifference(before, DumpDatabase(file)), "");
    EXPECT_EQ(StoredVersion(), std::to_string(GetParam().from));
    // The store must hold as many settings as the table; a value that the step put into the store
    // before its rollback would show as an extra entry.
    EXPECT_EQ(static_cast<int64_t>(ClsSettings::Instance().Count()), QueryInt("SELECT COUNT(*) FROM Settings"));
}

// Each trigger aborts one chosen write: the colourFrom default, any Sessions update, the
// changeCutoff default, or the moved synchronisation time.
INSTANTIATE_TEST_SUITE_P(
    Steps, RefusedWriteUpgradeTest,
    testing::Values(
        RefusedWrite{"DisplayDefaults",
                     4,
                     {"CREATE TRIGGER Refuse BEFORE INSERT ON Settings WHEN NEW.key = 'colourFrom' BEGIN SELECT "
                      "RAISE(ABORT, 'refused'); END"},
                     "Failed to upgrade settings from 4 to 5\n"},
        RefusedWrite{"SessionTimeouts",
                     31,
                     {"INSERT INTO Sessions (id, value, idUser, timeout) VALUES (1, 'v', 7, 2460000.5)",
                      "CREATE TRIGGER Refuse BEFORE UPDATE ON Sessions BEGIN SELECT RAISE(ABORT, 'refused'); END"},
                     "Failed to upgrade sessions from 31 to 32\n"},
        RefusedWrite{"ChangeCutoff",
                     67,
                     {"CREATE TRIGGER Refuse BEFORE INSERT ON Settings WHEN NEW.key = 'changeCutoff' BEGIN SELECT "
                      "RAISE(ABORT, 'refused'); END"},
                     "Failed to upgrade changes from 67 to 68\n"},
        RefusedWrite{"SynchronisationTime",
                     67,
                     {"CREATE TABLE Synchronisations (idPeer INTEGER NOT NULL, receivedDateTime REAL NOT NULL)",
                      "INSERT INTO Synchronisations VALUES(0, 2460000.5)",
                      "CREATE TRIGGER Refuse BEFORE INSERT ON Settings WHEN NEW.key = 'changeLastSychronization' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
                     "Failed to upgrade changes from 67 to 68\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored version that is not a whole number is no version 0: no step runs
// on a database that has them all, and the file is not condemned for it.
TEST_F(DatabaseUpgradeTest, AStoredVersionThatIsNoWholeNumberStopsTheUpgrade)
{
    // Every step has already run, so a stored text read as version 0 would run all of the steps
    // again.
    UpgradeTo(currentSchemaVersion);
    const std::filesystem::path file = folder / "client.db";
    // Letters, empty text, trailing letters, a negative number and a number past the int32_t range
    // must all be refused.
    for (const char* version : {"abc", "", "6x9", "-1", "99999999999"})
    {
        ClsString sql;
        sql.Format("UPDATE Settings SET value = '%s' WHERE key = 'version'", version);
        Exec(sql.CStr());
        // Dropped so that each edited value is read from the table.
        ClsSettings::Destroy();
        const std::string before = DumpDatabase(file);
        std::string expected = "The stored schema version \"";
        expected += version;
        expected += "\" is not a whole number";
        EXPECT_EQ(Upgrade(), expected);
        // The failure must not be permanent for any of these values.
        EXPECT_FALSE(ClsDatabase::Instance().LastFailureWasPermanent()) << version;
        // The file's dump must not change: the refused version stops the upgrade before any write.
        EXPECT_EQ(FirstDifference(before, DumpDatabase(file)), "") << version;
    }
}
} // namespace
