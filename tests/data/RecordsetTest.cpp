/*
 * Tests ClsRecordset on its own ClsDatabase over a file in a temporary folder whose log the tests
 * search for error lines. The fixture creates an Items table with INTEGER, REAL, TEXT and untyped
 * columns. Store binds one value through a prepared insert, and StoreSql inserts an SQL literal
 * that the column's affinity converts; each leaves `read` on the only row, so a test then reads
 * column 0. The cases pin down type-checked reads, NULL handling, provisional id remapping,
 * statement reuse after a row or an error, and what gets logged.
 */
#include <functional>

#include "DataTestSupport.h"

namespace
{

// Members are destroyed in reverse order, so read's statement goes before db closes and db goes
// before folder.
class RecordsetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.Open(folder.File("client.db"), 1000));
        // The untyped column has no affinity, so each value keeps the type of its literal.
        ASSERT_TRUE(db.Execute(Sql("CREATE TABLE Items (id INTEGER PRIMARY KEY, number INTEGER, real REAL, "
                                   "text TEXT, untyped)")));
    }

    // Stores one value into column through bind and leaves `read` on it.
    void Store(const char* column, const std::function<bool(ClsRecordset&)>& bind)
    {
        // Clearing the table first means the SELECT below sees exactly the one stored row.
        ASSERT_TRUE(db.Execute(Sql("DELETE FROM Items")));
        ClsString sql;
        sql.Format("INSERT INTO Items (%s) VALUES (?)", column);
        ClsRecordset insert(db);
        ASSERT_TRUE(insert.Prepare(sql));
        ASSERT_TRUE(bind(insert));
        ASSERT_TRUE(insert.Execute(true));
        sql.Format("SELECT %s FROM Items", column);
        // Preparing read again finalizes the statement it held from the previous store.
        ASSERT_TRUE(read.Prepare(sql));
        ASSERT_TRUE(read.Next(false));
    }
    // The literal is part of the SQL text, so the column's affinity converts it the same way a
    // plain SQLite insert would.
    void StoreSql(const char* column, const char* literal)
    {
        ASSERT_TRUE(db.Execute(Sql("DELETE FROM Items")));
        ClsString sql;
        sql.Format("INSERT INTO Items (%s) VALUES (%s)", column, literal);
        ASSERT_TRUE(db.Execute(sql));
        sql.Format("SELECT %s FROM Items", column);
        ASSERT_TRUE(read.Prepare(sql));
        ASSERT_TRUE(read.Next(false));
    }

    ClsTempFolder folder;
    ClsDatabase db;
    ClsRecordset read{db};
};

TEST_F(RecordsetTest, ZeroBindsNullOnlyWhenAsked)
{
    int64_t value = -1;
    // With the last argument true, binding 0 stores NULL, and GetInt64 asked the same way reads
    // that NULL as 0; with false a real 0 is stored.
    Store("number", [](ClsRecordset& r) { return r.BindInt64(0, 0, true); });
    EXPECT_TRUE(read.IsNull(0));
    EXPECT_TRUE(read.GetInt64(0, value, true));
    EXPECT_EQ(value, 0);

    Store("number", [](ClsRecordset& r) { return r.BindInt64(0, 0, false); });
    EXPECT_FALSE(read.IsNull(0));
    value = -1;
    EXPECT_TRUE(read.GetInt64(0, value, false));
    EXPECT_EQ(value, 0);
}

TEST_F(RecordsetTest, EmptyTextIsNotNull)
{
    // Preset to "stale" to show that reading the empty text clears it.
    ClsString text = Sql("stale");
    Store("text", [](ClsRecordset& r) { return r.BindText(0, ClsString()); });
    EXPECT_FALSE(read.IsNull(0));
    EXPECT_TRUE(read.GetText(0, text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(RecordsetTest, BoundTextIsCopied)
{
    // The string is changed after binding, so the row holds the first text only if the bind made
    // its own copy.
    Store("text",
          [](ClsRecordset& r)
          {
              ClsString changing = Sql("Be thou my vision");
              const bool bound = r.BindText(0, changing);
              changing.AssignText("O Lord of my heart, naught be all else to me");
              return bound;
          });
    ClsString text;
    ASSERT_TRUE(read.GetText(0, text));
    EXPECT_STREQ(text.CStr(), "Be thou my vision");
}

TEST_F(RecordsetTest, IntegerReadsFollowTheStoredType)
{
    const struct
    {
        const char* column;
        const char* literal;
        bool intOk, int64Ok;
        int64_t value;
    } cases[] = {
        {"number", "7", true, true, 7},
        {"number", "'12'", true, true, 12}, // INTEGER affinity turns numeric text into an integer
        {"number", "'abc'", false, false, 0},
        {"number", "1099511627776", false, true, int64_t{1} << 40},
        {"number", "NULL", false, false, 0},
        {"real", "3", false, false, 0},
        {"untyped", "2.5", false, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.column) + " " + c.literal);
        StoreSql(c.column, c.literal);
        int32_t small = -99;
        int64_t large = -99;
        EXPECT_EQ(read.GetInt(0, small), c.intOk);
        // A refused read leaves the output at -99, never half-written.
        EXPECT_EQ(small, c.intOk ? c.value : -99);
        EXPECT_EQ(read.GetInt64(0, large, false), c.int64Ok);
        EXPECT_EQ(large, c.int64Ok ? c.value : -99);
    }
}

TEST_F(RecordsetTest, TextInAnIntegerColumnReadsAsText)
{
    StoreSql("number", "'abc'");
    ClsString text;
    EXPECT_TRUE(read.GetText(0, text));
    EXPECT_STREQ(text.CStr(), "abc");
    bool flag = false;
    // GetText accepts the TEXT value, but GetBool checks the type, sets Failed and logs SQLite's
    // mismatch code 20.
    EXPECT_FALSE(read.GetBool(0, flag));
    EXPECT_TRUE(read.Failed());
    EXPECT_NE(folder.Log().find("Recordset error: 20 'Column 0 holds TEXT, not INTEGER'\n"),
              std::string::npos);
}

TEST_F(RecordsetTest, DoubleAndBoolRoundTrip)
{
    double real = 0;
    Store("real", [](ClsRecordset& r) { return r.BindDouble(0, 2.5); });
    EXPECT_TRUE(read.GetDouble(0, real));
    EXPECT_EQ(real, 2.5);

    // Untyped "3" is stored as an integer, and GetDouble refuses it rather than converting,
    // leaving -1.
    StoreSql("untyped", "3");
    real = -1;
    EXPECT_FALSE(read.GetDouble(0, real));
    EXPECT_EQ(real, -1);

    for (bool value : {true, false})
    {
        bool flag = !value;
        Store("number", [value](ClsRecordset& r) { return r.BindBool(0, value); });
        EXPECT_TRUE(read.GetBool(0, flag));
        EXPECT_EQ(flag, value);
    }
    bool flag = false;
    // Any nonzero integer, here 7, reads as true.
    StoreSql("number", "7");
    EXPECT_TRUE(read.GetBool(0, flag));
    EXPECT_TRUE(flag);
}

TEST_F(RecordsetTest, DateTimeReadsFloatDaysAndSqlText)
{
    const struct
    {
        const char* literal;
        bool ok;
        ClsDateTime expected;
    } cases[] = {
        {"45000.5", true, ClsDateTime::FromParts(2023, 3, 15, 12, 0, 0)},
        {"'2024-01-02'", true, ClsDateTime::FromParts(2024, 1, 2, 0, 0, 0)},
        {"'2021-03-04 05:06:07'", true, ClsDateTime::FromParts(2021, 3, 4, 5, 6, 7)},
        {"'not a date'", true, ClsDateTime()},
        {"NULL", true, ClsDateTime()},
        {"45000", false, ClsDateTime::FromParts(1999, 9, 9, 9, 9, 9)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.literal);
        StoreSql("untyped", c.literal);
        ClsDateTime value = ClsDateTime::FromParts(1999, 9, 9, 9, 9, 9);
        EXPECT_EQ(read.GetDateTime(0, value), c.ok);
        EXPECT_TRUE(value.Equals(c.expected));
    }
}

TEST_F(RecordsetTest, DayNumberAndDateReads)
{
    ClsDayNumber day;
    day.SetRaw(5);
    // NULL reads as a null day number, but GetDate refuses it and leaves the 1999 date in place.
    StoreSql("untyped", "NULL");
    EXPECT_TRUE(read.GetDayNumber(0, day));
    EXPECT_TRUE(day.IsNull());
    ClsDate date;
    date.FromText(Sql("1999-09-09"));
    EXPECT_FALSE(read.GetDate(0, date));
    EXPECT_EQ(date.year, 1999);

    StoreSql("untyped", "36526");
    EXPECT_TRUE(read.GetDayNumber(0, day));
    EXPECT_EQ(day.Raw(), 36526);

    // The text date converts to the same day number 36526 that the integer gave directly.
    StoreSql("untyped", "'2000-01-01'");
    day.SetNull();
    EXPECT_TRUE(read.GetDayNumber(0, day));
    EXPECT_EQ(day.Raw(), 36526);
    EXPECT_TRUE(read.GetDate(0, date));
    EXPECT_EQ(date.year, 2000);
    EXPECT_EQ(date.month, 1);
    EXPECT_EQ(date.day, 1);

    // A float is refused for a day number, and the raw value 5 stays.
    StoreSql("untyped", "2.5");
    day.SetRaw(5);
    EXPECT_FALSE(read.GetDayNumber(0, day));
    EXPECT_EQ(day.Raw(), 5);
}

TEST_F(RecordsetTest, ProvisionalIdBindsTheIdGivenOut)
{
    ClsPointer<int64_t> counter;
    int64_t id = -4;
    // NextId writes into id the id it hands out for Items.
    ASSERT_TRUE(db.NextId("Items", id, counter));
    int64_t value = 0;

    // Binding -4 reads back as that handed-out id; -5, which was never handed out, reads back as
    // 0; with remapping off, -4 is stored unchanged.
    Store("number", [](ClsRecordset& r) { return r.BindInt64(0, -4, true); });
    ASSERT_TRUE(read.GetInt64(0, value));
    EXPECT_EQ(value, id);

    Store("number", [](ClsRecordset& r) { return r.BindInt64(0, -5, true); });
    ASSERT_TRUE(read.GetInt64(0, value));
    EXPECT_EQ(value, 0);

    Store("number",
          [](ClsRecordset& r)
          {
              r.SetRemap(false);
              return r.BindInt64(0, -4);
          });
    ASSERT_TRUE(read.GetInt64(0, value));
    EXPECT_EQ(value, -4);
}

TEST_F(RecordsetTest, OneStatementInsertsThousandRows)
{
    // All thousand executions of one prepared statement run in one transaction; Execute(false)
    // keeps the statement for the next row, as HasStatement confirms after the loop.
    ASSERT_TRUE(db.Begin());
    ClsRecordset insert(db);
    ASSERT_TRUE(insert.Prepare(Sql("INSERT INTO Items (number, text) VALUES (?, ?)")));
    for (int32_t i = 1; i <= 1000; ++i)
    {
        ClsString text;
        text.Format("row %d", i);
        ASSERT_TRUE(insert.BindInt(0, i));
        ASSERT_TRUE(insert.BindText(1, text));
        ASSERT_TRUE(insert.Execute(false));
    }
    EXPECT_TRUE(insert.HasStatement());
    ASSERT_TRUE(db.Commit());
    EXPECT_EQ(QueryInt64(db, "SELECT COUNT(*) FROM Items"), 1000);
    // 1 + 2 + ... + 1000 = 500500, and the text check ties each row's text to its own number.
    EXPECT_EQ(QueryInt64(db, "SELECT SUM(number) FROM Items"), 500500);
    EXPECT_EQ(QueryInt64(db, "SELECT COUNT(*) FROM Items WHERE text = 'row ' || number"), 1000);
}

TEST_F(RecordsetTest, ReusedStatementGoesOnAfterAFailedRow)
{
    ClsRecordset insert(db);
    ASSERT_TRUE(insert.Prepare(Sql("INSERT INTO Items (id) VALUES (?)")));
    // The repeated id 1 breaks the primary key; that row fails, yet binding and executing id 2
    // afterwards still succeeds, and Failed stays set.
    const int64_t ids[] = {1, 1, 2};
    const bool expected[] = {true, false, true};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(insert.BindInt64(0, ids[i]));
        EXPECT_EQ(insert.Execute(false), expected[i]);
    }
    EXPECT_TRUE(insert.Failed());
    EXPECT_EQ(QueryInt64(db, "SELECT COUNT(*) FROM Items"), 2);
}

TEST_F(RecordsetTest, NextTellsTheEndOfTheRowsFromAnError)
{
    ASSERT_TRUE(db.Execute(Sql("INSERT INTO Items (untyped) VALUES (1), (2), ('three')")));
    ClsRecordset query(db);

    ASSERT_TRUE(query.Prepare(Sql("SELECT untyped FROM Items WHERE id < 3 ORDER BY id")));
    EXPECT_TRUE(query.Next(true));
    EXPECT_TRUE(query.Next(true));
    // Running out of rows returns false without Failed and drops the statement, so a further Next
    // is still a quiet false.
    EXPECT_FALSE(query.Next(true));
    EXPECT_FALSE(query.Failed());
    EXPECT_FALSE(query.HasStatement());
    EXPECT_FALSE(query.Next(true));
    EXPECT_FALSE(query.Failed());

    // pow fails on the text 'three' in the third row, so that Next returns false with Failed set
    // and SQLite code 1 logged.
    ASSERT_TRUE(query.Prepare(Sql("SELECT pow(untyped, 2) FROM Items ORDER BY id")));
    EXPECT_TRUE(query.Next(true));
    EXPECT_TRUE(query.Next(true));
    EXPECT_FALSE(query.Next(true));
    EXPECT_TRUE(query.Failed());
    EXPECT_NE(folder.Log().find("Recordset error: 1 'Invalid parameters'\n"), std::string::npos);
}

TEST_F(RecordsetTest, PrepareAfterAFailedStepStartsClean)
{
    ASSERT_TRUE(db.Execute(Sql("INSERT INTO Items (id) VALUES (1)")));
    ClsRecordset statement(db);
    ASSERT_TRUE(statement.Prepare(Sql("INSERT INTO Items (id) VALUES (1)")));
    EXPECT_FALSE(statement.Execute(true));
    EXPECT_TRUE(statement.Failed());

    // A fresh Prepare clears the failure that the duplicate insert left behind.
    ASSERT_TRUE(statement.Prepare(Sql("INSERT INTO Items (id) VALUES (2)")));
    EXPECT_FALSE(statement.Failed());
    EXPECT_TRUE(statement.Execute(true));
    EXPECT_EQ(QueryInt64(db, "SELECT COUNT(*) FROM Items"), 2);
}

TEST_F(RecordsetTest, PrepareFinalizesAnUnfinishedStatement)
{
    ASSERT_TRUE(db.Execute(Sql("INSERT INTO Items (id) VALUES (1), (2)")));
    ClsRecordset statement(db);
    ASSERT_TRUE(statement.Prepare(Sql("SELECT id FROM Items")));
    ASSERT_TRUE(statement.Next(true));
    // Preparing again while the SELECT still has rows finalizes it first.
    ASSERT_TRUE(statement.Prepare(Sql("DELETE FROM Items")));
    ASSERT_TRUE(statement.Execute(true));
    EXPECT_TRUE(db.Close()); // no statement of ours is left on the connection
}

TEST_F(RecordsetTest, ReadsWithoutARowFail)
{
    ClsRecordset query(db);
    int32_t value = 5;
    // Reads fail with no statement, with a statement before Next, and past the one column; value
    // keeps 5 throughout.
    EXPECT_FALSE(query.GetInt(0, value));
    ASSERT_TRUE(query.Prepare(Sql("SELECT 1")));
    EXPECT_FALSE(query.GetInt(0, value));
    ASSERT_TRUE(query.Next(false));
    EXPECT_FALSE(query.GetInt(1, value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(query.GetInt(0, value));
    EXPECT_EQ(value, 1);
}

// A view reads any value as text, NULL as the empty text, and fails only
// without a value to read.
TEST_F(RecordsetTest, TextViewsReadEveryTypeAsTextAndNullAsEmpty)
{
    const struct
    {
        const char* column;
        const char* literal;
        std::string_view text;
    } cases[] = {
        {"text", "'Be thou my vision'", "Be thou my vision"},
        {"text", "''", ""},
        {"text", "NULL", ""},
        {"number", "42", "42"},
        {"real", "2.5", "2.5"},
        {"untyped", "x'61620063'", std::string_view("ab\0c", 4)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.column) + " " + c.literal);
        StoreSql(c.column, c.literal);
        std::string_view view = "unread";
        EXPECT_TRUE(read.GetTextView(0, view));
        EXPECT_EQ(view, c.text);
        EXPECT_FALSE(read.Failed());
    }
    std::string_view view = "unread";
    // Column 1 does not exist, so the read fails, the view is left as it was and Failed is set.
    EXPECT_FALSE(read.GetTextView(1, view));
    EXPECT_EQ(view, "unread");
    EXPECT_TRUE(read.Failed());
}

TEST_F(RecordsetTest, ClosedDatabaseFailsQuietly)
{
    // This database is never opened: every call fails and sets Failed, yet nothing is logged.
    ClsDatabase closed;
    ClsRecordset statement(closed);
    EXPECT_FALSE(statement.Prepare(Sql("SELECT 1")));
    EXPECT_TRUE(statement.Failed());
    EXPECT_FALSE(statement.Execute(true));
    EXPECT_FALSE(statement.Next(true));
    EXPECT_EQ(folder.Log().find("Recordset error"), std::string::npos);
}

TEST_F(RecordsetTest, BadSqlFailsPrepareWithTheSqliteMessage)
{
    ClsRecordset statement(db);
    // Error() returns SQLite's own message, which is also logged with code 1.
    EXPECT_FALSE(statement.Prepare(Sql("SELEKT 1")));
    EXPECT_STREQ(statement.Error().CStr(), "near \"SELEKT\": syntax error");
    EXPECT_NE(folder.Log().find("Recordset error: 1 'near \"SELEKT\": syntax error'\n"), std::string::npos);
}

TEST_F(RecordsetTest, BindOutsideTheParametersFails)
{
    ClsRecordset insert(db);
    ASSERT_TRUE(insert.Prepare(Sql("INSERT INTO Items (text) VALUES (?)")));
    // Parameters count from 0, so -1, 1 and 5 all fall outside the only one; SQLite's range code
    // 25 is logged.
    for (int32_t index : {-1, 1, 5})
    {
        SCOPED_TRACE(index);
        EXPECT_FALSE(insert.BindText(index, Sql("x")));
        EXPECT_FALSE(insert.BindInt(index, 1));
    }
    EXPECT_NE(folder.Log().find("Recordset error: 25 'column index out of range'\n"), std::string::npos);
}

} // namespace

// The recordset keeps one copy per parameter from row to row: a shorter text
// after a longer one, an empty one, and a longer one must each be stored whole.
TEST_F(RecordsetTest, ReusedTextParameterStoresEachRowsTextWhole)
{
    // Long, short, empty, very long, then middle length, so the parameter's kept copy must shrink,
    // empty and grow in turn.
    const std::string texts[] = {std::string(100, 'l'), "a", "", std::string(300, 'x') + "end", "mid length"};
    ClsRecordset insert(db);
    ASSERT_TRUE(insert.Prepare(Sql("INSERT INTO Items (id, text) VALUES (?, ?)")));
    for (int32_t i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(insert.BindInt(0, i));
        // The explicit size gives FromBytes each text's exact length, including the empty one.
        ASSERT_TRUE(insert.BindText(1, ClsString::FromBytes(texts[i].data(), texts[i].size())));
        ASSERT_TRUE(insert.Execute(false));
    }
    ASSERT_TRUE(read.Prepare(Sql("SELECT text FROM Items ORDER BY id")));
    for (const std::string& expected : texts)
    {
        ASSERT_TRUE(read.Next(false));
        // The empty text must come back as a value, not as NULL.
        EXPECT_FALSE(read.IsNull(0));
        ClsString text;
        ASSERT_TRUE(read.GetText(0, text));
        EXPECT_EQ(std::string(text.CStr()), expected);
    }
}
