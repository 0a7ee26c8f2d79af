/*
 * Tests songs loaded from JSON and from the database: how transitions become ordered paths, which
 * section and state queries those paths answer, and the cache of song copies. They also cover
 * which fields an update writes, removal, query filters, the upgrade step that wipes the library,
 * and checks on audio file names. The free helpers parse the shared song text, look up sections
 * and flatten a stored path into state ids. ExpectStructure is the common check that every loaded
 * copy has the same first state, paths and back pointers. SongDbTest stores a song with Insert and
 * reads it back through a fresh ClsSongSet.
 */
#include "LibraryFixture.h"

#include "accounts/Session.h"
#include "foundation/Json.h"
#include "library/Song.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

// Intro (7) leads into the verse (100) through A (12) then B (30), listed
// out of sequence order; B leads into the chorus (101) at C (40), which ends
// the song.
const char* const songJson = R"({"id":1,"lvxID":42,"productID":"p42","directory":"Amazing","title":"Amazing",
"subtitle":"","composer":"Newton","version":3,"key":"G","downloaded":true,
"facts":[{"id":5,"idSong":1,"name":"CCLI","value":"123","sequence":1}],
"sections":[{"id":100,"idSong":1,"name":"Verse","sequence":1},{"id":101,"idSong":1,"name":"Chorus","sequence":2}],
"states":[
 {"id":30,"idSong":1,"name":"B","duration":8.0,"levelAcoustic":1.0,
  "regions":[{"id":301,"idState":30,"type":1,"filename":"b.ogg","offset":0.0}],
  "pages":[{"id":302,"idState":30,"lyrics":"Verse words","offset":0.0}]},
 {"id":7,"idSong":1,"name":"Intro","duration":4.0,"levelAcoustic":1.0,
  "regions":[{"id":71,"idState":7,"type":1,"filename":"intro.ogg","offset":0.0}],"pages":[]},
 {"id":12,"idSong":1,"name":"A","duration":2.0,"levelAcoustic":0.5,
  "regions":[{"id":121,"idState":12,"type":3,"filename":"a.ogg","offset":0.0}],
  "pages":[{"id":122,"idState":12,"lyrics":"","offset":0.0}]},
 {"id":40,"idSong":1,"name":"C","duration":8.0,"levelAcoustic":1.0,
  "regions":[{"id":401,"idState":40,"type":1,"filename":"c.ogg","offset":0.0}],
  "pages":[{"id":402,"idState":40,"lyrics":"Chorus words","offset":0.0},
           {"id":403,"idState":40,"lyrics":"More","offset":5.0}]}],
"transitions":[[1,7,100,30,2],[2,7,100,12,1],[3,30,101,40,1]]})";

// A parse failure becomes a test failure carrying the reader's error text, but the json is still
// returned as the reader left it, so later checks fail on their own.
ClsJson Parse(const char* text)
{
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    EXPECT_TRUE(reader.Parse(Text(text), json, error)) << error.CStr();
    return json;
}

// The song is held by a ClsPointer so tests can release it and then see how sections and states
// held elsewhere react. A failed FromJson is reported while the song is still returned.
ClsPointer<ClsSong> SongFromJson(const char* text = songJson)
{
    ClsPointer<ClsSong> song = ClsPointer<ClsSong>::FromObject(new ClsSong);
    EXPECT_TRUE(song->FromJson(Parse(text)));
    return song;
}

// Linear search of the song's section list; gives an empty pointer when no section has the id,
// which GetTransitionTo then answers with no path.
ClsPointer<ClsSection> SectionOf(ClsSong& song, int64_t id)
{
    for (auto* node = song.sections.head; node; node = node->next)
        if (node->value->id == id) return node->value;
    return ClsPointer<ClsSection>();
}

// Turns the path that state `from` stores toward section `section` into the ids of its states, in
// path order; a missing path gives an empty vector. `from` must be a state of the song, because
// the record is dereferenced without a check.
std::vector<int64_t> PathIds(ClsSong& song, int64_t from, int64_t section)
{
    std::vector<int64_t> ids;
    const ClsState::Path* path = song.states.Record(from)->GetTransitionTo(SectionOf(song, section));
    for (const auto* node = path ? path->head : nullptr; node; node = node->next)
        ids.push_back(node->value->id);
    return ids;
}

// The structure every loaded copy of the song above must have.
void ExpectStructure(ClsSong& song)
{
    // 7 is the smallest state id, even though B (30) comes first in the JSON.
    EXPECT_EQ(song.GetFirstState()->id, 7);
    // Transition 2 (sequence 1, to A) comes before transition 1 (sequence 2, to B), so the path
    // reads {12, 30} even though B's transition is listed first.
    EXPECT_EQ(PathIds(song, 7, 100), (std::vector<int64_t>{12, 30}));
    EXPECT_EQ(PathIds(song, 30, 101), (std::vector<int64_t>{40}));
    // C has no outgoing transition, so asking it for the verse finds no path.
    EXPECT_TRUE(PathIds(song, 40, 100).empty());
    // Every section and every state must point back to the song that holds it, whichever way the
    // song was loaded.
    for (auto* node = song.sections.head; node; node = node->next)
        EXPECT_EQ(node->value->song, &song);
    for (const auto* node = std::as_const(song.states).First(); node;
         node = std::as_const(song.states).Next(node))
        EXPECT_EQ(node->value->song, &song);
}

// The JSON says downloaded is true, yet the song comes out false. So the flag is not read from
// JSON, and ToJson leaves it out.
TEST(Song, JsonLinksPathsInSequenceOrder)
{
    ClsPointer<ClsSong> song = SongFromJson();
    ExpectStructure(*song);
    EXPECT_FALSE(song->downloaded);
    ClsJson written;
    ASSERT_TRUE(song->ToJson(written));
    EXPECT_TRUE(written.MemberOrNull(Text("downloaded")).IsNull());
    ClsSong again;
    again.downloaded = true;
    // FromJson also leaves a true flag alone, so it is reset before Differs compares the two
    // copies.
    ASSERT_TRUE(again.FromJson(written));
    EXPECT_TRUE(again.downloaded);
    again.downloaded = false;
    EXPECT_FALSE(again.Differs(*song));
    ExpectStructure(again);
}

TEST(Song, JsonSkipsTransitionsToUnknownSectionsOrStates)
{
    std::string text = songJson;
    // 15 is the length of "[3,30,101,40,1]". Transition 3 now leads to the unknown section 999,
    // and the new transition 4 leads to the unknown state 77.
    text.replace(text.find("[3,30,101,40,1]"), 15, "[3,30,999,40,1],[4,30,101,77,1]");
    ClsPointer<ClsSong> song = SongFromJson(text.c_str());
    EXPECT_TRUE(PathIds(*song, 30, 101).empty());
    // Both bad transitions are dropped, so B ends with an empty transition map rather than holding
    // a partial entry.
    EXPECT_EQ(song->states.Record(30)->transitionMap.Count(), 0u);
}

TEST(Song, FirstStateIsTheOneWithTheSmallestId)
{
    struct
    {
        std::vector<int64_t> ids;
        int64_t first;
    } cases[] = {{{12, 7, 30}, 7}, {{-1, 5}, -1}, {{5, -1, -7}, -7}, {{}, 0}};
    for (const auto& c : cases)
    {
        ClsSong song;
        for (int64_t id : c.ids)
        {
            ClsPointer<ClsState> state = ClsPointer<ClsState>::FromObject(new ClsState);
            state->id = id;
            (void)song.states.Insert(id, state);
        }
        ClsPointer<ClsState> first = song.GetFirstState();
        EXPECT_EQ(first.IsEmpty() ? 0 : first->id, c.first);
    }
}

TEST(Song, SectionQueriesFollowThePaths)
{
    ClsPointer<ClsSong> song = SongFromJson();
    ClsMap<int64_t, ClsPointer<ClsState>> states;
    // A map entry that was there before CollectStates must survive it: CollectStates adds entries
    // and does not clear the map.
    ClsPointer<ClsState> kept = ClsPointer<ClsState>::FromObject(new ClsState);
    (void)states.Insert(999, kept);
    SectionOf(*song, 100)->CollectStates(states);
    // B ends the path into the verse; A is played on the way, C belongs to the chorus.
    EXPECT_EQ(states.Count(), 2u);
    EXPECT_TRUE(states.Contains(30));
    EXPECT_TRUE(states.Contains(999));
    ClsMap<int64_t, ClsPointer<ClsState>> chorus;
    SectionOf(*song, 101)->CollectStates(chorus);
    EXPECT_EQ(chorus.Count(), 1u);
    EXPECT_TRUE(chorus.Contains(40));

    // B's page is found, not A's empty one, because only the end state of each path into the
    // section counts.
    EXPECT_STREQ(SectionOf(*song, 100)->GetFirstLyrics().CStr(), "Verse words");
    EXPECT_STREQ(SectionOf(*song, 101)->GetLyricsAt(0).CStr(), "Chorus words");
    // C has a second page, "More", yet index 1 is empty: the index counts paths into the section,
    // not pages. The chorus has only the one path from B.
    EXPECT_STREQ(SectionOf(*song, 101)->GetLyricsAt(1).CStr(), "");

    // A section whose song is gone answers empty.
    ClsPointer<ClsSection> orphan = SectionOf(*song, 100);
    // Dropping the song's last holder leaves the section held here with a null song pointer, so
    // its queries answer empty instead of reaching a freed song.
    song.Release();
    EXPECT_EQ(orphan->song, nullptr);
    ClsMap<int64_t, ClsPointer<ClsState>> none;
    orphan->CollectStates(none);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_STREQ(orphan->GetFirstLyrics().CStr(), "");
}

TEST(Song, AStateThatTwoPathsEndInCountsForEach)
{
    std::string text = songJson;
    // Adds transition 4 from C back to the verse through B alone, so two paths into the verse now
    // end in B.
    text.replace(text.find("[3,30,101,40,1]"), 15, "[3,30,101,40,1],[4,40,100,30,1]");
    ClsPointer<ClsSong> song = SongFromJson(text.c_str());
    ClsMap<int64_t, ClsPointer<ClsState>> states;
    SectionOf(*song, 100)->CollectStates(states);
    // The map holds B once, since it is keyed by state id.
    EXPECT_EQ(states.Count(), 1u);
    EXPECT_STREQ(SectionOf(*song, 100)->GetLyricsAt(0).CStr(), "Verse words");
    // Index 1 is the second path, C to B, and it yields B's lyrics again; index 2 is past the two
    // paths.
    EXPECT_STREQ(SectionOf(*song, 100)->GetLyricsAt(1).CStr(), "Verse words");
    EXPECT_STREQ(SectionOf(*song, 100)->GetLyricsAt(2).CStr(), "");
}

TEST(Song, StatesHeldPastTheirSongPointNowhere)
{
    ClsPointer<ClsSong> song = SongFromJson();
    ClsPointer<ClsState> intro = song->GetFirstState();
    // The path is copied by value before the song goes, so it keeps its own references to A and B.
    ClsState::Path path = *intro->GetTransitionTo(SectionOf(*song, 100));
    song.Release();
    EXPECT_EQ(intro->song, nullptr);
    // On release the intro loses both its song pointer and its paths, but the copied path still
    // reaches B's pages.
    EXPECT_EQ(intro->transitionMap.Count(), 0u);
    ASSERT_EQ(path.count, 2u);
    EXPECT_STREQ(path.tail->value->pages.head->value->lyrics.CStr(), "Verse words");
}

class SongDbTest : public LibraryTest
{
protected:
    // Inserts the shared song into the database, which also puts a copy in the song cache (see
    // CacheCopyOutlivesItsSource).
    ClsPointer<ClsSong> Store(const char* text = songJson)
    {
        ClsPointer<ClsSong> song = SongFromJson(text);
        EXPECT_TRUE(song->Insert());
        return song;
    }
    // useCache defaults to false, so a plain Load reads rows from the database through a fresh
    // set.
    ClsPointer<ClsSong> Load(int64_t id, bool useCache = false)
    {
        ClsSongSet set(useCache);
        ClsPointer<ClsSong> song;
        EXPECT_TRUE(set.LoadById(id, song));
        return song;
    }
};

TEST_F(SongDbTest, DatabaseLoadLinksPathsInSequenceOrder)
{
    Store();
    // Clears the copy that Insert cached, so the load below must build the song from rows.
    ClsSong::Cache().Clear();
    ClsPointer<ClsSong> song = Load(1);
    ExpectStructure(*song);
    EXPECT_EQ(song->facts.count, 1u);
    EXPECT_STREQ(song->sections.head->value->name.CStr(), "Verse");
    // The copy loaded from the database must not differ from one parsed straight from the JSON.
    EXPECT_FALSE(song->Differs(*SongFromJson()));
}

TEST_F(SongDbTest, DatabaseLoadLinksTransitionsToAnySection)
{
    Store();
    // Song 2 owns section 200. Transition 9 leads from song 1's state C into that foreign section.
    Exec("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(2, 1, '', 'x', "
         "'y', "
         "'', 1)");
    Exec("INSERT INTO Sections(id, idSong, name, sequence) VALUES(200, 2, 'Other', 1)");
    Exec("INSERT INTO Transitions VALUES(9, 40, 200, 7, 1)");
    ClsPointer<ClsSong> song = Load(1);
    // Unlike JSON loading, which drops transitions to sections it does not know, the database load
    // links this one into C's map.
    EXPECT_EQ(song->states.Record(40)->transitionMap.Count(), 1u);
}

TEST_F(SongDbTest, TransitionToAMissingStateFailsTheLoadAndCachesNothing)
{
    Store();
    ClsSong::Cache().Clear();
    // Foreign keys are turned off only so that a transition to the absent state 777 can be stored.
    Exec("PRAGMA foreign_keys = OFF");
    Exec("INSERT INTO Transitions VALUES(9, 40, 100, 777, 1)");
    ClsSongSet set;
    EXPECT_FALSE(set.LoadWhere(ClsString()));
    EXPECT_NE(Log().find("Error loading songs"), std::string::npos);
    EXPECT_EQ(ClsSong::Cache().Count(), 0u);
    // One bad transition fails the whole load: the error is logged, and neither the cache nor the
    // set keeps the song.
    EXPECT_EQ(set.Count(), 0u) << "no half-built song is handed out";
}

TEST_F(SongDbTest, OrphanedChildrenAreLoggedAndDropped)
{
    Store();
    Exec("PRAGMA foreign_keys = OFF");
    // Each row below names song 3, which does not exist; transition 63 starts from the orphaned
    // state 62.
    Exec("INSERT INTO SongFacts VALUES(60, 3, 'Genre', 'Rock', 1)");
    Exec("INSERT INTO Sections VALUES(61, 3, 'Lost', 1)");
    Exec("INSERT INTO States(id, idSong, name, duration) VALUES(62, 3, 'Lost', 1.0)");
    Exec("INSERT INTO Transitions VALUES(63, 62, 100, 7, 1)");
    ClsSongSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    const std::string log = Log();
    for (const char* line :
         {"Error: Orphaned song fact 60\n", "Error: Orphaned section 61\n", "Error: Orphaned state 62\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Song 1 loads intact despite the orphans, which are logged one line each.
    ExpectStructure(*set.Record(1));
}

TEST_F(SongDbTest, ChangingOnePageWritesOnlyThatPage)
{
    Store();
    ClsPointer<ClsSong> stored = Load(1);
    ClsPointer<ClsSong> newer = SongFromJson();
    // Changes page 403, the second page of C.
    newer->states.Record(40)->pages.tail->value->lyrics = Text("Changed");
    CountWrites();
    ASSERT_TRUE(stored->UpdateFrom(*newer));
    EXPECT_EQ(writes, 2); // BEGIN and the page
    EXPECT_EQ(QueryText("SELECT lyrics FROM Pages WHERE id = 403"), "Changed");
    // The cached copy takes the new lyrics as well as the row.
    ClsPointer<ClsSong> cached;
    ASSERT_TRUE(ClsSong::Cache().Find(1, cached));
    EXPECT_STREQ(cached->states.Record(40)->pages.tail->value->lyrics.CStr(), "Changed");

    ClsPointer<ClsSong> same = Load(1);
    CountWrites();
    // Two identical loads: UpdateFrom writes nothing at all, not even BEGIN.
    ASSERT_TRUE(same->UpdateFrom(*Load(1)));
    EXPECT_EQ(writes, 0);
}

TEST_F(SongDbTest, UpdateFromJsonKeepsTheDownloadedFlag)
{
    Store();
    // Sets downloaded in the row only; the JSON song carries false, because the flag is not read
    // from JSON.
    Exec("UPDATE Songs SET downloaded = 1");
    ClsPointer<ClsSong> stored = Load(1);
    ClsPointer<ClsSong> newer = SongFromJson();
    newer->title = Text("Amazing Grace");
    ASSERT_TRUE(stored->UpdateFrom(*newer));
    // The title is written, while the row keeps downloaded = 1 rather than taking the newer copy's
    // false.
    EXPECT_EQ(QueryText("SELECT title || ':' || downloaded FROM Songs"), "Amazing Grace:1");
    ClsPointer<ClsSong> cached;
    ASSERT_TRUE(ClsSong::Cache().Find(1, cached));
    EXPECT_TRUE(cached->downloaded);
}

TEST_F(SongDbTest, UpdateFromRemovesStatesWithTheirTransitions)
{
    Store();
    ClsPointer<ClsSong> stored = Load(1);
    std::string text = songJson;
    // 16 is the length of the transition text with its leading comma. The newer copy now lacks
    // transition 3 as well as, below, state C.
    text.replace(text.find(",[3,30,101,40,1]"), 16, "");
    ClsPointer<ClsSong> newer = SongFromJson(text.c_str());
    ClsStateSet::Node* node = nullptr;
    ASSERT_TRUE(newer->states.Find(40, node));
    newer->states.RemoveNode(node);
    ASSERT_TRUE(stored->UpdateFrom(*newer)) << Log();
    // State C, its two pages and transition 3 are gone from the tables: 4 states become 3, and 3
    // transitions become 2.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM States"), 3);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Transitions"), 2);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Pages WHERE idState = 40"), 0);
}

TEST_F(SongDbTest, InsertGivesProvisionalStatesIdsInOrderAndMapsTheirTransitions)
{
    std::string text = songJson;
    // Turns Intro into the provisional id -2 and A into -1. The patterns end in a comma, so region
    // ids such as 121 are not matched.
    for (auto [from, to] : {std::pair{"\"id\":7,", "\"id\":-2,"}, std::pair{"\"id\":12,", "\"id\":-1,"}})
        text.replace(text.find(from), strlen(from), to);
    // 29 is the length of the old pair of transitions; the new pair refers to the provisional ids.
    text.replace(text.find("[1,7,100,30,2],[2,7,100,12,1]"), 29, "[1,-2,100,30,2],[2,-2,100,-1,1]");
    ClsPointer<ClsSong> song = SongFromJson(text.c_str());
    ASSERT_TRUE(song->Insert()) << Log();
    ClsSong::Cache().Clear();
    ClsPointer<ClsSong> loaded = Load(1);
    // -1 was inserted before -2, so A has the smaller id.
    const int64_t a = QueryInt("SELECT id FROM States WHERE name = 'A'");
    const int64_t intro = QueryInt("SELECT id FROM States WHERE name = 'Intro'");
    EXPECT_LT(a, intro);
    // The path from the intro, now under its new id, still runs through A and then B. So the
    // transitions were carried over to the ids the database assigned.
    EXPECT_EQ(PathIds(*loaded, intro, 100), (std::vector<int64_t>{a, 30}));
}

TEST_F(SongDbTest, CacheCopyOutlivesItsSource)
{
    ClsPointer<ClsSong> source = Store();
    ClsPointer<ClsSong> cached;
    ASSERT_TRUE(ClsSong::Cache().Find(1, cached));
    // The cache holds its own copy, not the object that was inserted.
    EXPECT_NE(cached.Get(), source.Get());
    source.Release();
    ExpectStructure(*cached);
    // The cached copy works after the source is gone, so its back pointers refer to the copy and
    // not to the released source.
    EXPECT_STREQ(SectionOf(*cached, 100)->GetFirstLyrics().CStr(), "Verse words");
    EXPECT_EQ(cached->states.Record(30)->regions.Count(), 1u);
}

TEST_F(SongDbTest, CachedSongsAreSharedUntilTheyLapse)
{
    static uint64_t now = 1000000;
    // The cache reads time from this lambda, so the test can move `now` forward by hand.
    ClsSong::Cache().SetClock([] { return now; });
    Store();
    ClsSong::Cache().Clear();
    ClsSongSet first(true);
    ASSERT_TRUE(first.LoadWhere(ClsString()));
    Exec("UPDATE Songs SET title = 'Changed'");
    CountWrites();
    ClsSongSet second(true);
    ASSERT_TRUE(second.LoadWhere(ClsString()));
    // Within the lapse period the second set gets the same object, still holding the old title,
    // even though the row has changed.
    EXPECT_EQ(second.Record(1), first.Record(1));
    EXPECT_STREQ(second.Record(1)->title.CStr(), "Amazing");
    // Adding 300000 to the clock lapses the entry, so the third set reads the changed row into a
    // new object.
    now += 300 * 1000;
    ClsSongSet third(true);
    ASSERT_TRUE(third.LoadWhere(ClsString()));
    EXPECT_NE(third.Record(1), first.Record(1));
    EXPECT_STREQ(third.Record(1)->title.CStr(), "Changed");
    ExpectStructure(*third.Record(1));
}

TEST_F(SongDbTest, RemoveOfASongWithChildrenFailsAndKeepsItsCacheEntry)
{
    ClsPointer<ClsSong> song = Store();
    // The shared song has sections, states and facts. Its removal fails, and the row and the cache
    // entry both stay.
    EXPECT_FALSE(song->Remove());
    EXPECT_EQ(ClsSong::Cache().Count(), 1u);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Songs"), 1);
    ClsSong bare;
    bare.title = Text("Bare");
    ASSERT_TRUE(bare.Insert());
    // A song with no children can be removed, and its cache entry goes with it.
    ASSERT_TRUE(bare.Remove());
    ClsPointer<ClsSong> none;
    EXPECT_FALSE(ClsSong::Cache().Find(bare.id, none));
}

TEST_F(SongDbTest, QueryFiltersUpToTheFirstOtherParameterAndSwitchesTheCache)
{
    Store();
    Exec("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version, composer) VALUES(2, "
         "1, '', "
         "'x', 'It''s here', '', 1, 'Newton')");
    ClsSongSet set;
    // The composer filter comes after useCache and is ignored: with it, song 1 (composer Newton)
    // would be filtered out and the count would be 0.
    ASSERT_TRUE(set.LoadByQuery(Query({{"title", "Amaz%"}, {"useCache", "true"}, {"composer", "Nobody"}})));
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_TRUE(set.useCache);
    ClsSongSet quoted;
    // The apostrophe in the value must reach SQL quoted; otherwise the query would fail instead of
    // finding song 2.
    ASSERT_TRUE(quoted.LoadByQuery(Query({{"title", "It's%"}})));
    EXPECT_EQ(quoted.Count(), 1u);
    EXPECT_TRUE(quoted.Contains(2));
    ClsSongSet needed;
    ASSERT_TRUE(needed.LoadByQuery(Query({{"needed", "true"}})));
    EXPECT_TRUE(needed.needed);
}

TEST_F(SongDbTest, NeededLoadsTheSongsOfTheUsersArrangementsAndPlaylists)
{
    // Four bare songs. Song 1 has no arrangement, and the playlists below add arrangements 11 and
    // 12.
    for (int id : {1, 2, 3, 4})
        Exec(("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(" +
              std::to_string(id) + ", 1, '', 'd', 't', '', 1)")
                 .c_str());
    AddUser(7);
    AddUser(8);
    AddArrangement(10, 2, 7);
    AddArrangement(11, 3, 8);
    AddArrangement(12, 4, 8);
    // Playlist 20 belongs to user 7 and holds arrangement 11; playlist 21 belongs to user 8 and
    // holds arrangement 12.
    Exec("INSERT INTO Playlists(id, idUser, name) VALUES(20, 7, ''), (21, 8, '')");
    Exec("INSERT INTO PlaylistItems(id, idPlaylist, sequence, idArrangement, background, colourFrom, "
         "colourTo) VALUES(30, 20, 0, 11, '', 0, 0), (31, 21, 0, 12, '', 0, 0)");
    ClsSession session;
    session.idUser = 7;
    // needed looks at the current session's user, here 7. The expected {2, 3} means song 3 comes
    // in only through user 7's playlist.
    SetCurrentSession(session);

    const struct
    {
        const char* where;
        std::vector<int64_t> songs;
    } cases[] = {
        {"", {2, 3}}, {"id = 3", {3}}, {"id = 4 OR id = 1", {}}, // an OR in the condition stays inside it
    };
    for (const auto& c : cases)
    {
        ClsSongSet set;
        set.needed = true;
        ASSERT_TRUE(set.LoadWhere(Text(c.where))) << c.where;
        EXPECT_EQ(set.Count(), c.songs.size()) << c.where;
        for (int64_t id : c.songs)
            EXPECT_TRUE(set.Contains(id)) << c.where << " lacks " << id;
    }
    // Resets the session, so later tests do not run as user 7.
    SetCurrentSession(ClsSession());
}

TEST_F(SongDbTest, WipeStepEmptiesTheLibrary)
{
    Store();
    // Facts came after this step; they would keep their song.
    Exec("DELETE FROM SongFacts");
    // Puts Regions back under its older name Tracks and drops its index, so the step from 19 to 20
    // meets the table layout it was written for.
    Exec("DROP INDEX RegionsIdState");
    Exec("ALTER TABLE Regions RENAME TO Tracks");
    ASSERT_TRUE(ClsSong::UpgradeTable(19, 20));
    for (const char* table : {"Songs", "Sections", "States", "Transitions", "Tracks", "Pages"})
        EXPECT_EQ(QueryInt((std::string("SELECT COUNT(*) FROM ") + table).c_str()), 0) << table;
}

TEST_F(SongDbTest, AudioPathsRefuseNamesThatLeaveTheSongFolder)
{
    const std::filesystem::path base = folder / "content";
    std::filesystem::create_directories(base / "audio" / "Amazing");
    std::ofstream(folder / "secret.ogg") << "x";
    std::ofstream(base / "audio" / "outside.ogg") << "x";
    ClsPointer<ClsSong> song = SongFromJson();
    const ClsString baseText = Text((base.string() + "/").c_str());
    // None of the four audio files exists yet, so the check fails.
    EXPECT_FALSE(song->HasAllAudioFiles(baseText));
    for (const char* name : {"b.ogg", "intro.ogg", "a.ogg", "c.ogg"})
        std::ofstream(base / "audio" / "Amazing" / name) << "x";
    EXPECT_TRUE(song->HasAllAudioFiles(baseText));
    struct
    {
        const char* directory;
        const char* filename;
    } refused[] = {{"..", "secret.ogg"},       {"Amazing", "../../../secret.ogg"},
                   {"Amazing", "/etc/passwd"}, {"Amazing/..", "outside.ogg"},
                   {"", "outside.ogg"},        {"Amazing", ""},
                   {"Amazing", "..\\x.ogg"},   {"a..b", "b.ogg"}};
    for (const auto& c : refused)
    {
        ClsPointer<ClsSong> bad = SongFromJson();
        bad->directory = Text(c.directory);
        // The state walked last: a delete as it goes would have removed the
        // files of every other state before it met the name.
        const ClsState* last = nullptr;
        for (const auto* node = std::as_const(bad->states).First(); node;
             node = std::as_const(bad->states).Next(node))
            last = node->value.Get();
        ASSERT_NE(last, nullptr);
        // The region itself is reached through a const node, but the pointer stored there still
        // lets its file name be changed.
        std::as_const(last->regions).First()->value->filename = Text(c.filename);
        EXPECT_FALSE(bad->HasAllAudioFiles(baseText)) << c.directory << " " << c.filename;
        EXPECT_FALSE(bad->DeleteAudioFiles(baseText)) << c.directory << " " << c.filename;
        EXPECT_TRUE(std::filesystem::exists(folder / "secret.ogg"));
        EXPECT_TRUE(std::filesystem::exists(base / "audio" / "outside.ogg"));
        for (const char* name : {"b.ogg", "intro.ogg", "a.ogg", "c.ogg"})
            EXPECT_TRUE(std::filesystem::exists(base / "audio" / "Amazing" / name)) << name;
    }
    // With c.ogg already missing, the delete still succeeds and removes the other three files,
    // while leaving the file outside the song folder in place.
    std::filesystem::remove(base / "audio" / "Amazing" / "c.ogg");
    EXPECT_TRUE(song->DeleteAudioFiles(baseText));
    EXPECT_TRUE(std::filesystem::is_empty(base / "audio" / "Amazing"));
    EXPECT_TRUE(std::filesystem::exists(base / "audio" / "outside.ogg"));
}

} // namespace
