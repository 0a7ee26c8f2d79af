/*
 * Checks the lightweight arrangement records. It covers which rows load for the defaults, user and
 * needed choices, and how query parameters set those choices and filter by name. It also covers
 * how default rows keep a NULL owner through update, insert and JSON, how cached default records
 * are shared, and how LoadWithSongs filters and orders on song columns. The fixture's rows are
 * described above the class, and simpleUser is the session user throughout.
 */
#include "LibraryFixture.h"

#include "accounts/Session.h"
#include "foundation/Json.h"
#include "library/ArrangementSimple.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{
const int64_t simpleUser = 7;
const int64_t otherUser = 8;

// Songs 1 "Beta" and 2 "Alpha"; arrangements 10 "B" and 11 "A" (default, of
// song 1), 12 "Own" (the current user's, of song 2), 13 (another user's, of
// song 2).
class ArrangementSimpleTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        AddUser(simpleUser);
        AddUser(otherUser);
        Exec("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', "
             "'b', "
             "'Beta', '', 1), (2, 2, '', 'a', 'Alpha', '', 1)");
        AddArrangement(10, 1, 0);
        AddArrangement(11, 1, 0);
        AddArrangement(12, 2, simpleUser);
        AddArrangement(13, 2, otherUser);
        // Names sort apart from ids: ordering by name puts 11 (A) before 10 (B).
        Exec("UPDATE Arrangements SET name = CASE id WHEN 10 THEN 'B' WHEN 11 THEN 'A' WHEN 12 THEN 'Own' "
             "ELSE "
             "'Theirs' END");
        GetCurrentSession().idUser = simpleUser;
    }

    // Keys are sorted so the comparison does not rest on the set's iteration order.
    static std::vector<int64_t> Ids(const ClsArrangementSimpleSet& set)
    {
        std::vector<int64_t> ids;
        for (const auto* node = set.First(); node; node = set.Next(node))
            ids.push_back(node->key);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // List ids keep list order, so the ORDER BY of LoadWithSongs can be checked.
    static std::vector<int64_t> Ids(const ClsArrangementSimpleList& list)
    {
        std::vector<int64_t> ids;
        for (const auto* node = list.head; node; node = node->next)
            ids.push_back(node->value->id);
        return ids;
    }
};

// Both choices load the defaults 10 and 11 and the user's 12, but not otherUser's 13. needed with
// both choices narrows the rows to 12. Choosing neither loads nothing and returns false.
TEST_F(ArrangementSimpleTest, TheChoiceDecidesWhoseArrangementsLoad)
{
    const struct
    {
        bool defaults;
        bool user;
        bool needed;
        bool loads;
        std::vector<int64_t> ids;
    } cases[] = {
        {true, true, false, true, {10, 11, 12}}, {true, false, false, true, {10, 11}},
        {false, true, false, true, {12}},        {false, false, false, false, {}},
        {true, true, true, true, {12}},
    };
    for (const auto& c : cases)
    {
        ClsArrangementSimpleSet set;
        set.defaults = c.defaults;
        set.user = c.user;
        set.needed = c.needed;
        EXPECT_EQ(set.LoadWhere(ClsString()), c.loads);
        EXPECT_EQ(Ids(set), c.ids) << c.defaults << c.user << c.needed;
    }
    ClsArrangementSimpleSet set;
    set.defaults = set.user = true;
    // The owner rules still apply on top of an explicit filter, so 13 is dropped and only 10
    // loads.
    ASSERT_TRUE(set.LoadWhere(Text("id = 13 OR id = 10")));
    EXPECT_EQ(Ids(set), (std::vector<int64_t>{10}));
    EXPECT_STREQ(set.Record(10)->song->title.CStr(), "Beta");
}

// Any named choice turns off the ones not set to true, while no parameters keep both on; where
// stays empty. The name filter matches a stored quote and treats an injected quote as text,
// matching no rows.
TEST_F(ArrangementSimpleTest, QueryOptionsAndQuotedFilter)
{
    const struct
    {
        std::initializer_list<std::pair<const char*, const char*>> parameters;
        bool defaults;
        bool user;
    } cases[] = {
        {{}, true, true},
        {{{"user", "false"}}, false, false},
        {{{"default", "true"}}, true, false},
        {{{"user", "true"}, {"needed", "true"}}, false, true},
    };
    for (const auto& c : cases)
    {
        ClsArrangementSimpleSet set;
        ClsString where;
        ASSERT_TRUE(set.QueryHook(Query(c.parameters), where));
        EXPECT_EQ(set.defaults, c.defaults);
        EXPECT_EQ(set.user, c.user);
        EXPECT_TRUE(where.IsEmpty());
    }
    Exec("UPDATE Arrangements SET name = 'It''s mine' WHERE id = 12");
    ClsArrangementSimpleSet set;
    ASSERT_TRUE(set.LoadByQuery(Query({{"name", "It's"}})));
    EXPECT_EQ(Ids(set), (std::vector<int64_t>{12}));
    ClsArrangementSimpleSet injected;
    ASSERT_TRUE(injected.LoadByQuery(Query({{"name", "x' OR '1'='1"}})));
    EXPECT_EQ(injected.Count(), 0u);
}

TEST_F(ArrangementSimpleTest, DefaultArrangementsKeepTheirNullOwner)
{
    ClsArrangementSimpleSet set;
    set.defaults = true;
    ASSERT_TRUE(set.LoadWhere(Text("id = 10")));
    ClsArrangementSimple& stored = *set.Record(10);
    EXPECT_FALSE(stored.userOwned);
    // Updating a default row must keep its owner NULL.
    stored.pitchChange = 3;
    ASSERT_TRUE(stored.Update());
    EXPECT_EQ(
        QueryInt("SELECT COUNT(*) FROM Arrangements WHERE id = 10 AND idUser IS NULL AND pitchChange = 3"),
        1);

    // FromJson with idUser 0 clears userOwned although it was set. So Insert writes NULL, and
    // ToJson writes null for idUser and for the unloaded song.
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    ASSERT_TRUE(reader.Parse(Text(R"({"id":null,"idSong":2,"idUser":0,"name":"New","background":"",
        "colourFrom":0,"colourTo":0,"capoPosition":1,"pitchChange":0,"tempoChange":0})"),
                             json, error));
    ClsArrangementSimple made;
    made.userOwned = true;
    ASSERT_TRUE(made.FromJson(json));
    EXPECT_FALSE(made.userOwned);
    ASSERT_TRUE(made.Insert());
    EXPECT_EQ(QueryInt(("SELECT COUNT(*) FROM Arrangements WHERE idUser IS NULL AND id = " +
                        std::to_string(made.id))
                           .c_str()),
              1);
    ClsJson written;
    ASSERT_TRUE(made.ToJson(written));
    EXPECT_TRUE(written.MemberOrNull(Text("idUser")).IsNull());
    EXPECT_TRUE(written.MemberOrNull(Text("song")).IsNull());
}

TEST_F(ArrangementSimpleTest, CachedDefaultsAreSharedAndUserArrangementsReadAgain)
{
    // Static, so the captureless lambda can read it and the test can move time in milliseconds.
    static uint64_t now = 9000000;
    ClsArrangementSimple::Cache().SetClock([] { return now; });
    ClsArrangementSimpleSet first(true);
    first.defaults = first.user = true;
    ASSERT_TRUE(first.LoadWhere(ClsString()));
    Exec("UPDATE Arrangements SET name = 'Changed'");
    ClsArrangementSimpleSet second(true);
    second.defaults = second.user = true;
    ASSERT_TRUE(second.LoadWhere(ClsString()));
    // Before the lapse, default 10 is the same cached record with its old name. The user's 12 is
    // read again and shows Changed.
    EXPECT_EQ(second.Record(10), first.Record(10));
    EXPECT_STREQ(second.Record(10)->name.CStr(), "B");
    EXPECT_NE(second.Record(12), first.Record(12));
    EXPECT_STREQ(second.Record(12)->name.CStr(), "Changed");
    // Advancing 300 * 1000 ms lets the cached default lapse, so the third load reads the new name.
    now += 300 * 1000;
    ClsArrangementSimpleSet third(true);
    third.defaults = true;
    ASSERT_TRUE(third.LoadWhere(ClsString()));
    EXPECT_STREQ(third.Record(10)->name.CStr(), "Changed");
}

TEST_F(ArrangementSimpleTest, ArrangementsWithoutTheirSongAreDropped)
{
    // Foreign keys are off so a row of the missing song 99 can be written; both the set and the
    // list drop it.
    Exec("PRAGMA foreign_keys = OFF");
    AddArrangement(14, 99, 0);
    ClsArrangementSimpleSet set;
    set.defaults = true;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    EXPECT_EQ(Ids(set), (std::vector<int64_t>{10, 11}));
    ClsArrangementSimpleList list;
    list.defaults = true;
    ASSERT_TRUE(list.LoadWithSongs(ClsString(), ClsString(), ClsString()));
    EXPECT_EQ(Ids(list), (std::vector<int64_t>{10, 11}));
}

TEST_F(ArrangementSimpleTest, LoadWithSongsFiltersAndOrdersOnSongColumns)
{
    // Song 2 (Alpha) is marked downloaded. Ordering by Songs.title then name gives Alpha's 12,
    // then Beta's A (11) and B (10). downloaded=1 leaves only 12, as 13 is otherUser's.
    Exec("UPDATE Songs SET downloaded = 1 WHERE id = 2");
    const struct
    {
        const char* where;
        const char* songWhere;
        const char* orderBy;
        std::vector<int64_t> ids;
    } cases[] = {
        {"", "", "Songs.title, name", {12, 11, 10}},
        {"id = 11", "", "", {11}}, // "id" is the arrangement's, not ambiguous
        {"id IN (10, 12)", "", "Songs.title DESC", {10, 12}},
        {"", "downloaded=1", "", {12}},
        {"", "Songs.id = 1", "name", {11, 10}},
    };
    for (const auto& c : cases)
    {
        ClsArrangementSimpleList list;
        list.defaults = list.user = true;
        ASSERT_TRUE(list.LoadWithSongs(Text(c.where), Text(c.songWhere), Text(c.orderBy))) << c.where;
        EXPECT_EQ(Ids(list), c.ids) << c.where << " | " << c.songWhere << " | " << c.orderBy;
        // Each record's linked song is the row its idSong names.
        for (const auto* node = list.head; node; node = node->next)
            EXPECT_EQ(node->value->song->id, node->value->idSong);
    }
    // With neither choice set, nothing loads, the call returns false and the shared cache stays
    // empty.
    ClsArrangementSimpleList none;
    EXPECT_FALSE(none.LoadWithSongs(ClsString(), ClsString(), ClsString()));
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(ClsArrangementSimple::Cache().Count(), 0u);
}

} // namespace
