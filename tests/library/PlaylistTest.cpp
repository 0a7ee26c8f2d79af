/*
 * Tests playlists and their items against the database. They cover item numbering on insert and
 * update, and check that only the session user's playlists load. They also cover which items carry
 * an arrangement summary, merging a server reply that names a missing arrangement, JSON in both
 * directions, filtering by request parameters, removal, and the schema upgrade that gives old
 * playlists an owner. The fixture stores users 7 and 8, song 1 and arrangements 10 to 14, and
 * makes 7 the session user, so every load sees 7's playlists.
 */
#include "LibraryFixture.h"

#include "accounts/Session.h"
#include "data/Change.h"
#include "data/ChangeTable.h"
#include "foundation/Json.h"
#include "library/ChangeLogSources.h"
#include "library/Playlist.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The session user set in SetUp. The other user owns arrangement 13 and, in some tests, a playlist
// that must stay hidden.
const int64_t currentUser = 7;
const int64_t otherUser = 8;

// An unsaved item. An id of 0 leaves the id to the insert, and an idArrangement of 0 is a pause,
// stored as NULL.
ClsPointer<ClsPlaylistItem> Item(int64_t idArrangement, int32_t sequence = 0, int64_t id = 0)
{
    ClsPointer<ClsPlaylistItem> item = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem);
    item->id = id;
    item->idArrangement = idArrangement;
    item->sequence = sequence;
    return item;
}

// Song 1 with default arrangements 10 and 11, the current user's 12 and
// another user's 13; arrangement 14 names song 99, which is not stored.
class PlaylistTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        AddUser(currentUser);
        AddUser(otherUser);
        Exec("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', "
             "'d', "
             "'Song', '', 1)");
        AddArrangement(10, 1, 0);
        AddArrangement(11, 1, 0);
        AddArrangement(12, 1, currentUser);
        AddArrangement(13, 1, otherUser);
        // Arrangement 14 names song 99, which is never stored, so foreign keys are off for that
        // one row only; the item-summary test relies on this row.
        Exec("PRAGMA foreign_keys = OFF");
        AddArrangement(14, 99, 0);
        Exec("PRAGMA foreign_keys = ON");
        GetCurrentSession().idUser = currentUser;
    }

    // Inserts a playlist owned by idUser with one item per arrangement, all at sequence 0, so
    // Insert does the numbering. A failed insert is reported without stopping, and the playlist is
    // still returned.
    ClsPointer<ClsPlaylist> Store(const char* name, std::initializer_list<int64_t> arrangements,
                                  int64_t idUser = currentUser)
    {
        ClsPointer<ClsPlaylist> playlist = ClsPointer<ClsPlaylist>::FromObject(new ClsPlaylist);
        playlist->idUser = idUser;
        playlist->name = Text(name);
        for (int64_t idArrangement : arrangements)
            playlist->items.Add(Item(idArrangement));
        EXPECT_TRUE(playlist->Insert());
        return playlist;
    }

    // Gives each item as idPlaylist, sequence and idArrangement, in list order.
    static std::vector<std::vector<int64_t>> Rows(const ClsPlaylist& playlist)
    {
        std::vector<std::vector<int64_t>> rows;
        for (const auto* node = playlist.items.head; node; node = node->next)
            rows.push_back({node->value->idPlaylist, node->value->sequence, node->value->idArrangement});
        return rows;
    }
    // Reads the sequences of one playlist's stored items, ordered by sequence.
    std::vector<int64_t> StoredSequences(int64_t idPlaylist)
    {
        std::vector<int64_t> sequences;
        ClsPlaylistItemList items;
        ClsString where;
        where.Format("idPlaylist = %lld", static_cast<long long>(idPlaylist));
        EXPECT_TRUE(items.LoadWhere(where, Text("sequence")));
        for (const auto* node = items.head; node; node = node->next)
            sequences.push_back(node->value->sequence);
        return sequences;
    }
};

TEST_F(PlaylistTest, InsertNumbersTheItemsUnderTheNewId)
{
    ClsPlaylist playlist;
    playlist.idUser = currentUser;
    playlist.name = Text("Sunday");
    // Items given sequences 5, 5 and 9 come back numbered 0, 1 and 2 in list order, each under the
    // id the insert gives the playlist. The pause is the one row with a NULL arrangement.
    playlist.items.Add(Item(10, 5));
    playlist.items.Add(Item(0, 5));
    playlist.items.Add(Item(11, 9));
    ASSERT_TRUE(playlist.Insert());
    ASSERT_NE(playlist.id, 0);
    const std::vector<std::vector<int64_t>> expected = {
        {playlist.id, 0, 10}, {playlist.id, 1, 0}, {playlist.id, 2, 11}};
    EXPECT_EQ(Rows(playlist), expected);
    ClsPlaylistSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    ASSERT_NE(set.Record(playlist.id), nullptr);
    EXPECT_EQ(Rows(*set.Record(playlist.id)), expected);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems WHERE idArrangement IS NULL"), 1);
}

TEST_F(PlaylistTest, UpdateRemovesADeletedItemAndKeepsTheOthersSequences)
{
    ClsPointer<ClsPlaylist> playlist = Store("Sunday", {10, 11, 12});
    // Removing the middle one of three items leaves sequences 0 and 2: Update deletes the removed
    // item's row but does not renumber the others.
    const int64_t middle = playlist->items.head->next->value->id;
    ASSERT_TRUE(playlist->items.Remove(playlist->items.head->next->value));
    playlist->name = Text("Evening");
    ASSERT_TRUE(playlist->Update());
    EXPECT_EQ(StoredSequences(playlist->id), (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(QueryInt(("SELECT COUNT(*) FROM PlaylistItems WHERE id = " + std::to_string(middle)).c_str()),
              0);
    EXPECT_EQ(QueryText("SELECT name FROM Playlists"), "Evening");
}

TEST_F(PlaylistTest, AnotherUsersPlaylistsStayInvisible)
{
    const int64_t mine = Store("Mine", {10})->id;
    const int64_t theirs = Store("Theirs", {13}, otherUser)->id;
    ClsPlaylistSet set;
    // A condition that matches every row still yields only the session user's playlist, so an OR
    // in the condition cannot get past the owner filter. Loading the other user's playlist by id
    // fails with Not Found.
    ASSERT_TRUE(set.LoadWhere(Text("id = 1 OR 1 = 1")));
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_TRUE(set.Contains(mine));
    ClsPlaylistSet byId;
    ClsPointer<ClsPlaylist> found;
    EXPECT_FALSE(byId.LoadById(theirs, found));
    EXPECT_STREQ(byId.error.CStr(), "Not Found");
    ClsPlaylistList list;
    ASSERT_TRUE(list.LoadWhere(ClsString(), Text("name")));
    EXPECT_EQ(list.count, 1u);
}

TEST_F(PlaylistTest, ItemsCarryTheSummariesOfArrangementsTheUserMayPlay)
{
    // Foreign keys are off so that arrangement 14, whose song is missing, can be an item.
    Exec("PRAGMA foreign_keys = OFF");
    ClsPointer<ClsPlaylist> stored = Store("Mixed", {10, 12, 13, 14, 0});
    Exec("PRAGMA foreign_keys = ON");
    ClsPlaylistList list;
    ASSERT_TRUE(list.LoadWhere(ClsString(), ClsString()));
    ASSERT_EQ(list.count, 1u);
    std::vector<bool> withSummary;
    for (const auto* node = list.head->value->items.head; node; node = node->next)
        withSummary.push_back(!node->value->arrangement.IsEmpty());
    // Another user's arrangement, and one whose song is not stored, load
    // without their summary; the pause has none.
    EXPECT_EQ(withSummary, (std::vector<bool>{true, true, false, false, false}));
    EXPECT_STREQ(list.head->value->items.head->value->arrangement->song->title.CStr(), "Song");
    // A copy of an item keeps its idArrangement but not the loaded summary.
    ClsPlaylistItem copy(*list.head->value->items.head->value);
    EXPECT_TRUE(copy.arrangement.IsEmpty());
    EXPECT_EQ(copy.idArrangement, 10);
}

TEST_F(PlaylistTest, AnItemNamingAMissingArrangementIsLeftOutAndTheRestMerged)
{
    ClsPlaylistSet stored;
    ASSERT_TRUE(stored.LoadWhere(ClsString()));
    ClsPlaylistSet newer;
    // The reply's item 61 names arrangement 999, which no row has. The merge logs a warning,
    // leaves that item out and stores the other two, so the pause with its background is kept.
    ASSERT_TRUE(newer.LoadFromJson(Text(R"([{"id":50,"idUser":7,"name":"From the server","items":[
        {"id":60,"idPlaylist":50,"sequence":0,"idArrangement":10,"background":"","colourFrom":0,"colourTo":0},
        {"id":61,"idPlaylist":50,"sequence":1,"idArrangement":999,"background":"","colourFrom":0,"colourTo":0},
        {"id":62,"idPlaylist":50,"sequence":2,"idArrangement":null,"background":"sky.jpg","colourFrom":256,
         "colourTo":512}]}])")));
    ASSERT_TRUE(stored.Apply(newer, MergeAll));
    EXPECT_NE(Log().find("Warning: playlist item 61 names arrangement 999, which is not stored: left out\n"),
              std::string::npos);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems WHERE idPlaylist = 50"), 2);

    // The next merge, with the same item still in the reply, goes through.
    ClsPlaylistSet again;
    ASSERT_TRUE(again.LoadWhere(ClsString()));
    ClsPlaylistSet renamed;
    ASSERT_TRUE(renamed.LoadFromJson(Text(R"([{"id":50,"idUser":7,"name":"Renamed","items":[
        {"id":61,"idPlaylist":50,"sequence":1,"idArrangement":999,"background":"","colourFrom":0,"colourTo":0},
        {"id":62,"idPlaylist":50,"sequence":2,"idArrangement":null,"background":"sky.jpg","colourFrom":256,
         "colourTo":512}]}])")));
    // Item 60 is missing from this reply, so the merge removes it, and 61 is again left out. Only
    // item 62 stays under the renamed playlist.
    ASSERT_TRUE(again.Apply(renamed, MergeAll));
    EXPECT_EQ(QueryText("SELECT name FROM Playlists WHERE id = 50"), "Renamed");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems WHERE idPlaylist = 50"), 1);
    EXPECT_EQ(QueryText("SELECT background FROM PlaylistItems WHERE id = 62"), "sky.jpg");
}

TEST_F(PlaylistTest, JsonCarriesTheItemsInOrder)
{
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    ASSERT_TRUE(reader.Parse(Text(R"({"id":3,"idUser":7,"name":"No items"})"), json, error));
    ClsPlaylist playlist;
    // JSON with no items member replaces the items already in the list, so the record ends up with
    // none and writes an empty array.
    playlist.items.Add(Item(10));
    ASSERT_TRUE(playlist.FromJson(json));
    EXPECT_EQ(playlist.items.count, 0u);
    ClsJson written;
    ASSERT_TRUE(playlist.ToJson(written));
    EXPECT_STREQ(written.MemberOrNull(Text("items")).ToText(false).CStr(), "[]");

    // This is a pause with a summary attached. Its idArrangement of 0 goes out as null, the
    // arrangement member reads as null, and reading the JSON back gives an equal playlist.
    playlist.items.Add(Item(0, 4, 9));
    playlist.items.head->value->arrangement =
        ClsPointer<ClsArrangementSimple>::FromObject(new ClsArrangementSimple);
    ASSERT_TRUE(playlist.ToJson(written));
    const ClsJson& item = written.MemberOrNull(Text("items")).ElementOrNull(0);
    EXPECT_TRUE(item.MemberOrNull(Text("idArrangement")).IsNull());
    EXPECT_TRUE(item.MemberOrNull(Text("arrangement")).IsNull());
    EXPECT_EQ(item.MemberOrNull(Text("sequence")).ToText(false), Text("4"));
    ClsPlaylist again;
    ASSERT_TRUE(again.FromJson(written));
    EXPECT_FALSE(again.Differs(playlist));
}

TEST_F(PlaylistTest, QueryFiltersOnNameAndOnTheArrangementsPlayed)
{
    const int64_t pauses = Store("Only pauses", {0, 0})->id;
    const int64_t defaults = Store("Defaults", {10, 11})->id;
    const int64_t own = Store("It's mine", {10, 12})->id;
    // Each row gives the request parameters, whether LoadByQuery accepts them, and the ids it
    // should load. The expected ids show that a playlist matches an idArrangement list when every
    // arrangement it plays is in that list, so a playlist of pauses only matches any list. Quotes
    // in a value are matched as text, and an id that is not a number matches nothing. A list with
    // a parenthesis, or an unknown name, is refused as Bad Request.
    const struct
    {
        std::initializer_list<std::pair<const char*, const char*>> parameters;
        bool ok;
        std::vector<int64_t> ids;
    } cases[] = {
        {{{"idArrangement", "10, 11"}}, true, {pauses, defaults}},
        {{{"idArrangement", "12"}}, true, {pauses}},
        {{{"name", "It's"}}, true, {own}},
        {{{"name", "x' OR '1'='1"}}, true, {}},
        {{{"id", "1 OR 1=1"}}, true, {}},
        {{{"idArrangement", "10) OR (1"}}, false, {}},
        {{{"owner", "7"}}, false, {}},
    };
    for (const auto& c : cases)
    {
        ClsPlaylistList list;
        EXPECT_EQ(list.LoadByQuery(Query(c.parameters)), c.ok);
        std::vector<int64_t> ids;
        for (const auto* node = list.head; node; node = node->next)
            ids.push_back(node->value->id);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids) << c.parameters.begin()->second;
        if (!c.ok)
        {
            EXPECT_STREQ(list.error.CStr(), "Bad Request");
        }
    }
    ClsPlaylistItemList items;
    // The items list accepts idArrangement, but a name parameter alongside it makes the load fail.
    EXPECT_FALSE(items.LoadByQuery(Query({{"idArrangement", "12"}, {"name", "x"}})));
    ClsPlaylistItemList byArrangement;
    ASSERT_TRUE(byArrangement.LoadByQuery(Query({{"idArrangement", "12"}})));
    EXPECT_EQ(byArrangement.count, 1u);
}

TEST_F(PlaylistTest, RemoveTakesTheItemsAndChangesOfPlaylistsReplay)
{
    ClsPointer<ClsPlaylist> playlist = Store("Gone", {10, 0});
    // Removing a playlist takes its items with it. Once the change-log sources are connected, a
    // change table can be made for playlists.
    ASSERT_TRUE(playlist->Remove());
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems") + QueryInt("SELECT COUNT(*) FROM Playlists"), 0);
    ConnectChangeLogSources();
    EXPECT_FALSE(ClsChangeTable::Make(ClsChange::TablePlaylists).IsEmpty());
}

class PlaylistUpgradeTest : public LibraryTest
{
protected:
    // Starts from version 28 so that playlists can be stored in their old form, with no owner,
    // before the upgrade runs.
    PlaylistUpgradeTest() { setUpVersion = 28; }
};

TEST_F(PlaylistUpgradeTest, OwnersGoToTheFirstUserAndEveryPlaylistIsSentAgain)
{
    // Users 4 and 3 are inserted in that order, yet the expected owner is 3, so the first user the
    // upgrade picks is the one with the lowest id, not the first row stored.
    Exec("INSERT INTO Users(id, email, password, salt, name, stripeToken, maxClients) VALUES(4, '', '', '', "
         "'', "
         "'', 3), (3, '', '', '', '', '', 3)");
    Exec("INSERT INTO Playlists(id, name) VALUES(1, 'Old'), (2, 'Older')");
    UpgradeTo(51);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Playlists WHERE idUser = 3"), 2);
    // After the upgrade to 51, each playlist has a copy in TempPlaylists and a change row for user
    // 3, so each one is sent again; no items exist yet.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM TempPlaylists"), 2);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE idTable = 4 AND change = 1 AND idUser = 3"), 2);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems"), 0);
    // Checks that the upgraded items table accepts a row with a NULL arrangement, a background and
    // colours.
    Exec("INSERT INTO PlaylistItems(id, idPlaylist, sequence, idArrangement, background, colourFrom, "
         "colourTo) "
         "VALUES(1, 1, 0, NULL, 'sky', 1, 2)");
}

} // namespace
