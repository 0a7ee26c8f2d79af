/*
 * Database tests for full arrangements. They cover storing and loading with song, entries,
 * overriding pages and unused sections; the owner and needed choices; query options and filters;
 * and JSON reading. They also cover updates, copies and removal, caching, change replay and the
 * schema upgrade. The ArrangementDbTest fixture stores two users and the support song, and makes
 * currentUser the session user, which TearDown resets. Store writes a Verse, Chorus, Bridge
 * arrangement with an overriding chorus page, and Load reads one back. Most tests store, change
 * and reload, then check rows with QueryInt and QueryText.
 */
#include "ArrangementSupport.h"
#include "LibraryFixture.h"

#include "accounts/Session.h"
#include "data/ChangeTable.h"
#include "library/Arrangement.h"
#include "library/ChangeLogSources.h"

#include <set>
#include <string>
#include <vector>

namespace
{
// Session user; user 6 is a second owner whose arrangements the session user must not get.
const int64_t currentUser = 5;

class ArrangementDbTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // Both users are stored so arrangements owned by either can be inserted.
        for (int64_t user : {currentUser, int64_t{6}})
        {
            ClsString sql;
            sql.Format("INSERT INTO Users(id, email, password, salt, name, stripeID, maxClients) "
                       "VALUES(%lld, '', '', '', '', '', 3)",
                       static_cast<long long>(user));
            Exec(sql.CStr());
        }
        // The song row is stored once. Clearing the song cache means loads do not start from
        // whatever the insert left cached.
        ASSERT_TRUE(MakeSong()->Insert());
        ClsSong::Cache().Clear();
        GetCurrentSession().idUser = currentUser;
    }
    void TearDown() override
    {
        // Reset so no later test inherits this session user.
        GetCurrentSession().idUser = 0;
        LibraryTest::TearDown();
    }

    // A stored arrangement of Verse, Chorus, Bridge; the chorus entry has an
    // overriding page for the chorus state.
    ClsPointer<ClsArrangement> Store(int64_t idUser = 0, const char* name = "Sunday")
    {
        ClsPointer<ClsArrangement> arrangement = MakeArrangement(MakeSong(), {100, 101, 102});
        // Released before Insert, so the row ties to the stored song only through idSong. An
        // attached song would be written too, as InsertBringsTheStoredSongUpToDate shows.
        arrangement->song.Release();
        arrangement->idUser = idUser;
        // Owner 0 makes a default arrangement, stored with a NULL owner.
        arrangement->userOwned = idUser != 0;
        arrangement->name = Text(name);
        // Overriding page for Chorus (40) on the second entry.
        arrangement->sections.head->next->value->overriddenPages.Add(MakePage(0, 40, "Own chorus"));
        EXPECT_TRUE(arrangement->Insert());
        return arrangement;
    }

    // Both owner choices are on, so anything the session user may see loads; useCache is handed to
    // the set.
    ClsPointer<ClsArrangement> Load(int64_t id, bool useCache = false)
    {
        ClsArrangementSet set(useCache);
        set.defaults = true;
        set.user = true;
        ClsPointer<ClsArrangement> arrangement;
        EXPECT_TRUE(set.LoadById(id, arrangement));
        return arrangement;
    }

    // ok, when given, receives LoadWhere's result; std::as_const selects the const First and Next.
    std::set<int64_t> LoadIds(bool defaults, bool user, bool needed, bool* ok = nullptr)
    {
        ClsArrangementSet set;
        set.defaults = defaults;
        set.user = user;
        set.needed = needed;
        const bool loaded = set.LoadWhere(ClsString());
        if (ok) *ok = loaded;
        std::set<int64_t> ids;
        for (const auto* node = std::as_const(set).First(); node; node = std::as_const(set).Next(node))
            ids.insert(node->key);
        return ids;
    }
};

// Keeps the given order, so a repeated name appears twice.
ClsList<ClsHttpParameter> Parameters(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    ClsList<ClsHttpParameter> parameters;
    for (const auto& [name, value] : pairs)
    {
        ClsHttpParameter parameter;
        parameter.name = Text(name);
        parameter.value = Text(value);
        (void)parameters.Append(parameter);
    }
    return parameters;
}

// Milliseconds handed to the arrangement cache by FakeClock once SetClock installs it.
uint64_t fakeNowMs = 0;
uint64_t FakeClock()
{
    return fakeNowMs;
}
} // namespace

// Each loaded entry must point back to the loaded arrangement and to its section of the loaded
// song. The chorus entry carries its overriding page with its own id.
TEST_F(ArrangementDbTest, DefaultLoadLinksSongEntriesPagesAndUnusedSections)
{
    const int64_t id = Store()->id;
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements WHERE idUser IS NULL"), 1);
    ClsPointer<ClsArrangement> loaded = Load(id);
    ASSERT_FALSE(loaded.IsEmpty());
    EXPECT_FALSE(loaded->userOwned);
    EXPECT_EQ(loaded->idUser, 0);
    EXPECT_STREQ(loaded->song->title.CStr(), "Grace");
    EXPECT_EQ(SectionIds(loaded->sections), (std::vector<int64_t>{100, 101, 102}));
    for (auto* node = loaded->sections.head; node; node = node->next)
    {
        EXPECT_EQ(node->value->arrangement, loaded.Get());
        EXPECT_EQ(node->value->section->id, node->value->idSection);
        EXPECT_EQ(node->value->section->song, loaded->song.Get());
    }
    const ClsArrangementSection& chorus = *loaded->sections.head->next->value;
    ASSERT_EQ(chorus.overriddenPages.count, 1u);
    EXPECT_STREQ(chorus.overriddenPages.head->value->lyrics.CStr(), "Own chorus");
    EXPECT_EQ(chorus.overriddenPages.head->value->idArrangementSection, chorus.id);
    EXPECT_EQ(loaded->sections.head->value->overriddenPages.count, 0u);
    EXPECT_EQ(loaded->unusedSections.count, 0u);
    // Overriding pages are not pages of the state in other arrangements.
    EXPECT_EQ(loaded->song->states.Record(40)->pages.count, 1u);

    // An arrangement of only the verse leaves the chorus and bridge unused, in song order.
    ClsPointer<ClsArrangement> verseOnly = MakeArrangement(MakeSong(), {100});
    verseOnly->song.Release();
    ASSERT_TRUE(verseOnly->Insert());
    ClsPointer<ClsArrangement> reloaded = Load(verseOnly->id);
    // A verse-only arrangement lists Chorus and Bridge as unused, in song order.
    ASSERT_EQ(reloaded->unusedSections.count, 2u);
    EXPECT_EQ(reloaded->unusedSections.head->value->id, 101);
    EXPECT_EQ(reloaded->unusedSections.tail->value->id, 102);
}

// userOwned with owner 0 stores 0, not NULL. Neither the inserts nor a load without the cache add
// a user-owned arrangement to the shared cache.
TEST_F(ArrangementDbTest, UserOwnedArrangementsKeepTheirOwnerAndStayOutOfTheCache)
{
    const int64_t own = Store(currentUser)->id;
    // A user-owned arrangement with owner 0 (nobody logged in) keeps 0, not NULL.
    ClsPointer<ClsArrangement> nobody = MakeArrangement(MakeSong(), {100});
    nobody->song.Release();
    nobody->userOwned = true;
    ASSERT_TRUE(nobody->Insert());
    ClsString sql;
    sql.Format("SELECT COUNT(*) FROM Arrangements WHERE idUser = 0 AND id = %lld",
               static_cast<long long>(nobody->id));
    EXPECT_EQ(QueryInt(sql.CStr()), 1);
    EXPECT_EQ(ClsArrangement::Cache().Count(), 0u);

    ClsPointer<ClsArrangement> loaded = Load(own);
    EXPECT_TRUE(loaded->userOwned);
    EXPECT_EQ(loaded->idUser, currentUser);
    EXPECT_EQ(ClsArrangement::Cache().Count(), 0u);
    // Its row written back keeps the owner.
    loaded->name = Text("Renamed");
    // The row written back keeps owner 5 beside the new name.
    ASSERT_TRUE(loaded->Update());
    sql.Format("SELECT idUser || name FROM Arrangements WHERE id = %lld", static_cast<long long>(own));
    EXPECT_EQ(QueryText(sql.CStr()), "5Renamed");
}

// Playlist 1 is the current user's and names inPlaylist; playlist 2 is user 6's and names
// otherDefault. With needed set, only inPlaylist and the user's own mine come back, so the default
// in user 6's playlist is left out. Row 900 and user 6's others are not expected in any case.
// Choosing neither loads nothing, and LoadWhere returns false.
TEST_F(ArrangementDbTest, OwnerAndNeededFiltersChooseTheRows)
{
    const int64_t inPlaylist = Store()->id;
    const int64_t otherDefault = Store()->id;
    const int64_t mine = Store(currentUser)->id;
    const int64_t others = Store(6)->id;
    Exec("INSERT INTO Playlists(id, idUser, name) VALUES(1, 5, ''), (2, 6, '')");
    ClsString sql;
    sql.Format("INSERT INTO PlaylistItems(id, idPlaylist, sequence, idArrangement, background, colourFrom, "
               "colourTo) "
               "VALUES(1, 1, 0, %lld, '', 0, 0), (2, 2, 0, %lld, '', 0, 0)",
               static_cast<long long>(inPlaylist), static_cast<long long>(otherDefault));
    Exec(sql.CStr());
    // An arrangement whose song row is missing is never returned.
    Exec("PRAGMA foreign_keys = OFF");
    // Song 999 does not exist; foreign keys are off so this row can be written.
    Exec("INSERT INTO Arrangements(id, idSong, idUser, name, background, colourFrom, colourTo, capoPosition, "
         "pitchChange, tempoChange) VALUES(900, 999, NULL, 'lost', '', 0, 0, 0, 0, 0)");

    struct
    {
        bool defaults, user, needed;
        std::set<int64_t> ids;
    } cases[] = {
        {true, true, false, {inPlaylist, otherDefault, mine}},
        {false, true, false, {mine}},
        {true, false, false, {inPlaylist, otherDefault}},
        {true, true, true, {inPlaylist, mine}},
        {true, false, true, {inPlaylist}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadIds(c.defaults, c.user, c.needed), c.ids) << c.defaults << c.user << c.needed;
    bool ok = true;
    EXPECT_TRUE(LoadIds(false, false, false, &ok).empty());
    EXPECT_FALSE(ok);
    (void)others;
}

// QueryHook only sets the choices and leaves where alone. No parameters keep defaults and user on,
// and user=false turns both off. needed=true alone keeps both on and sets needed. The last case
// shows that the last useCache value wins and that TRUE in capitals is not taken as true.
TEST_F(ArrangementDbTest, QueryOptionsAndFilter)
{
    struct
    {
        std::vector<std::pair<const char*, const char*>> parameters;
        bool defaults, user, needed, useCache;
    } cases[] = {
        {{}, true, true, false, false},
        {{{"needed", "true"}}, true, true, true, false},
        {{{"user", "false"}}, false, false, false, false},
        {{{"user", "true"}}, false, true, false, false},
        {{{"default", "true"}, {"useCache", "true"}}, true, false, false, true},
        {{{"useCache", "true"}, {"useCache", "false"}, {"needed", "TRUE"}}, true, true, false, false},
    };
    for (const auto& c : cases)
    {
        ClsList<ClsHttpParameter> parameters;
        for (const auto& [name, value] : c.parameters)
        {
            ClsHttpParameter parameter;
            parameter.name = Text(name);
            parameter.value = Text(value);
            (void)parameters.Append(parameter);
        }
        ClsArrangementSet set;
        ClsString where = Text("kept");
        ASSERT_TRUE(set.QueryHook(parameters, where));
        EXPECT_STREQ(where.CStr(), "kept");
        EXPECT_EQ(set.defaults, c.defaults);
        EXPECT_EQ(set.user, c.user);
        EXPECT_EQ(set.needed, c.needed);
        EXPECT_EQ(set.useCache, c.useCache);
    }

    // BuildQueryFilter turns parameters into SQL. idUser 0 becomes IS NULL and other owners are
    // quoted. isDefault adds IS NULL whatever its value. A name becomes a like pattern with its
    // quote doubled, while needed and id add nothing. An idSong value such as 1) OR (1=1 is
    // refused with false.
    struct
    {
        std::vector<std::pair<const char*, const char*>> parameters;
        bool ok;
        const char* where;
    } filters[] = {
        {{{"idUser", "0"}, {"idSong", "3,4"}}, true, "idUser IS NULL AND idSong IN (3,4)"},
        {{{"needed", "true"}, {"id", "7"}}, true, ""},
        {{{"idUser", "5"}, {"isDefault", "x"}}, true, "idUser = '5' AND idUser IS NULL"},
        {{{"name", "O'Brien"}}, true, "name like '%O''Brien%'"},
        {{{"idSong", "1) OR (1=1"}}, false, ""},
    };
    for (const auto& f : filters)
    {
        ClsList<ClsHttpParameter> parameters;
        for (const auto& [name, value] : f.parameters)
        {
            ClsHttpParameter parameter;
            parameter.name = Text(name);
            parameter.value = Text(value);
            (void)parameters.Append(parameter);
        }
        ClsString where;
        EXPECT_EQ(ClsArrangement::BuildQueryFilter(parameters, where), f.ok) << f.where;
        if (f.ok)
        {
            EXPECT_STREQ(where.CStr(), f.where);
        }
    }
}

// A name is matched inside a like pattern, so O'Brien finds only O'Brien's. A name made of double
// quotes finds nothing, and a refused idSong makes LoadByQuery fail with Bad Request in error.
TEST_F(ArrangementDbTest, NameQueryTakesAQuoteAsACharacter)
{
    const int64_t id = Store(0, "O'Brien's")->id;
    Store(0, "Other");
    ClsArrangementSet set;
    ASSERT_TRUE(set.LoadByQuery(Parameters({{"name", "O'Brien"}})));
    ASSERT_EQ(set.Count(), 1u);
    EXPECT_TRUE(set.Contains(id));
    ClsArrangementSet none;
    ASSERT_TRUE(none.LoadByQuery(Parameters({{"name", "x\" OR \"1\"=\"1"}})));
    EXPECT_EQ(none.Count(), 0u);
    ClsArrangementSet refused;
    EXPECT_FALSE(refused.LoadByQuery(Parameters({{"idSong", "1) OR (1=1"}})));
    EXPECT_STREQ(refused.error.CStr(), "Bad Request");
}

// Changed values, entry flags, overriding pages and unused sections survive ToJson then FromJson,
// and Differs finds nothing. Still, the read copy has userOwned false and unlinked entries, and
// the JSON holds no song.
TEST_F(ArrangementDbTest, JsonRoundTripKeepsRowEntriesAndUnusedSections)
{
    ClsPointer<ClsArrangement> loaded = Load(Store(currentUser)->id);
    loaded->capoPosition = 2;
    loaded->tempoChange = -5;
    loaded->sections.head->value->playVocals = false;
    // Bridge is added by hand so the JSON carries an unused section.
    loaded->unusedSections.Add(SectionOf(*loaded->song, 102));
    ClsJson json;
    ASSERT_TRUE(loaded->ToJson(json));
    EXPECT_TRUE(json.MemberOrNull(Text("song")).IsNull());
    ClsArrangement read;
    ASSERT_TRUE(read.FromJson(json));
    EXPECT_FALSE(read.userOwned);
    EXPECT_FALSE(read.Differs(*loaded));
    EXPECT_EQ(read.capoPosition, 2);
    EXPECT_EQ(read.tempoChange, -5);
    EXPECT_FALSE(read.sections.head->value->playVocals);
    EXPECT_EQ(read.sections.head->next->value->overriddenPages.count, 1u);
    ASSERT_EQ(read.unusedSections.count, 1u);
    EXPECT_EQ(read.unusedSections.head->value->id, 102);
    // Entries read from JSON are not linked.
    EXPECT_TRUE(read.sections.head->value->section.IsEmpty());
    EXPECT_EQ(read.sections.head->value->arrangement, nullptr);

    // A song member is read into a song of the arrangement's own.
    ClsSong* shared = loaded->song.Get();
    // With a song member, FromJson replaces the shared song with a new object read from it.
    json.SetMember(Text("song"), ParseJson(arrangementSongJson));
    ASSERT_TRUE(loaded->FromJson(json));
    EXPECT_NE(loaded->song.Get(), shared);
    EXPECT_STREQ(loaded->song->title.CStr(), "Grace");
}

// Each member that holds a value of the wrong type makes the read fail: the
// entries, the unused sections, the song, an entry's pages, a column.
TEST_F(ArrangementDbTest, FromJsonRefusesAMemberOfTheWrongType)
{
    ClsPointer<ClsArrangement> loaded = Load(Store(currentUser)->id);
    ClsJson json;
    ASSERT_TRUE(loaded->ToJson(json));
    {
        ClsArrangement read;
        ASSERT_TRUE(read.FromJson(json));
    }
    const struct
    {
        const char* member;
        ClsJson value;
    } cases[] = {
        {"sections", ParseJson(R"({"id":1})")},
        {"sections", ParseJson(R"([7])")},
        {"sections", ParseJson(R"([{"id":1,"overriddenPages":"none"}])")},
        {"unusedSections", ParseJson(R"("verse")")},
        {"song", ParseJson("42")},
        {"song", ParseJson(R"({"id":1,"sections":{"id":2}})")},
        {"name", ParseJson(R"(["Sunday"])")},
    };
    // Each case copies the good JSON and replaces one member, so a failed read comes only from
    // that value; the first read above shows the unchanged JSON reads.
    for (const auto& c : cases)
    {
        ClsJson wrong = json;
        wrong.Member(Text(c.member)) = c.value;
        ClsArrangement read;
        EXPECT_FALSE(read.FromJson(wrong)) << c.member << " " << c.value.ToText(true).CStr();
    }
}

// The string true, 1 and true turn playVocals on; 0 and a missing member leave it off.
TEST_F(ArrangementDbTest, PlayVocalsFromJson)
{
    struct
    {
        const char* json;
        bool playVocals;
    } cases[] = {{R"({"playVocals":"true"})", true},
                 {R"({"playVocals":1})", true},
                 {R"({"playVocals":true})", true},
                 {R"({"playVocals":0})", false},
                 {R"({})", false}};
    for (const auto& c : cases)
    {
        ClsArrangementSection entry;
        ASSERT_TRUE(entry.FromJson(ParseJson(c.json)));
        EXPECT_EQ(entry.playVocals, c.playVocals) << c.json;
    }
}

// Dropping the chorus entry must delete its row and its page, while the bridge entry gets only its
// new page. The write count shows that the unchanged verse and bridge rows are not rewritten.
TEST_F(ArrangementDbTest, UpdateDeletesADroppedEntryWithItsPagesAndInsertsANewPage)
{
    const int64_t id = Store()->id;
    ClsPointer<ClsArrangement> edited = Load(id);
    const int64_t chorusId = edited->sections.head->next->value->id;
    const int64_t bridgeId = edited->sections.tail->value->id;
    // The chorus entry goes; the bridge entry's only change is a new page.
    ClsArrangementSectionList kept;
    kept.Add(edited->sections.head->value);
    kept.Add(edited->sections.tail->value);
    // Assigning the two-entry list drops the chorus entry from the arrangement.
    edited->sections = kept;
    edited->sections.tail->value->overriddenPages.Add(MakePage(0, 50, "Own bridge"));
    // Starts counting writes, read back through writes.
    CountWrites();
    ASSERT_TRUE(edited->Update());
    ClsString sql;
    sql.Format("SELECT COUNT(*) FROM ArrangementSections WHERE id = %lld", static_cast<long long>(chorusId));
    EXPECT_EQ(QueryInt(sql.CStr()), 0);
    sql.Format("SELECT COUNT(*) FROM Pages WHERE idArrangementSection = %lld",
               static_cast<long long>(chorusId));
    EXPECT_EQ(QueryInt(sql.CStr()), 0);
    sql.Format("SELECT lyrics FROM Pages WHERE idArrangementSection = %lld AND idState = 50",
               static_cast<long long>(bridgeId));
    EXPECT_EQ(QueryText(sql.CStr()), "Own bridge");
    // BEGIN, the arrangement row, the page and row delete of the chorus entry,
    // and the new page: the bridge entry's row is left as it was.
    EXPECT_EQ(writes, 5);
    EXPECT_EQ(SectionIds(Load(id)->sections), (std::vector<int64_t>{100, 102}));
}

// UpdateFrom must store the new page under the verse entry's id, which came from the stored entry
// through JSON, and not as a page of the song's state.
TEST_F(ArrangementDbTest, PageAddedThroughUpdateFromBelongsToItsEntry)
{
    const int64_t id = Store()->id;
    ClsPointer<ClsArrangement> stored = Load(id);
    ClsJson json;
    ASSERT_TRUE(stored->ToJson(json));
    ClsArrangement newer;
    ASSERT_TRUE(newer.FromJson(json));
    // A page that arrives without its entry's id.
    ClsArrangementSection& verse = *newer.sections.head->value;
    verse.overriddenPages.Add(MakePage(0, 30, "Own verse"));
    ASSERT_TRUE(stored->UpdateFrom(newer));
    EXPECT_EQ(
        QueryInt("SELECT COUNT(*) FROM Pages WHERE lyrics = 'Own verse' AND idArrangementSection IS NULL"),
        0);
    ClsString sql;
    sql.Format("SELECT COUNT(*) FROM Pages WHERE lyrics = 'Own verse' AND idArrangementSection = %lld",
               static_cast<long long>(verse.id));
    EXPECT_EQ(QueryInt(sql.CStr()), 1);
    // The song's own verse state still shows only its own pages.
    ClsSongSet songs;
    // The song read fresh from the table still has three pages on state 30.
    ClsPointer<ClsSong> song;
    ASSERT_TRUE(songs.LoadById(1, song));
    EXPECT_EQ(song->states.Record(30)->pages.count, 3u);
}

// InsertCopyOf writes new rows for every entry and the overriding page, doubling the entry rows.
// The source keeps its entry ids, arrangement id, back pointers and page id. The copy is
// user-owned, shares the source's song and has entries linked to itself.
TEST_F(ArrangementDbTest, InsertCopyOfInsertsCopiesAndLeavesTheSource)
{
    ClsPointer<ClsArrangement> source = Load(Store()->id);
    std::vector<int64_t> entryIds;
    for (auto* node = source->sections.head; node; node = node->next)
        entryIds.push_back(node->value->id);
    const int64_t pageId = source->sections.head->next->value->overriddenPages.head->value->id;
    // The stored arrangement's three entries: the count the copy must double.
    const int64_t rows = QueryInt("SELECT COUNT(*) FROM ArrangementSections");

    ClsArrangement copy;
    copy.idUser = currentUser;
    copy.name = Text("Mine");
    ASSERT_TRUE(copy.InsertCopyOf(*source));
    EXPECT_TRUE(copy.userOwned);
    EXPECT_EQ(copy.idSong, 1);
    EXPECT_EQ(copy.song.Get(), source->song.Get());
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM ArrangementSections"), 2 * rows);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Pages WHERE idArrangementSection IS NOT NULL"), 2);
    size_t index = 0;
    for (auto* node = source->sections.head; node; node = node->next, index++)
    {
        EXPECT_EQ(node->value->id, entryIds[index]);
        EXPECT_EQ(node->value->idArrangement, source->id);
        EXPECT_EQ(node->value->arrangement, source.Get());
    }
    EXPECT_EQ(source->sections.head->next->value->overriddenPages.head->value->id, pageId);
    for (auto* node = copy.sections.head; node; node = node->next)
    {
        EXPECT_EQ(node->value->arrangement, &copy);
        EXPECT_EQ(node->value->idArrangement, copy.id);
        EXPECT_FALSE(node->value->section.IsEmpty());
    }
    ClsPointer<ClsArrangement> reloaded = Load(copy.id);
    EXPECT_TRUE(reloaded->userOwned);
    EXPECT_STREQ(reloaded->name.CStr(), "Mine");
    EXPECT_STREQ(reloaded->sections.head->next->value->overriddenPages.head->value->lyrics.CStr(),
                 "Own chorus");

    // A copy for an owner that does not exist fails and changes nothing.
    ClsArrangement refused;
    // No user 77 exists, so the copy fails. Its idSong stays 0, it gets no entries, no rows are
    // added and the source keeps its entries.
    refused.idUser = 77;
    EXPECT_FALSE(refused.InsertCopyOf(*source));
    EXPECT_EQ(refused.idSong, 0);
    EXPECT_EQ(refused.sections.count, 0u);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM ArrangementSections"), 2 * rows);
    index = 0;
    for (auto* node = source->sections.head; node; node = node->next, index++)
    {
        EXPECT_EQ(node->value->id, entryIds[index]);
        EXPECT_EQ(node->value->arrangement, source.Get());
    }
}

// Items 1 and 3 name the removed arrangement and item 2 names kept. Remove must delete both items,
// the arrangement, its three entries and its page, leaving kept's three entries and one page. It
// then empties its entries and song in memory.
TEST_F(ArrangementDbTest, RemoveTakesEntriesPagesAndPlaylistItems)
{
    ClsPointer<ClsArrangement> removed = Load(Store()->id);
    const int64_t kept = Store()->id;
    Exec("INSERT INTO Playlists(id, idUser, name) VALUES(1, 5, '')");
    ClsString sql;
    sql.Format("INSERT INTO PlaylistItems(id, idPlaylist, sequence, idArrangement, background, colourFrom, "
               "colourTo) "
               "VALUES(1, 1, 0, %lld, '', 0, 0), (2, 1, 1, %lld, '', 0, 0), (3, 1, 2, %lld, '', 0, 0)",
               static_cast<long long>(removed->id), static_cast<long long>(kept),
               static_cast<long long>(removed->id));
    Exec(sql.CStr());
    // Raw pointer for reading the back link after Remove; held keeps that entry alive.
    ClsArrangementSection* entry = removed->sections.head->value.Get();
    ClsPointer<ClsArrangementSection> held = removed->sections.head->value;
    ASSERT_TRUE(removed->Remove());
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems"), 1);
    sql.Format("SELECT idArrangement FROM PlaylistItems");
    EXPECT_EQ(QueryInt(sql.CStr()), kept);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements"), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM ArrangementSections"), 3);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Pages WHERE idArrangementSection IS NOT NULL"), 1);
    EXPECT_EQ(removed->sections.count, 0u);
    EXPECT_TRUE(removed->song.IsEmpty());
    // An entry held elsewhere no longer names the removed arrangement.
    EXPECT_EQ(entry->arrangement, nullptr);
    EXPECT_STREQ(held->GetFirstLyrics().CStr(), "");
}

// Time starts at 1,000,000 ms. A default load is shared at 1,299,999 ms and read again at
// 1,300,000 ms, so a cached record lapses 300,000 ms after it was loaded. Two loads of a
// user-owned arrangement give two objects.
TEST_F(ArrangementDbTest, CachedLoadsShareTheRecordUntilItLapses)
{
    ClsArrangement::Cache().SetClock(FakeClock);
    fakeNowMs = 1000 * 1000;
    const int64_t id = Store()->id;
    const int64_t own = Store(currentUser)->id;
    // Emptied so the first Load below starts from the table.
    ClsArrangement::Cache().Clear();
    ClsPointer<ClsArrangement> first = Load(id, true);
    ClsPointer<ClsArrangement> again = Load(id, true);
    EXPECT_EQ(first.Get(), again.Get());
    EXPECT_NE(Load(own, true).Get(), Load(own, true).Get());
    fakeNowMs = (1000 + 299) * 1000 + 999;
    EXPECT_EQ(Load(id, true).Get(), first.Get());
    fakeNowMs = (1000 + 300) * 1000;
    ClsPointer<ClsArrangement> fresh = Load(id, true);
    EXPECT_NE(fresh.Get(), first.Get());
    EXPECT_EQ(SectionIds(fresh->sections), (std::vector<int64_t>{100, 101, 102}));
}

// After UpdateFrom, the cache holds a record with the new name, the stored song and entries linked
// to the cached record. Editing newer afterwards does not reach it, so the cached entries are not
// newer's.
TEST_F(ArrangementDbTest, WritesCacheACopyThatReflectsTheStoredRows)
{
    ClsPointer<ClsArrangement> stored = Load(Store()->id);
    ClsJson json;
    ASSERT_TRUE(stored->ToJson(json));
    ClsArrangement newer;
    ASSERT_TRUE(newer.FromJson(json));
    newer.name = Text("Evening");
    ASSERT_TRUE(stored->UpdateFrom(newer));
    ClsPointer<ClsArrangement> cached;
    ASSERT_TRUE(ClsArrangement::Cache().Find(stored->id, cached));
    EXPECT_STREQ(cached->name.CStr(), "Evening");
    EXPECT_EQ(cached->song.Get(), stored->song.Get());
    for (auto* node = cached->sections.head; node; node = node->next)
    {
        EXPECT_EQ(node->value->arrangement, cached.Get());
        EXPECT_FALSE(node->value->section.IsEmpty());
    }
    // Later edits of the caller's entries do not reach the cached copy.
    newer.sections.head->value->name = Text("Edited");
    EXPECT_STREQ(cached->sections.head->value->name.CStr(), "");
}

// Insert with a song attached rewrites the song row: the new title is stored, and downloaded, set
// only in the table, stays 1.
TEST_F(ArrangementDbTest, InsertBringsTheStoredSongUpToDate)
{
    Exec("UPDATE Songs SET downloaded = 1");
    ClsPointer<ClsArrangement> arrangement = MakeArrangement(MakeSong(), {100, 101, 102});
    arrangement->song->title = Text("Grace Renewed");
    ASSERT_TRUE(arrangement->Insert());
    EXPECT_EQ(QueryText("SELECT title || ':' || downloaded FROM Songs"), "Grace Renewed:1");
}

// Replays an update change of the user's own arrangement through the arrangements change table,
// loaded with just that id. The name changes, owner 5 stays and ObjectJson gives the new name. A
// change table for songs can be made as well.
TEST_F(ArrangementDbTest, ChangesReplayOntoTheCurrentUsersArrangements)
{
    ConnectChangeLogSources();
    const int64_t own = Store(currentUser)->id;
    ClsJson json;
    ASSERT_TRUE(Load(own)->ToJson(json));
    json.SetMember(Text("name"), ClsJson::FromString(Text("Renamed")));
    ClsPointer<ClsChange> change = ClsPointer<ClsChange>::FromObject(new ClsChange);
    change->id = 1;
    change->idTable = ClsChange::TableArrangements;
    change->idObject = own;
    change->change = ClsChange::ChangeUpdate;
    change->object = json;
    ClsPointer<ClsChangeTable> table = ClsChangeTable::Make(ClsChange::TableArrangements);
    ASSERT_FALSE(table.IsEmpty());
    ClsList<int64_t> ids;
    (void)ids.Append(own);
    ASSERT_TRUE(table->Load(ids));
    EXPECT_EQ(table->Replay(change), ReplayApplied);
    ClsString sql;
    sql.Format("SELECT idUser || name FROM Arrangements WHERE id = %lld", static_cast<long long>(own));
    EXPECT_EQ(QueryText(sql.CStr()), "5Renamed");
    ClsJson written;
    ASSERT_TRUE(table->ObjectJson(own, written));
    EXPECT_STREQ(written.MemberOrNull(Text("name")).GetString().CStr(), "Renamed");
    EXPECT_FALSE(ClsChangeTable::Make(ClsChange::TableSongs).IsEmpty());
}

class ArrangementUpgradeTest : public LibraryTest
{
protected:
    // Starts the database at version 27, so rows can be written in the older form before
    // UpgradeTo.
    ArrangementUpgradeTest() { setUpVersion = 27; }
};

// Rows written with isDefault are upgraded to version 69. The default row gets a NULL owner; the
// other gets owner 3 and keeps pitch -1; both get tempo 0. One Changes row is written for
// arrangement 2, and TempArrangements is gone.
TEST_F(ArrangementUpgradeTest, OldArrangementsGetOwnersTempoAndChanges)
{
    Exec("INSERT INTO Users(id, email, password, salt, name, stripeToken, maxClients) VALUES(9, '', '', '', "
         "'', '', "
         "3), (3, '', '', '', '', '', 3)");
    Exec("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'd', "
         "'t', "
         "'', 1)");
    Exec("INSERT INTO Arrangements(id, idSong, isDefault, name, pitchChange) VALUES(1, 1, 1, 'Default', 2), "
         "(2, 1, "
         "0, 'Own', -1)");
    UpgradeTo(69);
    EXPECT_EQ(
        QueryText("SELECT COALESCE(idUser, 'null') || name || pitchChange || tempoChange FROM Arrangements "
                  "WHERE id = 1"),
        "nullDefault20");
    EXPECT_EQ(QueryText("SELECT idUser || name || pitchChange || tempoChange FROM Arrangements WHERE id = 2"),
              "3Own-10");
    EXPECT_EQ(QueryText("SELECT idTable || ',' || idObject || ',' || idUser || ',' || change FROM Changes"),
              "3,2,3,1");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes"), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'TempArrangements'"), 0);
}
