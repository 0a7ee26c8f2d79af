/*
 * Runs the database connection wrapper against real SQLite files in a temporary folder and checks
 * how it behaves. It covers nested transactions counted by depth, per-table id counters inside a
 * client's block of ids, its own SQL functions, failure reporting, backup, closing and the
 * process-wide instance. The fixture opens client.db and creates Items before each test. Lock
 * tests open a second connection on the same file to hold a read, reserved or exclusive lock.
 * Fault tests make the n-th file read fail through the fault VFS. Expected messages are checked by
 * searching the folder's log text.
 */
#include <fstream>
#include <functional>
#include <sqlite3.h>

#include "DataTestSupport.h"
#include "FaultVfs.h"

namespace
{

// Size of each client's block of ids: client c gives ids from c * range + 1 upward, so client 5
// starts at 5 * 4294967296 + 1 = 21474836481.
constexpr int64_t range = int64_t{1} << 32;

// Each test gets a fresh temporary folder and a connection on its client.db that already holds an
// empty Items table.
class DatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The second argument is the busy timeout in milliseconds; the lock tests pass 50 so a
        // blocked open fails quickly.
        ASSERT_TRUE(db.Open(folder.File("client.db"), 1000));
        ASSERT_TRUE(db.Execute(Sql("CREATE TABLE Items (id INTEGER PRIMARY KEY, name TEXT)")));
    }
    int64_t CountItems() { return QueryInt64(db, "SELECT COUNT(*) FROM Items"); }
    // Runs through the connection's own Execute, so the row gets the next rowid SQLite picks, not
    // an id from NextId.
    bool InsertItem() { return db.Execute(Sql("INSERT INTO Items (name) VALUES ('x')")); }
    // Inserts through a recordset with a bound id instead, because recordset failures must also
    // reach the connection's failure state.
    bool InsertItem(int64_t id)
    {
        ClsRecordset insert(db);
        return insert.Prepare(Sql("INSERT INTO Items (id) VALUES (?)")) && insert.BindInt64(0, id) &&
               insert.Execute(true);
    }

    ClsTempFolder folder;
    ClsDatabase db;
};

// A rollback at depth 2 succeeds but dooms the outer level: the outer Commit fails, discards the
// insert and returns to depth 0. A fresh transaction afterwards commits normally.
TEST_F(DatabaseTest, InnerRollbackMakesCommitFail)
{
    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(InsertItem());
    EXPECT_TRUE(db.Rollback());
    EXPECT_FALSE(db.Commit());
    EXPECT_EQ(db.Depth(), 0);
    EXPECT_EQ(CountItems(), 0);

    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(InsertItem());
    EXPECT_TRUE(db.Commit());
    EXPECT_EQ(CountItems(), 1);
}

// Commit at depth 2 only lowers the depth to 1, so the outer level can still undo the insert.
TEST_F(DatabaseTest, NestedCommitsReachSqliteOnlyAtTheOutermostLevel)
{
    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(InsertItem());
    EXPECT_TRUE(db.Commit());
    EXPECT_EQ(db.Depth(), 1);
    // Still inside the outer transaction: a rollback now discards the inner work.
    EXPECT_TRUE(db.Rollback());
    EXPECT_EQ(CountItems(), 0);
}

// Unbalanced Commit or Rollback returns false without leaving a depth behind that would swallow
// the next real transaction.
TEST_F(DatabaseTest, CommitOrRollbackWithoutTransactionFailsAndHarmsNothing)
{
    EXPECT_FALSE(db.Commit());
    EXPECT_FALSE(db.Rollback());
    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(InsertItem());
    EXPECT_TRUE(db.Commit());
    EXPECT_EQ(CountItems(), 1);
}

// The reader's open read transaction keeps the writer's commit from getting its lock. SQLite
// answers SQLITE_BUSY (5), which is logged, and the failed commit leaves depth 0 with nothing
// stored.
TEST_F(DatabaseTest, RefusedCommitRollsBackAndTheNextBeginWorks)
{
    ClsDatabase reader;
    ASSERT_TRUE(reader.Open(folder.File("client.db"), 1000));
    ASSERT_TRUE(reader.Begin());
    ASSERT_TRUE(reader.Execute(Sql("SELECT * FROM Items"))); // holds a read lock until its transaction ends
    // Lowers the wait so the blocked commit gives up after about 50 ms instead of the 1000 ms set
    // at open.
    ASSERT_TRUE(db.Execute(Sql("PRAGMA busy_timeout = 50")));

    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(InsertItem());
    EXPECT_FALSE(db.Commit());
    EXPECT_EQ(db.Depth(), 0);
    EXPECT_NE(folder.Log().find("Database error: 5 "), std::string::npos);
    EXPECT_FALSE(db.LastFailureSaysNotADatabase()) << "a locked file is a sound one";

    // Once the reader lets go, the same connection can begin and commit again, so the refused
    // commit left no transaction hanging.
    ASSERT_TRUE(reader.Rollback());
    EXPECT_EQ(CountItems(), 0);
    ASSERT_TRUE(db.Begin());
    ASSERT_TRUE(InsertItem());
    EXPECT_TRUE(db.Commit());
    EXPECT_EQ(CountItems(), 1);
}

// NextId counts past the largest stored id that lies inside the client's block and ignores ids in
// other blocks. For client 0, stored 1, 2 and 5 * range + 3 give 3. For client 5, stored 5 * range
// + 7, 6 * range + 1 and 9 give 5 * range + 8.
TEST_F(DatabaseTest, NextIdCountsWithinTheClientRange)
{
    struct Case
    {
        int32_t clientId;
        std::vector<int64_t> stored;
        int64_t expected;
    };
    const Case cases[] = {
        {0, {}, 1},
        {0, {1, 2, 5 * range + 3}, 3},
        {5, {5 * range + 7, 6 * range + 1, 9}, 5 * range + 8},
        {7, {}, 7 * range + 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clientId);
        ClsDatabase fresh;
        // Each case gets its own file, named by its expected id, so no rows or counters carry over
        // between cases.
        ASSERT_TRUE(fresh.Open(folder.File(("ids" + std::to_string(c.expected) + ".db").c_str()), 1000));
        ASSERT_TRUE(fresh.Execute(Sql("CREATE TABLE Items (id INTEGER PRIMARY KEY)")));
        for (int64_t id : c.stored)
        {
            ClsString insert;
            insert.Format("INSERT INTO Items (id) VALUES (%lld)", static_cast<long long>(id));
            ASSERT_TRUE(fresh.Execute(insert));
        }
        fresh.SetClientId(c.clientId);
        // The same counter handle is passed to both calls, so the second call continues from the
        // first and returns expected + 1.
        ClsPointer<int64_t> counter;
        int64_t first = 0, second = 0;
        ASSERT_TRUE(fresh.NextId("Items", first, counter));
        ASSERT_TRUE(fresh.NextId("Items", second, counter));
        EXPECT_EQ(first, c.expected);
        EXPECT_EQ(second, c.expected + 1);
    }
}

// Stores a row of Items under the next id, given in its transaction as a
// record's is.
void StoreItem(ClsDatabase& database, ClsPointer<int64_t>& counter, int64_t& id)
{
    // Zero asks NextId for a new id; a positive value would be kept as an incoming id and a
    // negative one treated as provisional.
    id = 0;
    ASSERT_TRUE(database.Begin());
    ASSERT_TRUE(database.NextId("Items", id, counter));
    ClsString insert;
    insert.Format("INSERT INTO Items (id) VALUES (%lld)", static_cast<long long>(id));
    ASSERT_TRUE(database.Execute(insert));
    ASSERT_TRUE(database.Commit());
}

// A record deleted and the file opened again (a restart): its id is not
// given again, whether or not a later record took the place of the largest.
TEST_F(DatabaseTest, AnIdIsNeverGivenTwiceAcrossDeletionsAndRestarts)
{
    struct Case
    {
        const char* name;
        int64_t kept; // how many of the three records given stay stored
    };
    // With kept = 2, the deletion removes 5 * range + 3, the largest of the three given ids. With
    // kept = 0, it removes all three rows. Either way, after reopening, the next id must be 5 *
    // range + 4, so the file must remember the highest id given beyond what is still stored.
    for (const Case& c : {Case{"the largest deleted", 2}, Case{"all deleted", 0}})
    {
        SCOPED_TRACE(c.name);
        const ClsString file = folder.File((std::string("restart-") + std::to_string(c.kept) + ".db").c_str());
        int64_t last = 0;
        {
            ClsDatabase before;
            ASSERT_TRUE(before.Open(file, 1000));
            ASSERT_TRUE(before.Execute(Sql("CREATE TABLE Items (id INTEGER PRIMARY KEY)")));
            before.SetClientId(5);
            ClsPointer<int64_t> counter;
            for (int32_t i = 0; i < 3; ++i)
                ASSERT_NO_FATAL_FAILURE(StoreItem(before, counter, last));
            ClsString remove;
            // Ids given to client 5 are 5 * range + 1, + 2 and + 3, so deleting from 5 * range + 1
            // + kept leaves exactly the first kept rows.
            remove.Format("DELETE FROM Items WHERE id >= %lld", static_cast<long long>(5 * range + 1 + c.kept));
            ASSERT_TRUE(before.Execute(remove));
        }
        ClsDatabase after;
        ASSERT_TRUE(after.Open(file, 1000));
        after.SetClientId(5);
        ClsPointer<int64_t> counter;
        int64_t next = 0;
        ASSERT_TRUE(after.NextId("Items", next, counter));
        EXPECT_EQ(next, last + 1);
    }
}

// A session that names another client moves this installation to another
// range for a while; back in its own range, it goes on past every id it gave
// there, also in a file that kept one highest id per table, whichever range
// that was in.
TEST_F(DatabaseTest, AnIdIsNeverGivenTwiceAcrossAnotherClientRange)
{
    struct Case
    {
        const char* name;
        const char* before; // the file's IdsGiven as an earlier version left it; null for none
        int64_t firstExpected;
    };
    // 42949672970 is 10 * range + 10, so a client-10 file that already recorded that id must go on
    // at 10 * range + 11.
    const Case cases[] = {
        {"a new file", nullptr, 10 * range + 1},
        {"one row per table", "INSERT INTO IdsGiven (tableName, highest) VALUES ('Items', 42949672970)",
         10 * range + 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ClsString file =
            folder.File((std::string("ranges-") + std::to_string(c.firstExpected) + ".db").c_str());
        // Each start gives one id in the range it is told, stores it and
        // deletes it again, as an uploaded record deleted later.
        const auto giveInStart = [&](int32_t client, int64_t& given)
        {
            ClsDatabase start;
            ASSERT_TRUE(start.Open(file, 1000));
            start.SetClientId(client);
            ClsPointer<int64_t> counter;
            ASSERT_NO_FATAL_FAILURE(StoreItem(start, counter, given));
            ASSERT_TRUE(start.Execute(Sql("DELETE FROM Items")));
        };
        {
            ClsDatabase made;
            ASSERT_TRUE(made.Open(file, 1000));
            ASSERT_TRUE(made.Execute(Sql("CREATE TABLE Items (id INTEGER PRIMARY KEY)")));
            // Only the second case builds IdsGiven beforehand, in the layout with a single row per
            // table; the new-file case leaves the table for the connection to create.
            if (c.before != nullptr)
            {
                ASSERT_TRUE(
                    made.Execute(Sql("CREATE TABLE IdsGiven (tableName TEXT PRIMARY KEY, highest INTEGER NOT "
                                     "NULL)")));
                ASSERT_TRUE(made.Execute(Sql(c.before)));
            }
        }
        int64_t first = 0, other = 0, again = 0;
        // Client 10, then 9, then 10 again. The last must give first + 1 even though every row was
        // deleted and client 9 gave an id in between.
        ASSERT_NO_FATAL_FAILURE(giveInStart(10, first));
        ASSERT_NO_FATAL_FAILURE(giveInStart(9, other));
        ASSERT_NO_FATAL_FAILURE(giveInStart(10, again));
        EXPECT_EQ(first, c.firstExpected);
        EXPECT_EQ(other, 9 * range + 1);
        EXPECT_EQ(again, first + 1);
    }
}

// Without a client id of its own an installation gives out no id: one in a
// range it does not own could be another installation's.
TEST_F(DatabaseTest, NoIdIsGivenWithoutAClientId)
{
    // Forgetting the id is not the same as client 0: the fixture's connection gives id 1 by
    // default, but after this NextId refuses.
    db.ForgetClientId();
    ClsPointer<int64_t> counter;
    int64_t id = 0;
    EXPECT_FALSE(db.NextId("Items", id, counter));
    // The failure here leaves the caller's value as it was, both 0 and the provisional -3. In
    // contrast, an unreadable table zeroes it.
    EXPECT_EQ(id, 0);
    int64_t provisional = -3;
    EXPECT_FALSE(db.NextId("Items", provisional, counter));
    EXPECT_EQ(provisional, -3);
    db.SetClientId(4);
    ASSERT_TRUE(db.NextId("Items", id, counter));
    EXPECT_EQ(id, 4 * range + 1);
}

// The held handle was first used under client 0 and gave 1. After SetClientId(7), both the held
// handle and a new handle draw from the same restarted counter: 7 * range + 1, then + 2.
TEST_F(DatabaseTest, SetClientIdRestartsEveryCounterInTheNewRange)
{
    ClsPointer<int64_t> held;
    int64_t id = 0;
    ASSERT_TRUE(db.NextId("Items", id, held));
    ASSERT_EQ(id, 1);

    db.SetClientId(7);
    int64_t fromHeld = 0, fromFresh = 0;
    ClsPointer<int64_t> fresh;
    ASSERT_TRUE(db.NextId("Items", fromHeld, held));
    ASSERT_TRUE(db.NextId("Items", fromFresh, fresh));
    EXPECT_EQ(fromHeld, 7 * range + 1);
    EXPECT_EQ(fromFresh, 7 * range + 2); // one counter per table, however it is reached
}

// The held handle has reached 2 in this database. On another file whose Items holds 10, it must
// count from that table and give 11, not 3.
TEST_F(DatabaseTest, ACounterHeldAcrossDatabasesCountsFromTheNewTable)
{
    ClsPointer<int64_t> held;
    for (int64_t expected : {1, 2})
    {
        int64_t id = 0;
        ASSERT_TRUE(db.NextId("Items", id, held));
        ASSERT_EQ(id, expected);
    }

    ClsDatabase other;
    ASSERT_TRUE(other.Open(folder.File("other.db"), 1000));
    ASSERT_TRUE(other.Execute(Sql("CREATE TABLE Items (id INTEGER PRIMARY KEY)")));
    ASSERT_TRUE(other.Execute(Sql("INSERT INTO Items (id) VALUES (10)")));
    int64_t next = 0;
    ASSERT_TRUE(other.NextId("Items", next, held));
    EXPECT_EQ(next, 11);
}

// An incoming id 5 * range + 10 inside client 5's own block is kept as given. It raises the
// counter so the next new id is 5 * range + 11. The log must warn that another client uses this
// id.
TEST_F(DatabaseTest, MergedIdInOurRangeRaisesTheCounter)
{
    db.SetClientId(5);
    ClsPointer<int64_t> counter;
    int64_t id = 0;
    ASSERT_TRUE(db.NextId("Items", id, counter));
    ASSERT_EQ(id, 5 * range + 1);

    int64_t merged = 5 * range + 10;
    ASSERT_TRUE(db.NextId("Items", merged, counter));
    EXPECT_EQ(merged, 5 * range + 10);
    ASSERT_TRUE(InsertItem(merged));
    // The log is checked only after the insert; the test does not fix which of the two calls
    // writes the warning.
    EXPECT_NE(folder.Log().find("Warning: another client is using this client id\n"), std::string::npos);

    int64_t next = 0;
    ASSERT_TRUE(db.NextId("Items", next, counter));
    EXPECT_EQ(next, 5 * range + 11);
    EXPECT_TRUE(InsertItem(next));
}

// Under the default client 0, incoming ids are kept without any warning. 42 lies in client 0's
// block [1, range] and lifts the counter, so the next id is 43. 3 * range + 1 lies outside the
// block and changes nothing.
TEST_F(DatabaseTest, ServerIdsAreAcceptedBeforeTheClientIdIsKnown)
{
    ClsPointer<int64_t> counter;
    int64_t first = 0;
    ASSERT_TRUE(db.NextId("Items", first, counter));
    ASSERT_TRUE(InsertItem(first));
    for (int64_t incoming : {int64_t{42}, 3 * range + 1})
    {
        int64_t id = incoming;
        EXPECT_TRUE(db.NextId("Items", id, counter));
        EXPECT_EQ(id, incoming);
        EXPECT_TRUE(InsertItem(id));
    }
    int64_t next = 0;
    ASSERT_TRUE(db.NextId("Items", next, counter));
    EXPECT_EQ(next, 43);
    EXPECT_EQ(folder.Log().find("Warning: another client"), std::string::npos);
}

// A negative value is a provisional id: NextId replaces it with a new id and remembers the pair.
// An unknown provisional id maps to 0.
TEST_F(DatabaseTest, ProvisionalIdMapsToTheIdGivenOut)
{
    ClsPointer<int64_t> counter;
    int64_t id = -3;
    ASSERT_TRUE(db.NextId("Items", id, counter));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(db.MapProvisionalId(-3), 1);
    EXPECT_EQ(db.MapProvisionalId(-5), 0);
}

// When the table cannot be read, the call fails, zeroes the caller's value and records no
// provisional mapping. It also caches no counter, because after the table appears with row 4 the
// next id is 5.
TEST_F(DatabaseTest, UnreadableTableGivesNoIdAndRemembersNothing)
{
    ClsPointer<int64_t> counter;
    int64_t id = -2;
    EXPECT_FALSE(db.NextId("Missing", id, counter));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(db.MapProvisionalId(-2), 0);

    ASSERT_TRUE(db.Execute(Sql("CREATE TABLE Missing (id INTEGER PRIMARY KEY)")));
    ASSERT_TRUE(db.Execute(Sql("INSERT INTO Missing (id) VALUES (4)")));
    id = -2;
    ASSERT_TRUE(db.NextId("Missing", id, counter));
    EXPECT_EQ(id, 5);
}

// The connection's own pow overrides SQLite's. It rejects a text argument with "Invalid
// parameters" instead of converting it.
TEST_F(DatabaseTest, OwnPowWinsOverTheBuiltIn)
{
    ClsRecordset query(db);
    double value = 0;
    ASSERT_TRUE(query.Prepare(Sql("SELECT pow(2, 10)")));
    ASSERT_TRUE(query.Next(true));
    ASSERT_TRUE(query.GetDouble(0, value));
    EXPECT_EQ(value, 1024.0);

    // The built-in function would read the text as a number.
    ASSERT_TRUE(query.Prepare(Sql("SELECT pow('2', 10)")));
    // The function's error surfaces on the first step, so Next is false and Failed is true rather
    // than returning a row.
    EXPECT_FALSE(query.Next(true));
    EXPECT_TRUE(query.Failed());
    EXPECT_STREQ(query.Error().CStr(), "Invalid parameters");
}

// Both functions give a text argument back as the same text. A number or NULL gives NULL, which
// GetText reads as an empty string.
TEST_F(DatabaseTest, EncryptAndDecryptPassOnlyText)
{
    const struct
    {
        const char* sql;
        bool isNull;
    } cases[] = {
        {"SELECT encrypt('Amazing grace')", false},
        {"SELECT decrypt('Amazing grace')", false},
        {"SELECT encrypt(1)", true},
        {"SELECT decrypt(NULL)", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sql);
        ClsRecordset query(db);
        ClsString text;
        ASSERT_TRUE(query.Prepare(Sql(c.sql)));
        ASSERT_TRUE(query.Next(true));
        EXPECT_EQ(query.IsNull(0), c.isNull);
        ASSERT_TRUE(query.GetText(0, text));
        EXPECT_STREQ(text.CStr(), c.isNull ? "" : "Amazing grace");
    }
}

// The orphan rows are written while foreign key checks are switched off, and they survive the
// close.
TEST_F(DatabaseTest, DanglingForeignKeysAreLoggedAndOpenSucceeds)
{
    ASSERT_TRUE(db.Execute(Sql("CREATE TABLE Parents (id INTEGER PRIMARY KEY)")));
    ASSERT_TRUE(db.Execute(
        Sql("CREATE TABLE Children (id INTEGER PRIMARY KEY, idParent INTEGER REFERENCES Parents(id))")));
    ASSERT_TRUE(db.Execute(Sql("PRAGMA foreign_keys = OFF")));
    ASSERT_TRUE(db.Execute(Sql("INSERT INTO Children (id, idParent) VALUES (1, 8)")));
    ASSERT_TRUE(db.Execute(Sql("INSERT INTO Children (id, idParent) VALUES (2, 9)")));
    ASSERT_TRUE(db.Close());

    // Reopening audits the foreign keys and logs each orphan row, but the open still succeeds.
    // Afterwards the connection enforces foreign keys, so a new orphan insert fails.
    ASSERT_TRUE(db.Open(folder.File("client.db"), 1000));
    const std::string log = folder.Log();
    EXPECT_NE(log.find("Foreign key failure: table:Children row:1 to table:Parents key:0\n"),
              std::string::npos);
    EXPECT_NE(log.find("Foreign key failure: table:Children row:2 to table:Parents key:0\n"),
              std::string::npos);
    // Foreign keys are enforced from now on.
    EXPECT_FALSE(db.Execute(Sql("INSERT INTO Children (id, idParent) VALUES (3, 10)")));
}

// About 12 KB of repeated text gives SQLite a file whose header it rejects with SQLITE_NOTADB
// (26).
TEST_F(DatabaseTest, GarbageFileFailsOpenAndLeavesAReusableConnection)
{
    const ClsString garbage = folder.File("garbage.db");
    {
        std::ofstream out(garbage.CStr(), std::ios::binary);
        for (int i = 0; i < 256; ++i)
            out << "These are the words of a song, not a database. ";
    }
    // Closed first so that Open starts from a closed connection.
    ASSERT_TRUE(db.Close());
    EXPECT_FALSE(db.Open(garbage, 1000));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_STREQ(db.Error().CStr(), "file is not a database");
    // After the failed open, the connection reports it closed, with a failure that is not
    // transient and says the file is not a database. The same object then opens client.db
    // normally.
    EXPECT_FALSE(db.LastFailureWasTransient()); // setting the file aside is right
    EXPECT_NE(folder.Log().find("Database error: 26 'file is not a database'\n"), std::string::npos);
    EXPECT_TRUE(db.LastFailureSaysNotADatabase());

    ASSERT_TRUE(db.Open(folder.File("client.db"), 1000));
    EXPECT_EQ(CountItems(), 0);
}

// An exclusive lock blocks even the reads Open makes, so Open fails with SQLITE_BUSY after the 50
// ms timeout. A later open succeeds once the lock is committed away.
TEST_F(DatabaseTest, ExclusivelyLockedFileFailsOpenAfterTheBusyTimeout)
{
    ClsDatabase locker;
    ASSERT_TRUE(locker.Open(folder.File("client.db"), 1000));
    ASSERT_TRUE(locker.Execute(Sql("BEGIN EXCLUSIVE TRANSACTION;")));
    ASSERT_TRUE(db.Close());

    EXPECT_FALSE(db.Open(folder.File("client.db"), 50));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_NE(folder.Log().find("Database error: 5 "), std::string::npos);
    EXPECT_FALSE(db.LastFailureSaysNotADatabase()) << "a locked file is a sound one";

    ASSERT_TRUE(locker.Execute(Sql("COMMIT;")));
    ASSERT_TRUE(db.Open(folder.File("client.db"), 50));
    EXPECT_EQ(CountItems(), 0);
}

// BEGIN IMMEDIATE takes only the write lock, so this connection can still open and read. Its
// insert fails as "database is locked", reported as transient, and succeeds after the writer rolls
// back.
TEST_F(DatabaseTest, WriteAgainstAnotherWriterFailsAfterTheBusyTimeout)
{
    ClsDatabase writer;
    ASSERT_TRUE(writer.Open(folder.File("client.db"), 1000));
    ASSERT_TRUE(writer.Execute(Sql("BEGIN IMMEDIATE TRANSACTION;")));
    ASSERT_TRUE(db.Close());
    ASSERT_TRUE(db.Open(folder.File("client.db"), 50)); // reading is still allowed

    EXPECT_FALSE(InsertItem());
    EXPECT_STREQ(db.Error().CStr(), "database is locked");
    EXPECT_TRUE(db.LastFailureWasTransient()); // the file itself is sound
    ASSERT_TRUE(writer.Execute(Sql("ROLLBACK;")));
    EXPECT_TRUE(InsertItem());
}

// Most writes go through recordsets: the connection must learn of their
// failures too, or a busy file would be taken for a broken one.
TEST_F(DatabaseTest, RecordsetFailureIsTheConnectionsLastFailure)
{
    ClsDatabase writer;
    ASSERT_TRUE(writer.Open(folder.File("client.db"), 1000));
    ASSERT_TRUE(writer.Execute(Sql("BEGIN IMMEDIATE TRANSACTION;")));
    ASSERT_TRUE(db.Close());
    ASSERT_TRUE(db.Open(folder.File("client.db"), 50));
    // The syntax error leaves a non-transient failure behind. The locked insert through a
    // recordset must replace it, or the connection would still report the older failure.
    EXPECT_FALSE(db.Execute(Sql("SELEKT 1"))); // an older failure that is not transient

    EXPECT_FALSE(InsertItem(5));
    EXPECT_STREQ(db.Error().CStr(), "database is locked");
    EXPECT_TRUE(db.LastFailureWasTransient());

    // ForgetFailure clears both the message and the transient flag.
    db.ForgetFailure();
    EXPECT_FALSE(db.LastFailureWasTransient());
    EXPECT_STREQ(db.Error().CStr(), "");
    ASSERT_TRUE(writer.Execute(Sql("ROLLBACK;")));
}

// The destination folder does not exist, so SQLite cannot create the copy and answers
// SQLITE_CANTOPEN (14). The log gets the backup time line and the failure with its code and quoted
// text.
TEST_F(DatabaseTest, BackupIntoMissingFolderFails)
{
    int32_t code = 0;
    ClsString text;
    EXPECT_FALSE(db.Backup(folder.File("missing/copy.db"), code, text));
    EXPECT_EQ(code, 14);
    EXPECT_FALSE(text.IsEmpty());
    const std::string log = folder.Log();
    EXPECT_NE(log.find("Database backup time: "), std::string::npos);
    EXPECT_NE(log.find("Database backup failure: 14 \"" + std::string(text.CStr()) + "\"\n"),
              std::string::npos);
}

TEST_F(DatabaseTest, BackupCopiesEveryRow)
{
    ASSERT_TRUE(InsertItem());
    ASSERT_TRUE(InsertItem());
    // Seeded with non-success values to check that a successful backup resets them to 0 and an
    // empty text.
    int32_t code = -1;
    ClsString text = Sql("stale");
    ASSERT_TRUE(db.Backup(folder.File("copy.db"), code, text));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(text.IsEmpty());

    ClsDatabase copy;
    ASSERT_TRUE(copy.Open(folder.File("copy.db"), 1000));
    EXPECT_EQ(QueryInt64(copy, "SELECT COUNT(*) FROM Items"), 2);
}

// While a recordset has stepped but not finished, Close returns false and the connection stays
// open. Once the recordset is gone, Close succeeds.
TEST_F(DatabaseTest, CloseWaitsForUnfinishedStatements)
{
    ASSERT_TRUE(InsertItem());
    ASSERT_TRUE(InsertItem());
    {
        ClsRecordset query(db);
        ASSERT_TRUE(query.Prepare(Sql("SELECT id FROM Items")));
        ASSERT_TRUE(query.Next(true));
        EXPECT_FALSE(db.Close());
        EXPECT_TRUE(db.IsOpen());
    }
    EXPECT_TRUE(db.Close());
    EXPECT_FALSE(db.IsOpen());
}

// INSERT OR ROLLBACK stands for every failure after which SQLite ends the
// transaction by itself (disk full, I/O error, out of memory): the rest of
// the work must not run outside the transaction and commit on its own.
TEST_F(DatabaseTest, StatementsAfterSqliteEndedTheTransactionAreRefused)
{
    // The CHECK constraint makes the 'bad' insert fail. OR ROLLBACK then makes SQLite end the
    // whole transaction by itself.
    ASSERT_TRUE(db.Execute(Sql("CREATE TABLE Checked (name TEXT CHECK(name <> 'bad'))")));
    struct Case
    {
        const char* path;
        std::function<bool()> insert;
    };
    const Case cases[] = {
        {"statement", [&] { return db.Execute(Sql("INSERT INTO Items (name) VALUES ('after')")); }},
        {"recordset", [&] { return InsertItem(77); }},
    };
    // Each case starts at depth 2, so the lost transaction is seen from an inner level.
    // Afterwards, further writes and Begin are refused. The inner Commit is accepted and the outer
    // one fails. Depth ends at 0 and nothing from the transaction is stored.
    for (const Case& c : cases)
    {
        ASSERT_TRUE(db.Begin());
        ASSERT_TRUE(db.Begin());
        EXPECT_TRUE(InsertItem());
        EXPECT_FALSE(db.Execute(Sql("INSERT OR ROLLBACK INTO Checked VALUES ('bad')")));
        EXPECT_TRUE(db.TransactionLost()) << c.path;
        EXPECT_FALSE(c.insert()) << c.path;
        EXPECT_FALSE(db.Begin()) << c.path;
        EXPECT_TRUE(db.Commit()) << c.path; // the inner level; the outer one reports
        EXPECT_FALSE(db.Commit()) << c.path;
        EXPECT_EQ(db.Depth(), 0);
        EXPECT_EQ(CountItems(), 0) << c.path;
        EXPECT_TRUE(InsertItem()) << "the next piece of work runs";
        // The row from the check above committed outside any transaction, so it is removed to keep
        // the next case's count at 0.
        ASSERT_TRUE(db.Execute(Sql("DELETE FROM Items")));
    }
}

// Counters and provisional ids describe the file that was open.
TEST_F(DatabaseTest, ClosingForgetsTheCountersAndProvisionalIdsOfTheFile)
{
    // The provisional id -1 is mapped to 1, and the counter then advances 20 more times, to 21.
    ClsPointer<int64_t> counter;
    int64_t id = -1;
    ASSERT_TRUE(db.NextId("Items", id, counter));
    for (int64_t i = 0; i < 20; i++)
    {
        int64_t next = 0;
        ASSERT_TRUE(db.NextId("Items", next, counter));
    }
    EXPECT_EQ(db.MapProvisionalId(-1), 1);
    ASSERT_TRUE(db.Close());

    // After Close and opening another file whose Items holds 3, the mapping for -1 is gone. The
    // same counter handle counts from the new table and gives 4, not 22.
    ASSERT_TRUE(db.Open(folder.File("other.db"), 1000));
    ASSERT_TRUE(db.Execute(Sql("CREATE TABLE Items (id INTEGER PRIMARY KEY, name TEXT)")));
    ASSERT_TRUE(InsertItem(3));
    EXPECT_EQ(db.MapProvisionalId(-1), 0);
    int64_t next = 0;
    ASSERT_TRUE(db.NextId("Items", next, counter));
    EXPECT_EQ(next, 4);
}

// A step that meets a busy destination copies nothing or part: never a success.
TEST_F(DatabaseTest, BackupOntoALockedFileFails)
{
    // The source needs a row so that the backup has pages to copy.
    ASSERT_TRUE(InsertItem());
    ClsDatabase locker;
    ASSERT_TRUE(locker.Open(folder.File("copy.db"), 1000));
    ASSERT_TRUE(locker.Execute(Sql("CREATE TABLE Other (id INTEGER PRIMARY KEY)")));
    // With the destination exclusively locked, the backup fails with SQLITE_BUSY and a message. It
    // succeeds once the lock is committed.
    ASSERT_TRUE(locker.Execute(Sql("BEGIN EXCLUSIVE TRANSACTION;")));
    int32_t code = 0;
    ClsString text;
    EXPECT_FALSE(db.Backup(folder.File("copy.db"), code, text));
    EXPECT_EQ(code, SQLITE_BUSY);
    EXPECT_STRNE(text.CStr(), "");
    ASSERT_TRUE(locker.Execute(Sql("COMMIT;")));
    EXPECT_TRUE(db.Backup(folder.File("copy.db"), code, text)) << text.CStr();
}

// The audit of the foreign keys at open reads every table: a read that fails
// there fails the open (the file is not known to be sound) and leaves the
// connection closed, at whichever read it fails.
TEST_F(DatabaseTest, AFailedReadOfTheOpeningAuditFailsTheOpen)
{
    ASSERT_TRUE(db.Execute(Sql("CREATE TABLE Owners (id INTEGER PRIMARY KEY)")));
    ASSERT_TRUE(db.Execute(
        Sql("CREATE TABLE Owned (id INTEGER PRIMARY KEY, idOwner INTEGER REFERENCES Owners(id))")));
    // An orphan row makes the opening audit read Owned and Owners in full.
    ASSERT_TRUE(db.Execute(Sql("PRAGMA foreign_keys = OFF")));
    ASSERT_TRUE(db.Execute(Sql("INSERT INTO Owned (idOwner) VALUES (5)")));
    ASSERT_TRUE(db.Close());
    ClsFaultVfs::ClsScope faults;
    int64_t failed = 0;
    // The I/O error moves one read later on each pass. The loop ends at the first n the fault no
    // longer reaches, meaning Open made fewer than n reads and should have succeeded. On every
    // earlier pass, IsOpen must match Open's result, and every failed open must be reported as
    // transient.
    for (int64_t n = 1;; n++)
    {
        ClsFaultVfs::Arm(ClsFaultVfs::Fault::IoError, n);
        const bool opened = db.Open(folder.File("client.db"), 1000);
        ClsFaultVfs::Disarm();
        if (!ClsFaultVfs::Fired())
        {
            EXPECT_TRUE(opened);
            break;
        }
        EXPECT_EQ(db.IsOpen(), opened) << "read " << n;
        if (!opened)
        {
            ++failed;
            EXPECT_TRUE(db.LastFailureWasTransient()) << "read " << n;
        }
        // Asserted true on every pass, whether or not the open succeeded, so each pass starts from
        // a closed connection.
        ASSERT_TRUE(db.Close());
    }
    // At least one injected read must have failed the open; otherwise the audit's reads were never
    // hit.
    EXPECT_GT(failed, 0);
}

// Instance returns the same object until Destroy. The next Instance is a new connection: closed,
// with client id 0. The final Destroy removes that one too, so no instance outlives the test.
TEST(DatabaseInstanceTest, DestroyForgetsTheSingleton)
{
    ClsTempFolder folder;
    ClsDatabase& first = ClsDatabase::Instance();
    EXPECT_EQ(&first, &ClsDatabase::Instance());
    ASSERT_TRUE(first.Open(folder.File("client.db"), 1000));
    first.SetClientId(3);
    ClsDatabase::Destroy();
    EXPECT_EQ(ClsDatabase::Instance().ClientId(), 0);
    EXPECT_FALSE(ClsDatabase::Instance().IsOpen());
    ClsDatabase::Destroy();
}

} // namespace
