/*
 * Tests the ordered note list: loads that keep their query's order and add to what the list
 * already holds, merging a newer list into a stored one under the insert, update and delete flags,
 * permission checks, record sharing on Assign, loading by id, and reading and writing JSON arrays.
 * The merge tests start from three stored notes whose sequence numbers give their order. Each one
 * compares the table, read back ordered by sequence and then id, with the expected titles. Write
 * counts taken after CountWrites show which rows a merge touched.
 */
#include "RecordFixture.h"

#include <string>
#include <vector>

namespace
{
using DataObjectListTest = DataTest;

// Collects the titles from head to tail, so a comparison checks both the members and their order.
std::vector<std::string> Titles(const ClsNoteList& list)
{
    std::vector<std::string> titles;
    for (const ClsNoteList::Node* node = list.head; node; node = node->next)
        titles.push_back(node->value->title.CStr());
    return titles;
}

class DataObjectListMerge : public DataTest
{
protected:
    // Stored, in sequence order: 1 "a" 0, 2 "b" 1, 3 "c" 2.
    void SetUp() override
    {
        DataTest::SetUp();
        // Sequence is id minus one, so ids 1, 2, 3 get sequences 0, 1, 2 and the order by sequence
        // is a, b, c.
        for (auto [id, title] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}})
            ASSERT_TRUE(ClsNote::Make(id, title, id - 1)->Insert());
        // stored is the list each merge is applied to, loaded in the same sequence order as the
        // rows.
        ASSERT_TRUE(stored.LoadWhere(ClsString(), ClsString::FromText("sequence")));
    }
    std::vector<std::string> Table()
    {
        ClsNoteList list;
        // Ordering by id after sequence gives rows with equal sequences a fixed order.
        EXPECT_TRUE(list.LoadWhere(ClsString(), ClsString::FromText("sequence, id")));
        return Titles(list);
    }

    ClsNoteList stored;
};

TEST_F(DataObjectListMerge, LoadWhereKeepsTheOrderOfItsQuery)
{
    ClsNoteList list;
    ASSERT_TRUE(list.LoadWhere(ClsString::FromText("id > 1"), ClsString::FromText("sequence DESC")));
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"c", "b"}));
    // A second LoadWhere on the same list adds to it: the earlier c and b stay and a comes after
    // them.
    ASSERT_TRUE(list.LoadWhere(ClsString::FromText("id = 1"), ClsString()));
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(DataObjectListMerge, MovingOneRecordWritesOnlyTheChangedSequences)
{
    // "c" moves to the front: a and b shift down, c takes 0.
    ClsNoteList newer;
    (void)newer.Append(ClsNote::Make(3, "c", 0));
    (void)newer.Append(ClsNote::Make(1, "a", 1));
    (void)newer.Append(ClsNote::Make(2, "b", 2));
    CountWrites();
    ASSERT_TRUE(stored.Apply(newer, MergeAll));
    // All three sequences change (c from 2 to 0, a from 0 to 1, b from 1 to 2), so three rows are
    // written.
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(Table(), (std::vector<std::string>{"c", "a", "b"}));

    // Swapping the last two touches those two only.
    ClsNoteList swapped;
    (void)swapped.Append(ClsNote::Make(3, "c", 0));
    (void)swapped.Append(ClsNote::Make(1, "a", 2));
    (void)swapped.Append(ClsNote::Make(2, "b", 1));
    // The merge is applied to a freshly loaded list, so its base holds what the first merge wrote:
    // c 0, a 1, b 2.
    ClsNoteList reloaded;
    ASSERT_TRUE(reloaded.LoadWhere(ClsString(), ClsString::FromText("sequence")));
    CountWrites();
    ASSERT_TRUE(reloaded.Apply(swapped, MergeAll));
    // Only a (1 to 2) and b (2 to 1) differ from that base, and c keeps 0 and is not written.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(Table(), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(DataObjectListMerge, DeleteFlagRemovesOnlyMissingRecords)
{
    ClsNoteList newer;
    (void)newer.Append(ClsNote::Make(2, "b", 1));
    ASSERT_TRUE(stored.Apply(newer, MergeDelete));
    EXPECT_EQ(Table(), (std::vector<std::string>{"b"}));
    // The merge removes a and c from the table, but stored itself still holds all three records.
    EXPECT_EQ(stored.count, 3u);
}

TEST_F(DataObjectListMerge, NewRecordsWithoutIdAreInsertedWithNewIds)
{
    ClsNoteList newer;
    ClsPointer<ClsNote> first = ClsNote::Make(0, "d", 3);
    ClsPointer<ClsNote> second = ClsNote::Make(0, "e", 4);
    (void)newer.Append(first);
    (void)newer.Append(second);
    ASSERT_TRUE(stored.Apply(newer, MergeInsert));
    // Ids 1 to 3 are taken, so the two records without an id get 4 and 5 in list order, and the
    // ids appear in the records the test still holds.
    EXPECT_EQ(first->id, 4);
    EXPECT_EQ(second->id, 5);
    EXPECT_EQ(Table(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(DataObjectListMerge, SecondRecordWithTheIdOfANewOneUpdatesItsRow)
{
    ClsNoteList newer;
    (void)newer.Append(ClsNote::Make(8, "first", 5));
    (void)newer.Append(ClsNote::Make(8, "second", 5));
    // Both records carry id 8, which is not stored: the first is inserted, and with MergeUpdate
    // set the second updates that new row, so the last title wins.
    ASSERT_TRUE(stored.Apply(newer, MergeInsert | MergeUpdate));
    EXPECT_EQ(StoredTitle(8), "second");
}

TEST_F(DataObjectListMerge, FailedInsertStopsTheMergeAndUndoesIt)
{
    ClsNoteList newer;
    (void)newer.Append(ClsNote::Make(4, "d", 3));
    (void)newer.Append(ClsNote::Make(5, "bad", 4));
    (void)newer.Append(ClsNote::Make(6, "f", 5));
    CountWrites();
    // The record titled bad is expected to fail its insert, and the merge stops there, so f is
    // never written.
    EXPECT_FALSE(stored.Apply(newer, MergeInsert));
    // The two writes are the insert of d and the failed attempt at bad.
    EXPECT_EQ(writes, 2);
    // The merge is undone, so the insert of d is taken back and only the three set-up rows remain.
    EXPECT_EQ(CountRows(), 3);
}

TEST_F(DataObjectListMerge, CheckPermissionsAllowsFiveDeletionsAndNotSix)
{
    for (int id = 4; id <= 6; id++)
        ASSERT_TRUE(ClsNote::Make(id, "x", id)->Insert());
    ClsNoteList five;
    ASSERT_TRUE(five.LoadWhere(ClsString::FromText("id <= 5"), ClsString()));
    ClsNoteList six;
    // six holds all six rows and newer is empty, so a MergeDelete would remove every record of the
    // base.
    ASSERT_TRUE(six.LoadWhere(ClsString(), ClsString()));
    ClsNoteList newer;
    // Five deletions pass and six do not; without MergeDelete, the number of missing records does
    // not matter.
    EXPECT_TRUE(five.CheckPermissions(newer, MergeDelete));
    EXPECT_FALSE(six.CheckPermissions(newer, MergeDelete));
    EXPECT_TRUE(six.CheckPermissions(newer, MergeInsert | MergeUpdate));
}

TEST_F(DataObjectListMerge, AssignSharesTheRecordsInOrder)
{
    ClsNoteList copy;
    (void)copy.Append(ClsNote::Make(9, "old"));
    // Assign drops the old record 9 and takes the records of stored in their order.
    copy.Assign(stored);
    EXPECT_EQ(Titles(copy), (std::vector<std::string>{"a", "b", "c"}));
    // A count of two shows that copy and stored hold the same record, so the edit below is seen
    // through stored.
    EXPECT_EQ(copy.head->value.References(), 2);
    copy.head->value->title = ClsString::FromText("edited");
    EXPECT_STREQ(stored.head->value->title.CStr(), "edited");
}

TEST_F(DataObjectListMerge, LoadByIdAndLoadByIdsOf)
{
    ClsNoteList one;
    ClsPointer<ClsNote> note;
    ASSERT_TRUE(one.LoadById(3, note));
    EXPECT_STREQ(note->title.CStr(), "c");

    ClsNoteList none;
    // A missing id fails and leaves the error text Not Found.
    EXPECT_FALSE(none.LoadById(42, note));
    EXPECT_STREQ(none.error.CStr(), "Not Found");

    ClsNoteList others;
    // An empty source list loads nothing and still succeeds.
    ASSERT_TRUE(others.LoadByIdsOf(ClsNoteList()));
    EXPECT_EQ(others.count, 0u);
    ASSERT_TRUE(others.LoadByIdsOf(one));
    EXPECT_EQ(Titles(others), (std::vector<std::string>{"c"}));
}

TEST_F(DataObjectListTest, ReplyKeepsEveryRecordWithAnIdInOrder)
{
    ClsNoteList list;
    // The record with id 0 is left out, and both records with id 5 are kept in reply order.
    ASSERT_TRUE(list.LoadFromJson(
        ClsString::FromText(R"([{"id":5,"title":"a"},{"id":0,"title":"skipped"},{"id":5,"title":"b"}])")));
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DataObjectListTest, ReplyWithoutRecordsAddsNothing)
{
    // An empty text, an error object, a cut-off array and a record with a negative id are each
    // refused.
    for (const char* reply : {"", R"({"error":"Not Found"})", R"([{"id":1},{"id":2)", R"([{"id":-1}])"})
    {
        ClsNoteList list;
        EXPECT_FALSE(list.LoadFromJson(ClsString::FromText(reply))) << reply;
    }
    ClsNoteList empty;
    // An empty array is a valid reply with no records, unlike the refused ones above.
    EXPECT_TRUE(empty.LoadFromJson(ClsString::FromText("[]")));
    EXPECT_EQ(empty.count, 0u);
}
} // namespace

namespace
{
TEST_F(DataObjectListTest, ChildArrayRoundTripsAndComparesByPosition)
{
    ClsNoteList list;
    (void)list.Append(ClsNote::Make(1, "a", 0));
    (void)list.Append(ClsNote::Make(2, "b", 1));
    ClsJson json;
    ASSERT_TRUE(list.ToJson(json));
    EXPECT_EQ(json.Count(), 2u);

    ClsNoteList copy;
    (void)copy.Append(ClsNote::Make(9, "dropped"));
    ASSERT_TRUE(copy.FromJson(json));
    EXPECT_EQ(Titles(copy), (std::vector<std::string>{"a", "b"}));
    // Differs compares the lists record by record in position order.
    EXPECT_FALSE(copy.Differs(list));

    copy.tail->value->sequence = 5;
    EXPECT_TRUE(copy.Differs(list));
    (void)copy.PopFront();
    EXPECT_TRUE(copy.Differs(list));
}

TEST_F(DataObjectListTest, ChildArrayOfAnotherKindIsRefusedAndLeavesAnEmptyList)
{
    ClsNoteList list;
    list.Append(ClsNote::Make(1, "a"));
    // A JSON value that is not an array is refused, and the list is still emptied.
    EXPECT_FALSE(list.FromJson(ClsJson::FromText("not an array")));
    EXPECT_EQ(list.count, 0u);
    list.Append(ClsNote::Make(1, "a"));
    // A default ClsJson is accepted as no records, and it also empties the list.
    EXPECT_TRUE(list.FromJson(ClsJson()));
    EXPECT_EQ(list.count, 0u);
}
} // namespace
