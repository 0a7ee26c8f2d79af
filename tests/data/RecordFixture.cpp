/*
 * Supplies ClsNote's column and query-key tables and the DataTest fixture around them. SetUp gives
 * each test its own temporary SQLite file holding a Notes table, and TearDown takes the settings
 * and database singletons down before deleting that file. Between the two, tests use helpers that
 * run SQL, count rows, read a stored title and count write statements through an SQLite trace.
 * Reopen closes and reopens the same file, so data written earlier survives it.
 */
#include "RecordFixture.h"

#include "data/Recordset.h"
#include "data/Settings.h"

#include <random>
#include <sqlite3.h>

// The first string is the table column and an optional second one is the JSON key, so the weight
// member is stored in dbWeight but travels as "weight"; idOwner, flagged ColumnReference, is the
// only column the table lets be NULL.
std::span<const ClsColumn<ClsNote>> ClsNote::Columns()
{
    // The array is static so the returned span stays valid after the call.
    static const ClsColumn<ClsNote> columns[] = {
        {"idOwner", &ClsNote::idOwner, ColumnReference},
        {"title", &ClsNote::title},
        {"sequence", &ClsNote::sequence},
        {"dbWeight", "weight", &ClsNote::weight},
        {"done", &ClsNote::done},
        {"due", &ClsNote::due},
        {"extra", &ClsNote::extra},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsNote::QueryKeys()
{
    // Each entry pairs a query parameter name with its SQL clause, where %s takes the value, and
    // the way that value is inserted.
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"title", "title like %s", QueryContains},
        {"ids", "id IN (%s)", QueryIdList},
    };
    return keys;
}

// Fills only id, title and sequence; every other member keeps its default.
ClsPointer<ClsNote> ClsNote::Make(int64_t id, const char* title, int32_t sequence)
{
    ClsPointer<ClsNote> note = ClsPointer<ClsNote>::FromObject(new ClsNote);
    note->id = id;
    note->title = ClsString::FromText(title);
    note->sequence = sequence;
    return note;
}

void DataTest::SetUp()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite name, test name and a random number keep files of different tests and runs apart; any
    // file left at that path is removed before opening.
    path = std::filesystem::temp_directory_path() /
           (std::string("lumivox-") + test->test_suite_name() + "-" + test->name() + "-" +
            std::to_string(std::random_device{}()) + ".db");
    std::filesystem::remove(path);
    ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText(path.c_str()), 1000));
    // Every column but idOwner is NOT NULL, so a write that leaves one out fails.
    Exec("CREATE TABLE Notes (id INTEGER PRIMARY KEY,idOwner INTEGER NULL,title TEXT NOT NULL CHECK(title <> "
         "'bad'),sequence INTEGER NOT NULL,dbWeight REAL NOT NULL,done INTEGER NOT NULL,due TEXT NOT "
         "NULL,extra "
         "TEXT NOT NULL)");
}

void DataTest::TearDown()
{
    // Settings are destroyed before the database, and the file is removed only after the database
    // singleton is gone.
    ClsSettings::Destroy();
    // Counters held by the record classes start again from the table.
    ClsDatabase::Instance().SetClientId(0);
    ClsDatabase::Destroy();
    std::filesystem::remove(path);
}

void DataTest::Exec(const char* sql)
{
    ASSERT_TRUE(ClsDatabase::Instance().Execute(ClsString::FromText(sql))) << sql;
}

// The where text is spliced into the SQL as is; the result stays -1 if preparing or reading the
// count fails.
int64_t DataTest::CountRows(const char* where)
{
    ClsRecordset recordset;
    ClsString sql;
    sql.Format("SELECT COUNT(*) FROM Notes WHERE %s", where);
    int64_t count = -1;
    if (recordset.Prepare(sql) && recordset.Next(true)) (void)recordset.GetInt64(0, count);
    return count;
}

std::string DataTest::StoredTitle(int64_t id)
{
    ClsRecordset recordset;
    ClsString sql;
    // The id is cast to long long so that it matches %lld on every platform.
    sql.Format("SELECT title FROM Notes WHERE id = %lld", static_cast<long long>(id));
    ClsString title = ClsString::FromText("<none>");
    if (recordset.Prepare(sql) && recordset.Next(true)) (void)recordset.GetText(0, title);
    return title.CStr();
}

namespace
{
// Called by SQLite for each statement it runs; for SQLITE_TRACE_STMT, text holds the statement's
// SQL and context points at the int to bump.
int CountWrite(unsigned type, void* context, void* statement, void* text)
{
    (void)type;
    (void)statement;
    const std::string sql = static_cast<const char*>(text);
    // rfind from position 0 tests for a prefix, which is case sensitive, so a statement with
    // leading spaces or in lower case is not counted.
    if (sql.rfind("INSERT", 0) == 0 || sql.rfind("UPDATE", 0) == 0 || sql.rfind("DELETE", 0) == 0)
        ++*static_cast<int*>(context);
    // Trace callbacks should return zero.
    return 0;
}
} // namespace

void DataTest::CountWrites()
{
    writes = 0;
    // The trace is set on the current handle only and points at the writes member, so a connection
    // opened later by Reopen counts nothing until this is called again.
    sqlite3_trace_v2(ClsDatabase::Instance().Handle(), SQLITE_TRACE_STMT, CountWrite, &writes);
}

// Runs the same teardown steps as TearDown but keeps the file and opens it again.
void DataTest::Reopen()
{
    ClsSettings::Destroy();
    ClsDatabase::Instance().SetClientId(0);
    ClsDatabase::Destroy();
    ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText(path.c_str()), 1000));
}
