/*
 * Tests how a transition reads and writes JSON and how it is stored. The plain tests parse text
 * with Parse and compare written JSON through Compact. They show that the object form and the
 * five-element array form read alike, while only the array form is written. TransitionDbTest
 * stores song 1 with section 20 and state 10 so that transitions have rows to point at. It then
 * checks that provisional ids are replaced on insert, that loading follows sequence order, and
 * that an unchanged update writes nothing.
 */
#include "LibraryFixture.h"

#include "foundation/Json.h"
#include "library/Section.h"
#include "library/State.h"
#include "library/Transition.h"

namespace
{

ClsJson Parse(const char* text)
{
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    // EXPECT and not ASSERT, because ASSERT cannot return from a function with a value. On a parse
    // failure the text is reported and an empty json is returned.
    EXPECT_TRUE(reader.Parse(Text(text), json, error)) << text;
    return json;
}

std::string Compact(const ClsJson& json)
{
    // ToText(false) gives the text without spaces, which is the form the expected strings such as
    // "[7,1,2,3,4]" use.
    return json.ToText(false).CStr();
}

TEST(Transition, ReadsTheArrayAndTheObjectFormAlike)
{
    for (const char* text :
         {"[7, 1, 2, 3, 4]", R"({"id":7,"fromState":1,"toSection":2,"state":3,"sequence":4})"})
    {
        ClsTransition transition;
        ASSERT_TRUE(transition.FromJson(Parse(text)));
        EXPECT_EQ(transition.id, 7);
        EXPECT_EQ(transition.fromState, 1);
        EXPECT_EQ(transition.toSection, 2);
        EXPECT_EQ(transition.state, 3);
        EXPECT_EQ(transition.sequence, 4);
        ClsJson written;
        ASSERT_TRUE(transition.ToJson(written));
        EXPECT_EQ(Compact(written), "[7,1,2,3,4]");
    }
}

TEST(Transition, OtherValuesAreRefusedAndShortArraysReadWhatIsThere)
{
    ClsTransition transition;
    transition.id = 5;
    // None of these is an array or object of numbers: a string, a number, null, an array holding
    // an array, and an array holding an object. id stays 5 after each, so a refused read changes
    // nothing.
    for (const char* text : {"\"text\"", "12", "null", "[9, [8]]", R"([9, 8, 7, 6, {"n":5}])"})
    {
        EXPECT_FALSE(transition.FromJson(Parse(text))) << text;
        EXPECT_EQ(transition.id, 5) << text;
    }
    // A two-element array fills id and fromState, and the fields it lacks read as 0.
    ASSERT_TRUE(transition.FromJson(Parse("[9, 8]")));
    EXPECT_EQ(transition.id, 9);
    EXPECT_EQ(transition.fromState, 8);
    EXPECT_EQ(transition.toSection, 0);
    EXPECT_EQ(transition.sequence, 0);
}

TEST(Transition, NewTransitionWritesNullIdsAndAZeroSequence)
{
    ClsTransition transition;
    ClsJson written;
    ASSERT_TRUE(transition.ToJson(written));
    // Ids never set are written as null, but the sequence is written as 0.
    EXPECT_EQ(Compact(written), "[null,null,null,null,0]");
}

TEST(Transition, SetReadsBothFormsAndWritesTheArrayForm)
{
    ClsTransitionSet set;
    ASSERT_TRUE(set.FromJson(
        Parse(R"([[1,10,20,11,1],{"id":2,"fromState":10,"toSection":20,"state":12,"sequence":2}])")));
    ASSERT_EQ(set.Count(), 2u);
    EXPECT_EQ(set.Record(2)->state, 12);
    ClsJson written;
    ASSERT_TRUE(set.ToJson(written));
    ClsTransitionSet again;
    ASSERT_TRUE(again.FromJson(written));
    EXPECT_FALSE(set.Differs(again));
    // Each element of the written set is in the array form, even for the transition read from an
    // object.
    EXPECT_EQ(written.ElementOrNull(0).GetType(), ClsJson::typeArray);
}

class TransitionDbTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        StoreSong(1);
        // Section 20 and state 10 exist before any test, so transitions can name them as
        // already-stored ids.
        Exec("INSERT INTO Sections(id, idSong, name, sequence) VALUES(20, 1, 'Chorus', 1)");
        Exec("INSERT INTO States(id, idSong, name, duration) VALUES(10, 1, 'Verse', 20.0)");
    }
};

TEST_F(TransitionDbTest, ProvisionalStateAndSectionIdsAreReplacedOnInsert)
{
    ASSERT_TRUE(ClsDatabase::Instance().Begin());
    ClsState state;
    // Negative ids are provisional. Inserting the state and section gives them positive ids, and
    // the transition's -3 and -4 are replaced with those ids on insert, while the real fromState
    // 10 stays.
    state.id = -3;
    state.idSong = 1;
    ASSERT_TRUE(state.Insert());
    ClsSection section;
    section.id = -4;
    section.idSong = 1;
    ASSERT_TRUE(section.Insert());
    ClsTransition transition;
    transition.fromState = 10;
    transition.toSection = -4;
    transition.state = -3;
    transition.sequence = 1;
    ASSERT_TRUE(transition.Insert());
    ASSERT_TRUE(ClsDatabase::Instance().Commit());
    ASSERT_GT(state.id, 0);
    ASSERT_GT(section.id, 0);
    ClsTransitionSet stored;
    ClsPointer<ClsTransition> loaded;
    ASSERT_TRUE(stored.LoadById(transition.id, loaded));
    EXPECT_EQ(loaded->state, state.id);
    EXPECT_EQ(loaded->toSection, section.id);
    EXPECT_EQ(loaded->fromState, 10);
}

TEST_F(TransitionDbTest, ListLoadsInSequenceOrder)
{
    Exec("INSERT INTO States(id, idSong, name, duration) VALUES(11, 1, 'A', 1.0), (12, 1, 'B', 1.0)");
    // The last value is the sequence, so sequences 2, 1, 3 for ids 1, 2, 3 load as 2, 1, 3.
    Exec("INSERT INTO Transitions VALUES(1, 10, 20, 12, 2), (2, 10, 20, 11, 1), (3, 11, 20, 12, 3)");
    ClsTransitionList list;
    // An empty condition loads every row, ordered by the sequence column.
    ASSERT_TRUE(list.LoadWhere(ClsString(), Text("sequence")));
    std::vector<int64_t> ids;
    for (auto* node = list.head; node; node = node->next)
        ids.push_back(node->value->id);
    EXPECT_EQ(ids, (std::vector<int64_t>{2, 1, 3}));
}

TEST_F(TransitionDbTest, UpdateFromAnEqualTransitionWritesNothing)
{
    Exec("INSERT INTO Transitions VALUES(1, 10, 20, 10, 2)");
    ClsTransitionSet stored;
    ClsPointer<ClsTransition> loaded;
    ASSERT_TRUE(stored.LoadById(1, loaded));
    ClsTransition newer;
    // Makes newer equal to the loaded row field for field.
    newer.CopyRow(*loaded);
    // From here on, database writes are counted in writes.
    CountWrites();
    ASSERT_TRUE(loaded->UpdateFrom(newer));
    EXPECT_EQ(writes, 0);
    ClsTransition none;
    // A transition that was never stored refuses Update and writes nothing.
    EXPECT_FALSE(none.Update());
    EXPECT_EQ(writes, 0);
    // Changing one field makes UpdateFrom write, and the stored row is read back directly to check
    // it.
    newer.sequence = 5;
    ASSERT_TRUE(loaded->UpdateFrom(newer));
    EXPECT_EQ(QueryInt("SELECT sequence FROM Transitions WHERE id = 1"), 5);
}

} // namespace
