/*
 * Tests the note set keyed by id: merging a newer set into a stored one under every combination of
 * the insert, update and delete flags, running a merge in its own or an outer transaction and
 * undoing it on failure, reading replies of records from JSON text with the error each refused
 * reply gives, loading by id, id list and request parameters, and JSON round trips. The merge
 * fixture stores 1 a, 2 b, 3 c and holds a newer set 2 B, 3 c, 4 d. Each flag therefore shows in
 * its own row: 4 for insert, 2 for update and 1 for delete.
 */
#include "RecordFixture.h"

#include <map>
#include <string>

namespace
{
using DataObjectSetTest = DataTest;

// Walks the set with the const First and Next and gathers titles by key, so the comparison does
// not depend on visiting order.
std::map<int64_t, std::string> Titles(ClsNoteSet& set)
{
    std::map<int64_t, std::string> titles;
    for (const ClsNoteSet::Node* node = std::as_const(set).First(); node;
         node = std::as_const(set).Next(node))
        titles[node->key] = node->value->title.CStr();
    return titles;
}

class DataObjectSetMerge : public DataTest
{
protected:
    // Stored: 1 "a", 2 "b", 3 "c". Newer: 2 "B" (changed), 3 "c", 4 "d" (new).
    void SetUp() override
    {
        DataTest::SetUp();
        for (auto [id, title] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}})
            ASSERT_TRUE(ClsNote::Make(id, title)->Insert());
        // An empty condition loads every row into stored.
        ASSERT_TRUE(stored.LoadWhere(ClsString()));
        for (auto [id, title] : {std::pair{2, "B"}, {3, "c"}, {4, "d"}})
            newer.Insert(id, ClsNote::Make(id, title));
    }
    std::map<int64_t, std::string> Table()
    {
        ClsNoteSet set;
        EXPECT_TRUE(set.LoadWhere(ClsString()));
        return Titles(set);
    }

    ClsNoteSet stored;
    ClsNoteSet newer;
};

TEST_F(DataObjectSetMerge, FlagsDecideWhatIsInsertedUpdatedAndRemoved)
{
    struct Case
    {
        int32_t flags;
        std::map<int64_t, std::string> table;
    };
    // With flags 0 nothing changes, and each flag adds its own row change; MergeAll combines
    // inserting 4, updating 2 and deleting 1.
    const Case cases[] = {
        {0, {{1, "a"}, {2, "b"}, {3, "c"}}},
        {MergeInsert, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}},
        {MergeUpdate, {{1, "a"}, {2, "B"}, {3, "c"}}},
        {MergeDelete, {{2, "b"}, {3, "c"}}},
        {MergeInsert | MergeUpdate, {{1, "a"}, {2, "B"}, {3, "c"}, {4, "d"}}},
        {MergeInsert | MergeDelete, {{2, "b"}, {3, "c"}, {4, "d"}}},
        {MergeUpdate | MergeDelete, {{2, "B"}, {3, "c"}}},
        {MergeAll, {{2, "B"}, {3, "c"}, {4, "d"}}},
    };
    for (const Case& c : cases)
    {
        // The merge runs inside this outer transaction, so the rollback below can undo each case.
        ASSERT_TRUE(ClsDatabase::Instance().Begin());
        EXPECT_TRUE(stored.Apply(newer, c.flags)) << c.flags;
        EXPECT_EQ(Table(), c.table) << "flags " << c.flags;
        // Undo the merge so that each case starts from the same rows.
        ASSERT_TRUE(ClsDatabase::Instance().Rollback());
    }
}

TEST_F(DataObjectSetMerge, ApplyChangesNeitherSet)
{
    ASSERT_TRUE(stored.Apply(newer, MergeAll));
    // After writing to the table, stored still has its old titles and newer its three records, so
    // Apply changes rows only, not the sets.
    EXPECT_EQ(Titles(stored), (std::map<int64_t, std::string>{{1, "a"}, {2, "b"}, {3, "c"}}));
    EXPECT_EQ(newer.Count(), 3u);
}

TEST_F(DataObjectSetMerge, InsertFlagLeavesAStoredRecordAlone)
{
    newer.Record(3)->title = ClsString::FromText("changed");
    // Only MergeInsert is set, so the changed title of the stored record 3 is not written.
    ASSERT_TRUE(stored.Apply(newer, MergeInsert));
    EXPECT_EQ(StoredTitle(3), "c");
}

TEST_F(DataObjectSetMerge, ReMergeOfIdenticalDataWritesNothing)
{
    ClsNoteSet same;
    // A null due and a weight of 0.0 are expected to compare equal to the stored blank values, so
    // no record counts as changed.
    ASSERT_TRUE(same.LoadFromJson(ClsString::FromText(
        R"([{"id":1,"title":"a","due":null},{"id":2,"title":"b"},{"id":3,"title":"c","weight":0.0}])")));
    CountWrites();
    EXPECT_TRUE(stored.Apply(same, MergeAll));
    EXPECT_EQ(writes, 0);
}

TEST_F(DataObjectSetMerge, SecondOfThreeInsertsFailingLeavesNothingBehind)
{
    ClsNoteSet fresh;
    fresh.Insert(5, ClsNote::Make(5, "e"));
    fresh.Insert(6, ClsNote::Make(6, "bad"));
    fresh.Insert(7, ClsNote::Make(7, "g"));
    // Record 6 fails on its title, and the merge takes back the insert of 5, so no row with id 5
    // or above remains.
    EXPECT_FALSE(stored.Apply(fresh, MergeInsert));
    EXPECT_EQ(CountRows("id >= 5"), 0);
    // Depth 0 shows that the merge closed the transaction it opened.
    EXPECT_EQ(ClsDatabase::Instance().Depth(), 0);
}

TEST_F(DataObjectSetMerge, FailedRemoveStopsTheMergeBeforeAnyWrite)
{
    // A stored record of a table that does not exist cannot be removed.
    Exec("ALTER TABLE Notes RENAME TO Gone");
    // With the table renamed, the removal of record 1 fails; the table gets its name back before
    // the rows are checked.
    EXPECT_FALSE(stored.Apply(newer, MergeAll));
    Exec("ALTER TABLE Gone RENAME TO Notes");
    EXPECT_EQ(Table(), (std::map<int64_t, std::string>{{1, "a"}, {2, "b"}, {3, "c"}}));
}

TEST_F(DataObjectSetMerge, MergeInsideAnOuterTransactionCommitsWithIt)
{
    ClsDatabase& database = ClsDatabase::Instance();
    ASSERT_TRUE(database.Begin());
    ASSERT_TRUE(ClsNote::Make(9, "outer")->Insert());
    // Inside an outer transaction the merge leaves the depth at 1, so its insert of 4 is committed
    // together with the outer insert of 9.
    EXPECT_TRUE(stored.Apply(newer, MergeInsert));
    EXPECT_EQ(database.Depth(), 1);
    EXPECT_TRUE(database.Commit());
    EXPECT_EQ(StoredTitle(4), "d");
    EXPECT_EQ(StoredTitle(9), "outer");
}

TEST_F(DataObjectSetMerge, FailedMergeInsideAnOuterTransactionRollsItAllBack)
{
    ClsDatabase& database = ClsDatabase::Instance();
    ASSERT_TRUE(database.Begin());
    ASSERT_TRUE(ClsNote::Make(9, "outer")->Insert());
    newer.Record(4)->title = ClsString::FromText("bad");
    EXPECT_FALSE(stored.Apply(newer, MergeInsert));
    EXPECT_FALSE(database.Commit());
    EXPECT_EQ(StoredTitle(9), "<none>");
}

// A record whose Update rolls back a nested step of its own and still answers
// true: the merge around it must not report the rolled-back work as done.
class ClsSwallowingNote : public ClsDataObject<ClsSwallowingNote>
{
public:
    int64_t id = 0;
    ClsString title;
    static constexpr const char* Table = "Notes";
    static std::span<const ClsColumn<ClsSwallowingNote>> Columns()
    {
        static const ClsColumn<ClsSwallowingNote> columns[] = {{"title", &ClsSwallowingNote::title}};
        return columns;
    }
    // Opens a nested transaction and rolls it back, answering true although nothing was stored.
    bool Insert() override
    {
        ClsDatabase& database = ClsDatabase::Instance();
        return database.Begin() && database.Rollback();
    }
};

TEST_F(DataObjectSetTest, MergeReportsWhatItsCommitReported)
{
    ClsDataObjectSet<ClsSwallowingNote> stored;
    ClsDataObjectSet<ClsSwallowingNote> newer;
    ClsPointer<ClsSwallowingNote> note = ClsPointer<ClsSwallowingNote>::FromObject(new ClsSwallowingNote);
    note->id = 1;
    newer.Insert(1, note);
    // The merge is expected to answer false: the nested rollback spoils its commit even though
    // Insert answered true.
    EXPECT_FALSE(stored.Apply(newer, MergeInsert));
}

TEST_F(DataObjectSetTest, CheckPermissionsAllowsFiveDeletionsAndNotSix)
{
    for (int id = 1; id <= 6; id++)
        ASSERT_TRUE(ClsNote::Make(id, "x")->Insert());
    ClsNoteSet stored;
    ASSERT_TRUE(stored.LoadWhere(ClsString::FromText("id <= 5")));
    ClsNoteSet empty;
    // Deleting all five stored records to match an empty newer set is allowed.
    EXPECT_TRUE(stored.CheckPermissions(empty, MergeAll));
    ASSERT_TRUE(stored.LoadWhere(ClsString::FromText("id = 6")));
    // The refusal shows that stored now holds six records, so this LoadWhere added record 6 to the
    // five already held.
    EXPECT_FALSE(stored.CheckPermissions(empty, MergeAll));
    EXPECT_TRUE(stored.CheckPermissions(empty, MergeInsert | MergeUpdate));
    // CheckPermissions only checks and removes no row.
    EXPECT_EQ(CountRows(), 6);
}

TEST_F(DataObjectSetTest, ReplyOfRecordsEntersOnlyThoseWithAnId)
{
    ClsNoteSet set;
    // The record with id 0 is not entered.
    ASSERT_TRUE(set.LoadFromJson(ClsString::FromText(R"([{"id":0},{"id":5,"title":"five"}])")));
    EXPECT_EQ(Titles(set), (std::map<int64_t, std::string>{{5, "five"}}));
}

// Read as the nearest integer, these would all be one row; a text is no id.
// The reply is refused for its record, which its reader can tell apart from
// a reply that holds no records.
TEST_F(DataObjectSetTest, AReplyWithAnIdThatIsNoIntegerInRangeIsRefused)
{
    // Each reply holds an id beyond the int64 range, a fraction, a large real, a text or a
    // boolean; in the first and fourth replies a valid record comes before the bad one.
    const char* replies[] = {
        R"([{"id":9223372036854775807,"title":"max"},{"id":9223372036854775808,"title":"2^63"}])",
        R"([{"id":18446744073709551617,"title":"2^64+1"}])",
        R"([{"id":1e300,"title":"1e300"}])",
        R"([{"id":1,"title":"one"},{"id":1.5,"title":"1.5"}])",
        R"([{"id":"12abc","title":"text"}])",
        R"([{"id":"12","title":"text of digits"}])",
        R"([{"id":true,"title":"true"}])",
    };
    for (const char* reply : replies)
    {
        ClsNoteSet set;
        ClsRecordReply read;
        // The overload with a ClsRecordReply reports through badRecord that a record, not the
        // reply's form, was at fault.
        EXPECT_FALSE(set.LoadFromJson(ClsString::FromText(reply), read)) << reply;
        EXPECT_TRUE(read.badRecord) << reply;
        EXPECT_FALSE(set.error.IsEmpty()) << reply;
    }
    ClsNoteSet set;
    // INT64_MAX itself is a valid id, and a record without a title gets an empty one.
    ASSERT_TRUE(set.LoadFromJson(ClsString::FromText(R"([{"id":9223372036854775807,"title":"max"},{"id":7}])")));
    EXPECT_EQ(Titles(set), (std::map<int64_t, std::string>{{7, ""}, {INT64_MAX, "max"}}));
}

TEST_F(DataObjectSetTest, LaterRecordOfAReplyReplacesAnEarlierOne)
{
    ClsNoteSet set;
    // Both records have id 5, so the later title b replaces a.
    ASSERT_TRUE(set.LoadFromJson(ClsString::FromText(R"([{"id":5,"title":"a"},{"id":5,"title":"b"}])")));
    EXPECT_EQ(Titles(set), (std::map<int64_t, std::string>{{5, "b"}}));
}

TEST_F(DataObjectSetTest, ReplyOfOneRecordObjectIsEntered)
{
    ClsNoteSet set;
    // A single object outside an array counts as a reply of one record.
    ASSERT_TRUE(set.LoadFromJson(ClsString::FromText(R"({"id":8,"title":"one"})")));
    EXPECT_EQ(Titles(set), (std::map<int64_t, std::string>{{8, "one"}}));
}

TEST_F(DataObjectSetTest, ReplyWithoutRecordsIsRefused)
{
    // Empty or broken text, an error object, an empty object, null, a number, an array that mixes
    // a record with a text, and a negative id are all refused with an error set.
    const char* replies[] = {
        "",
        "not json",
        R"([{"id":1,"title":"a"},{"id":2,"ti)",
        R"({"error":"Bad Request"})",
        "{}",
        "null",
        "42",
        R"([{"id":1},"text"])",
        R"([{"id":-4,"title":"provisional"}])",
    };
    for (const char* reply : replies)
    {
        ClsNoteSet set;
        EXPECT_FALSE(set.LoadFromJson(ClsString::FromText(reply))) << reply;
        EXPECT_FALSE(set.error.IsEmpty()) << reply;
    }
}

// Records are made as the reply is read, yet a reply is judged as a whole
// first: its text, then its form, then its records in order. A refused
// record after good ones hands those over and names itself; one before a
// break in the text or a value that is no record hands nothing over.
TEST_F(DataObjectSetTest, ARefusedReplyTellsItsFirstFaultAndHandsOverOnlyTheRecordsBeforeABadOne)
{
    struct RefusedCase
    {
        const char* reply;
        const char* error;
        bool badRecord;
        std::map<int64_t, std::string> entered;
    };
    // In the first case id 0 is skipped, -4 is refused as record 3 and 5 is never entered, while
    // record 1 stays. In the second, the text id refuses record 2 before the negative id is
    // reached. A text value or cut-off text anywhere refuses the whole reply with badRecord false,
    // and not even record 1 is entered.
    const RefusedCase cases[] = {
        {R"([{"id":1,"title":"a"},{"id":0},{"id":-4},{"id":5}])", "Record 3 of the reply has a negative id", true,
         {{1, "a"}}},
        {R"([{"id":1,"title":"a"},{"id":"2"},{"id":-4}])", "Record 2 of the reply is unreadable", true, {{1, "a"}}},
        {R"([{"id":1,"title":"a"},{"id":-4},{"id":5},"text"])", "Reply holds something other than records", false,
         {}},
        {R"([{"id":1,"title":"a"},{"id":-4},{"id":5})", "End of statement reached", false, {}},
    };
    for (const RefusedCase& test : cases)
    {
        ClsNoteSet set;
        ClsRecordReply read;
        EXPECT_FALSE(set.LoadFromJson(ClsString::FromText(test.reply), read)) << test.reply;
        EXPECT_STREQ(set.error.CStr(), test.error) << test.reply;
        EXPECT_EQ(read.badRecord, test.badRecord) << test.reply;
        EXPECT_EQ(Titles(set), test.entered) << test.reply;
    }
}

TEST_F(DataObjectSetMerge, RefusedReplyDeletesNothingWhileAnEmptyArrayDoes)
{
    ClsNoteSet broken;
    // The error reply is expected to be refused, so the guarded Apply does not run and the three
    // rows stay.
    if (broken.LoadFromJson(ClsString::FromText(R"({"error":"Unauthorized"})")))
    {
        ASSERT_TRUE(stored.Apply(broken, MergeAll));
    }
    EXPECT_EQ(CountRows(), 3);

    ClsNoteSet empty;
    ASSERT_TRUE(empty.LoadFromJson(ClsString::FromText("[]")));
    // An empty array is a valid reply of no records, so MergeAll deletes all three stored rows.
    ASSERT_TRUE(stored.Apply(empty, MergeAll));
    EXPECT_EQ(CountRows(), 0);
}

TEST_F(DataObjectSetMerge, LoadByIdFindsOneRecordOrSaysNotFound)
{
    ClsNoteSet set;
    ClsPointer<ClsNote> note;
    ASSERT_TRUE(set.LoadById(2, note));
    EXPECT_STREQ(note->title.CStr(), "b");
    // The two references are the caller's pointer and the one the set holds.
    EXPECT_EQ(note.References(), 2);

    ClsNoteSet none;
    EXPECT_FALSE(none.LoadById(42, note));
    EXPECT_STREQ(none.error.CStr(), "Not Found");

    // A set that already held records cannot tell which one was asked for.
    EXPECT_FALSE(stored.LoadById(2, note));
    EXPECT_TRUE(stored.error.IsEmpty());
}

TEST_F(DataObjectSetMerge, LoadByIdsLoadsTheListedRows)
{
    ClsList<int64_t> ids;
    ClsNoteSet set;
    // An empty id list succeeds and loads no records.
    ASSERT_TRUE(set.LoadByIds(ids));
    EXPECT_EQ(set.Count(), 0u);
    (void)ids.Append(1);
    (void)ids.Append(3);
    ASSERT_TRUE(set.LoadByIds(ids));
    EXPECT_EQ(Titles(set), (std::map<int64_t, std::string>{{1, "a"}, {3, "c"}}));
}

TEST_F(DataObjectSetMerge, LoadByIdsOfLoadsTheRowsOfAnotherSet)
{
    ClsNoteSet set;
    ASSERT_TRUE(set.LoadByIdsOf(ClsNoteSet()));
    EXPECT_EQ(set.Count(), 0u);
    // Only ids 2 and 3 of newer exist in the table, and their titles come from the table rather
    // than from newer.
    ASSERT_TRUE(set.LoadByIdsOf(newer));
    EXPECT_EQ(Titles(set), (std::map<int64_t, std::string>{{2, "b"}, {3, "c"}}));
}

TEST_F(DataObjectSetMerge, LoadByQueryQuotesWhatTheRequestSends)
{
    ASSERT_TRUE(ClsNote::Make(10, "O'Brien")->Insert());
    struct Case
    {
        const char* name;
        const char* value;
        std::map<int64_t, std::string> found;
    };
    // A title value is matched as quoted text, so 'Bri finds O'Brien and the injected OR finds
    // nothing; an id or ids value with anything beyond numbers finds nothing.
    const Case cases[] = {
        {"title", "'Bri", {{10, "O'Brien"}}},
        {"title", "x' OR '1'='1", {}},
        {"id", "2", {{2, "b"}}},
        {"id", "2 OR 1=1", {}},
        {"ids", "1, 3", {{1, "a"}, {3, "c"}}},
    };
    for (const Case& c : cases)
    {
        ClsList<ClsHttpParameter> parameters;
        (void)parameters.Append({ClsString::FromText(c.name), ClsString::FromText(c.value)});
        ClsNoteSet set;
        EXPECT_TRUE(set.LoadByQuery(parameters)) << c.value;
        EXPECT_EQ(Titles(set), c.found) << c.value;
    }
}

TEST_F(DataObjectSetMerge, LoadByQueryRefusesUnknownNamesAndBadIdLists)
{
    // An unknown name, an ids list holding SQL and an empty ids list are refused with Bad Request;
    // the set stays empty and no row changes.
    for (auto [name, value] : {std::pair{"owner", "1"}, {"ids", "1);DROP TABLE Notes;--"}, {"ids", ""}})
    {
        ClsList<ClsHttpParameter> parameters;
        (void)parameters.Append({ClsString::FromText(name), ClsString::FromText(value)});
        ClsNoteSet set;
        EXPECT_FALSE(set.LoadByQuery(parameters)) << name;
        EXPECT_STREQ(set.error.CStr(), "Bad Request");
        EXPECT_EQ(set.Count(), 0u);
    }
    EXPECT_EQ(CountRows(), 3);
}

class ClsRefusingNoteSet : public ClsNoteSet
{
public:
    // A hook that refuses makes LoadByQuery fail, even with no parameters.
    bool QueryHook(const ClsList<ClsHttpParameter>&, ClsString&) override { return false; }
};

TEST_F(DataObjectSetTest, LoadByQueryFailsWhenTheHookRefuses)
{
    ClsRefusingNoteSet set;
    EXPECT_FALSE(set.LoadByQuery(ClsList<ClsHttpParameter>()));
    EXPECT_STREQ(set.error.CStr(), "Bad Request");
}
} // namespace

namespace
{
TEST_F(DataObjectSetTest, ChildArrayRoundTripsAndComparesById)
{
    ClsNoteSet set;
    set.Insert(1, ClsNote::Make(1, "a"));
    set.Insert(2, ClsNote::Make(2, "b"));
    ClsJson json;
    ASSERT_TRUE(set.ToJson(json));
    EXPECT_EQ(json.Count(), 2u);

    ClsNoteSet copy;
    ASSERT_TRUE(copy.FromJson(json));
    EXPECT_EQ(Titles(copy), (std::map<int64_t, std::string>{{1, "a"}, {2, "b"}}));
    // Differs matches records by id: a changed title under id 2 differs, and so does a set with
    // ids 1 and 3 even though it holds the same titles.
    EXPECT_FALSE(copy.Differs(set));

    copy.Record(2)->title = ClsString::FromText("B");
    EXPECT_TRUE(copy.Differs(set));
    ClsNoteSet other;
    other.Insert(1, ClsNote::Make(1, "a"));
    other.Insert(3, ClsNote::Make(3, "b"));
    EXPECT_TRUE(other.Differs(set));
}
} // namespace
