/*
 * Tests a single note record: inserting with or without an id and restoring the old id on failure,
 * storing every column kind and reading it back, updating and removing one row, JSON keys and
 * nulls, UpdateFrom writing only when something differs, UpdateFromCurrent writing only what
 * differs, a parent insert that stores its child in one transaction, and the default permissions.
 * Rows are read back through a set's LoadById, and writes are counted from CountWrites on.
 */
#include "RecordFixture.h"

namespace
{
using DataObjectTest = DataTest;

// Loads one note by id through a fresh set; if no row is found the test fails and the returned
// pointer is empty.
ClsPointer<ClsNote> LoadNote(int64_t id)
{
    ClsNoteSet set;
    ClsPointer<ClsNote> note;
    EXPECT_TRUE(set.LoadById(id, note));
    return note;
}

TEST_F(DataObjectTest, InsertWithoutIdTakesTheNextIdOfThisInstallation)
{
    ClsPointer<ClsNote> first = ClsNote::Make(0, "a");
    ClsPointer<ClsNote> second = ClsNote::Make(0, "b");
    ASSERT_TRUE(first->Insert());
    ASSERT_TRUE(second->Insert());
    // On an empty table the first record without an id gets 1 and the next gets 2.
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 2);
    EXPECT_EQ(StoredTitle(2), "b");
}

TEST_F(DataObjectTest, InsertKeepsAPositiveId)
{
    ClsPointer<ClsNote> note = ClsNote::Make(77, "kept");
    ASSERT_TRUE(note->Insert());
    EXPECT_EQ(note->id, 77);
    EXPECT_EQ(StoredTitle(77), "kept");
}

TEST_F(DataObjectTest, FailedInsertGivesBackTheOldId)
{
    // A title of bad is expected to fail the insert; an id of 0 or -3, which a new id would
    // replace, is restored afterwards.
    for (int64_t oldId : {int64_t{0}, int64_t{-3}})
    {
        ClsPointer<ClsNote> note = ClsNote::Make(oldId, "bad");
        EXPECT_FALSE(note->Insert());
        EXPECT_EQ(note->id, oldId);
    }
    EXPECT_EQ(CountRows(), 0);
}

TEST_F(DataObjectTest, ColumnsSurviveTheTable)
{
    // Quotes in the title, a leap-day date and a nested JSON value check that each column kind
    // survives being written and read.
    ClsPointer<ClsNote> note = ClsNote::Make(0, "it's \"quoted\"", 4);
    note->idOwner = 9;
    note->weight = 0.25;
    note->done = true;
    note->due = ClsDateTime::FromParts(2024, 2, 29, 23, 59, 58);
    ClsString error;
    ASSERT_TRUE(ClsJsonReader().Parse(ClsString::FromText(R"({"a":[1,"two",null]})"), note->extra, error));
    ASSERT_TRUE(note->Insert());

    ClsPointer<ClsNote> loaded = LoadNote(note->id);
    EXPECT_EQ(loaded->idOwner, 9);
    EXPECT_STREQ(loaded->title.CStr(), "it's \"quoted\"");
    EXPECT_EQ(loaded->sequence, 4);
    EXPECT_EQ(loaded->weight, 0.25);
    EXPECT_TRUE(loaded->done);
    EXPECT_STREQ(loaded->due.ToSqlText().CStr(), "2024-02-29 23:59:58");
    EXPECT_TRUE(loaded->extra.Equals(note->extra));
}

TEST_F(DataObjectTest, AbsentReferenceIsStoredAsNull)
{
    ClsPointer<ClsNote> note = ClsNote::Make(0, "a");
    ASSERT_TRUE(note->Insert());
    // An idOwner of 0 is written as NULL and read back as 0.
    EXPECT_EQ(CountRows("idOwner IS NULL"), 1);
    EXPECT_EQ(LoadNote(note->id)->idOwner, 0);
}

TEST_F(DataObjectTest, UpdateRewritesEveryColumnOfItsRow)
{
    ClsPointer<ClsNote> note = ClsNote::Make(5, "old");
    ASSERT_TRUE(note->Insert());
    // A second row checks that the update touches only id 5.
    ASSERT_TRUE(ClsNote::Make(6, "other")->Insert());
    note->title = ClsString::FromText("new");
    note->weight = 1.5;
    ASSERT_TRUE(note->Update());
    EXPECT_EQ(StoredTitle(5), "new");
    EXPECT_EQ(StoredTitle(6), "other");
    EXPECT_EQ(LoadNote(5)->weight, 1.5);
}

TEST_F(DataObjectTest, UpdateOfARecordWithoutIdWritesNothing)
{
    ASSERT_TRUE(ClsNote::Make(1, "a")->Insert());
    CountWrites();
    // Id 0 has no row, so Update fails before it writes anything.
    EXPECT_FALSE(ClsNote::Make(0, "b")->Update());
    EXPECT_EQ(writes, 0);
}

TEST_F(DataObjectTest, RemoveDeletesOnlyItsRow)
{
    ClsPointer<ClsNote> note = ClsNote::Make(1, "a");
    ASSERT_TRUE(note->Insert());
    ASSERT_TRUE(ClsNote::Make(2, "b")->Insert());
    ASSERT_TRUE(note->Remove());
    EXPECT_EQ(StoredTitle(1), "<none>");
    EXPECT_EQ(StoredTitle(2), "b");
}

TEST_F(DataObjectTest, JsonUsesTheJsonKeysAndNullForAbsentIds)
{
    ClsPointer<ClsNote> note = ClsNote::Make(0, "a", 2);
    note->weight = 0.5;
    ClsJson json;
    ASSERT_TRUE(note->ToJson(json));
    // Ids of 0 go out as null; eight members are expected, with weight present and dbWeight
    // absent.
    EXPECT_TRUE(json.MemberOrNull(ClsString::FromText("id")).IsNull());
    EXPECT_TRUE(json.MemberOrNull(ClsString::FromText("idOwner")).IsNull());
    EXPECT_EQ(json.MemberOrNull(ClsString::FromText("weight")).ToReal(), 0.5);
    EXPECT_EQ(json.GetObject().Count(), 8u);
    EXPECT_FALSE(json.GetObject().Contains(ClsString::FromText("dbWeight")));
}

TEST_F(DataObjectTest, JsonRoundTripGivesTheSameRow)
{
    ClsPointer<ClsNote> note = ClsNote::Make(12, "round", 3);
    note->idOwner = 4;
    note->weight = 2.75;
    note->done = true;
    note->due = ClsDateTime::FromParts(2023, 3, 15, 12, 0, 0);
    note->extra = ClsJson::FromText("nested");
    ClsJson json;
    ASSERT_TRUE(note->ToJson(json));
    ClsNote copy;
    ASSERT_TRUE(copy.FromJson(json));
    // stored is a copy of the note taken before the round trip, and UpdateFrom compares it with
    // copy.
    ClsNote stored = *note;
    CountWrites();
    // Identical in every column: no write.
    EXPECT_TRUE(stored.UpdateFrom(copy));
    EXPECT_EQ(writes, 0);
}

TEST_F(DataObjectTest, FromJsonOfAnEmptyObjectLeavesABlankRecord)
{
    ClsNote note;
    ClsJson json;
    json.AsObject();
    ASSERT_TRUE(note.FromJson(json));
    EXPECT_EQ(note.id, 0);
    EXPECT_TRUE(note.title.IsEmpty());
}

TEST_F(DataObjectTest, UpdateFromWritesWhenAnyColumnDiffers)
{
    struct Case
    {
        const char* what;
        void (*change)(ClsNote&);
    };
    // Each case changes one column kind by a small step, down to the letter case of the title or
    // 1e-9 in weight, and must cause exactly one write.
    const Case cases[] = {
        {"letter case", [](ClsNote& n) { n.title = ClsString::FromText("Same"); }},
        {"reference", [](ClsNote& n) { n.idOwner = 1; }},
        {"integer", [](ClsNote& n) { n.sequence = 1; }},
        {"real", [](ClsNote& n) { n.weight = 1e-9; }},
        {"boolean", [](ClsNote& n) { n.done = true; }},
        {"date-time", [](ClsNote& n) { n.due = ClsDateTime::FromParts(2020, 1, 1, 0, 0, 1); }},
        {"json", [](ClsNote& n) { n.extra = ClsJson::FromInt64(1); }},
    };
    ASSERT_TRUE(ClsNote::Make(3, "same")->Insert());
    for (const Case& c : cases)
    {
        ClsNote stored = *ClsNote::Make(3, "same");
        ClsNote newer = stored;
        c.change(newer);
        CountWrites();
        EXPECT_TRUE(stored.UpdateFrom(newer)) << c.what;
        EXPECT_EQ(writes, 1) << c.what;
        // Writing the original back resets the row for the next case.
        ASSERT_TRUE(ClsNote::Make(3, "same")->Update());
    }
}

TEST_F(DataObjectTest, UpdateFromCurrentWritesOnlyTheColumnsThatDiffer)
{
    ASSERT_TRUE(ClsNote::Make(3, "same")->Insert());
    ClsPointer<ClsNote> stored = LoadNote(3);
    ASSERT_FALSE(stored.IsEmpty());
    // A column that no update names keeps what the table holds.
    Exec("UPDATE Notes SET sequence = 7 WHERE id = 3");
    // The three UpdateFromCurrent calls below all run inside this one scope.
    ClsNote::ClsColumnUpdateScope scope;
    ClsNote renamed = *stored;
    renamed.title = ClsString::FromText("renamed");
    ClsNote weighed = renamed;
    weighed.weight = 0.5;
    CountWrites();
    ASSERT_TRUE(stored->UpdateFromCurrent(renamed));
    // Another set of columns through the same scope's statement.
    ASSERT_TRUE(renamed.UpdateFromCurrent(weighed));
    ClsNote same = weighed;
    // Identical records write nothing, so the three calls make two writes.
    ASSERT_TRUE(weighed.UpdateFromCurrent(same));
    EXPECT_EQ(writes, 2);
    ClsPointer<ClsNote> loaded = LoadNote(3);
    ASSERT_FALSE(loaded.IsEmpty());
    EXPECT_STREQ(loaded->title.CStr(), "renamed");
    EXPECT_EQ(loaded->weight, 0.5);
    // The sequence of 7, written into the table behind the records, stays, so only the differing
    // title and weight columns were written.
    EXPECT_EQ(loaded->sequence, 7);

    ClsNote refused = weighed;
    refused.title = ClsString::FromText("bad");
    // The title bad is refused, and the stored title stays renamed.
    EXPECT_FALSE(weighed.UpdateFromCurrent(refused));
    EXPECT_EQ(StoredTitle(3), "renamed");
}

TEST_F(DataObjectTest, UpdateFromANewerRecordWithoutIdFails)
{
    ClsNote stored = *ClsNote::Make(3, "a");
    ClsNote newer = *ClsNote::Make(0, "b");
    // A newer record with id 0 fails and leaves no transaction open.
    EXPECT_FALSE(stored.UpdateFrom(newer));
    EXPECT_EQ(ClsDatabase::Instance().Depth(), 0);
}

// A parent row stored with a child note in one transaction.
class ClsNoteWithChild : public ClsDataObject<ClsNoteWithChild>
{
public:
    int64_t id = 0;
    ClsString title;
    ClsPointer<ClsNote> child;
    static constexpr const char* Table = "Parents";
    static std::span<const ClsColumn<ClsNoteWithChild>> Columns()
    {
        static const ClsColumn<ClsNoteWithChild> columns[] = {{"title", &ClsNoteWithChild::title}};
        return columns;
    }
    bool Insert() override
    {
        // InsertWith runs the child's insert as part of the parent's, so a failing child takes
        // back the parent row.
        return InsertWith([this] { return child->Insert(); });
    }
};

TEST_F(DataObjectTest, FailedChildUndoesItsParentAndGivesBackTheOldId)
{
    Exec("CREATE TABLE Parents (id INTEGER PRIMARY KEY,title TEXT NOT NULL)");
    ClsNoteWithChild parent;
    // -2 is the id that the failed insert must restore.
    parent.id = -2;
    parent.title = ClsString::FromText("parent");
    parent.child = ClsNote::Make(0, "bad");
    EXPECT_FALSE(parent.Insert());
    EXPECT_EQ(parent.id, -2);
    ClsDataObjectSet<ClsNoteWithChild> parents;
    ASSERT_TRUE(parents.LoadWhere(ClsString()));
    EXPECT_EQ(parents.Count(), 0u);

    parent.child = ClsNote::Make(0, "child");
    ASSERT_TRUE(parent.Insert());
    // With a good child, the parent gets a positive id and Notes holds the one child row.
    EXPECT_GT(parent.id, 0);
    EXPECT_EQ(CountRows(), 1);
}

TEST_F(DataObjectTest, EveryPermissionIsGranted)
{
    ClsNote note;
    ClsNote other;
    // Every permission check answers true for a plain note.
    EXPECT_TRUE(note.CanInsert());
    EXPECT_TRUE(note.CanUpdate());
    EXPECT_TRUE(note.CanDelete());
    EXPECT_TRUE(note.CanUpdateFrom(other));
}
} // namespace
