/*
 * Tests play records against the sync fixture, whose song, play, login and row-count helpers set
 * up and check the Plays table. The tests cover null times and JSON round trips, one row per
 * insert, refusing a play of an unknown song, condition and query-parameter loads that stay within
 * the logged-in user's plays, and an update from a barely changed length. Ids reduces a loaded set
 * to its keys, so checks ignore the order of the set. Parameters builds the list of name and value
 * pairs that LoadByQuery takes.
 */
#include "SyncFixture.h"

#include "data/HttpParameter.h"

#include <set>

namespace
{
using PlayTest = SyncTest;

// Walks the set from First through Next until Next gives null, collecting each node's key.
std::set<int64_t> Ids(const ClsPlaySet& set)
{
    std::set<int64_t> ids;
    for (const ClsPlaySet::Node* node = set.First(); node; node = set.Next(node))
        ids.insert(node->key);
    return ids;
}

// Wraps each name and value pair as a ClsHttpParameter in the given order; the result of Append is
// discarded.
ClsList<ClsHttpParameter> Parameters(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    ClsList<ClsHttpParameter> parameters;
    for (auto [name, value] : pairs)
        (void)parameters.Append(ClsHttpParameter{ClsString::FromText(name), ClsString::FromText(value)});
    return parameters;
}

TEST_F(PlayTest, NullTimesAreStoredEmptyAndTravelAsNull)
{
    AddSong(3);
    ClsPlay play;
    play.idUser = user;
    play.idSong = 3;
    play.length = 61.5;
    play.externalScreen = true;
    ASSERT_TRUE(play.Insert());
    // A null datetime and uploaded time are written as empty text rather than SQL NULL, and this
    // count checks that.
    EXPECT_EQ(Count("Plays", "datetime = '' AND uploaded = ''"), 1);

    ClsPlaySet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    const ClsPlay* stored = set.Record(play.id);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->datetime.IsNull());
    EXPECT_TRUE(stored->externalScreen);
    EXPECT_FALSE(stored->subscribed);
    EXPECT_EQ(stored->length, 61.5);

    // A default play has no id, datetime or song, and ToJson writes each of these as JSON null
    // rather than as 0 or an empty string.
    ClsPlay fresh;
    ClsJson json;
    ASSERT_TRUE(fresh.ToJson(json));
    EXPECT_TRUE(json.MemberOrNull(ClsString::FromText("id")).IsNull());
    EXPECT_TRUE(json.MemberOrNull(ClsString::FromText("datetime")).IsNull());
    EXPECT_TRUE(json.MemberOrNull(ClsString::FromText("idSong")).IsNull());
    ClsPlay read;
    // The id is preset to 99 so the test shows that a null id member is read as 0, not skipped.
    read.id = 99;
    ASSERT_TRUE(read.FromJson(json));
    EXPECT_EQ(read.id, 0);
}

TEST_F(PlayTest, JsonCarriesTheStartAsUtcText)
{
    ClsPlay play;
    play.datetime = ClsDateTime::FromParts(2024, 1, 2, 3, 4, 5);
    ClsJson json;
    ASSERT_TRUE(play.ToJson(json));
    // The start is written as ISO text with a trailing Z, and reading it back gives an equal
    // datetime.
    EXPECT_STREQ(json.MemberOrNull(ClsString::FromText("datetime")).GetString().CStr(),
                 "2024-01-02T03:04:05Z");
    ClsPlay read;
    ASSERT_TRUE(read.FromJson(json));
    EXPECT_TRUE(read.datetime.Equals(play.datetime));
}

TEST_F(PlayTest, TwoPlaysOfOneSongAreTwoRows)
{
    AddSong(3);
    // The same song and length stored twice still get distinct ids and two rows.
    const int64_t first = StorePlay(3, 10)->id;
    const int64_t second = StorePlay(3, 10)->id;
    EXPECT_NE(first, second);
    EXPECT_EQ(Count("Plays"), 2);
}

TEST_F(PlayTest, InsertRefusesAPlayOfAMissingSong)
{
    ClsPlay play;
    play.idUser = user;
    // No song 404 was added, so the insert fails and leaves no row behind.
    play.idSong = 404;
    EXPECT_FALSE(play.Insert());
    EXPECT_EQ(Count("Plays"), 0);
}

TEST_F(PlayTest, LoadWhereKeepsToTheCurrentUsersPlays)
{
    AddSong(3);
    const int64_t shortPlay = StorePlay(3, 30)->id;
    const int64_t longPlay = StorePlay(3, 90)->id;
    // LogIn switches the current user, so this play belongs to otherUser until LogIn(user)
    // switches back.
    LogIn(otherUser);
    const int64_t othersPlay = StorePlay(3, 90)->id;
    LogIn(user);

    struct Case
    {
        const char* where;
        std::set<int64_t> ids;
    };
    // Traced: the empty condition gives both of the user's plays, "length > 60" keeps only the
    // 90-second play, and the OR case still leaves out othersPlay.
    const Case cases[] = {
        {"", {shortPlay, longPlay}},
        {"length > 60", {longPlay}},
        // An OR in the condition stays inside it.
        {"length > 60 OR 1 = 1", {shortPlay, longPlay}},
    };
    for (const Case& c : cases)
    {
        ClsPlaySet set;
        ASSERT_TRUE(set.LoadWhere(ClsString::FromText(c.where))) << c.where;
        EXPECT_EQ(Ids(set), c.ids) << c.where;
    }
    // Seen from the other user, the empty condition gives only that user's single play.
    LogIn(otherUser);
    ClsPlaySet others;
    ASSERT_TRUE(others.LoadWhere(ClsString()));
    EXPECT_EQ(Ids(others), std::set<int64_t>{othersPlay});
}

TEST_F(PlayTest, LoadByQueryFiltersAndEscapesItsValues)
{
    AddSong(3);
    AddSong(4);
    ClsPointer<ClsPlay> early = StorePlay(3, 30);
    ClsPointer<ClsPlay> late = StorePlay(4, 90);
    // Only the late play gets a new start, written with Update; the early play keeps the time
    // StorePlay gave it, which the cases expect to fall before April 2024.
    late->datetime = ClsDateTime::FromParts(2024, 5, 1, 0, 0, 0);
    ASSERT_TRUE(late->Update());

    struct Case
    {
        std::initializer_list<std::pair<const char*, const char*>> parameters;
        std::set<int64_t> ids;
    };
    // Traced: since April and longer than 30 match only the 90-second May play. "shorter 30" still
    // matches the 30-second play, so that bound includes its value.
    const Case cases[] = {
        {{{"since", "2024-04-01 00:00:00"}, {"longer", "30"}}, {late->id}},
        {{{"upto", "2024-04-01 00:00:00"}}, {early->id}},
        {{{"idSong", "3"}}, {early->id}},
        {{{"shorter", "30"}, {"externalScreen", "0"}, {"subscribed", "0"}}, {early->id}},
        // A value cannot step out of its clause.
        {{{"since", "2099-01-01' OR '1' = '1"}}, {}},
        {{{"idSong", "3 OR 1 = 1"}}, {}},
    };
    for (const Case& c : cases)
    {
        ClsPlaySet set;
        // Injected values still let the load succeed and simply match nothing.
        ASSERT_TRUE(set.LoadByQuery(Parameters(c.parameters)));
        EXPECT_EQ(Ids(set), c.ids) << c.parameters.begin()->first;
    }
    ClsPlaySet refused;
    // An unknown key such as "limit" refuses the whole query with "Bad Request", even beside a
    // valid key.
    EXPECT_FALSE(refused.LoadByQuery(Parameters({{"longer", "30"}, {"limit", "5"}})));
    EXPECT_STREQ(refused.error.CStr(), "Bad Request");
}

TEST_F(PlayTest, UpdateFromWritesANewerLengthHoweverSmallTheDifference)
{
    AddSong(3);
    ClsPointer<ClsPlay> stored = StorePlay(3, 30);
    // The copy differs from the stored play only by a millionth of a second of length, and
    // StoredLength reads it back from the table.
    ClsPlay newer = *stored;
    newer.length = 30.000001;
    ASSERT_TRUE(stored->UpdateFrom(newer));
    EXPECT_EQ(StoredLength(stored->id), 30.000001);
}
} // namespace
