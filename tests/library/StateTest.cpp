/*
 * Tests ClsState alone and its set: lyrics chosen by time from pages, stored paths per section,
 * JSON without paths, and the database side. The database tests cover insert under a new id,
 * loading that leaves out overriding pages and orphans, regions keeping table order, removal with
 * children, and ApplySorted merging. The Make helpers build pages, regions and states with only
 * the fields the tests use. StateDbTest seeds two songs and section 60, which arrangement 40
 * reaches through arrangement section 50, so pages can name that arrangement section.
 * StateUpgradeTest runs the old schema steps on rows written before pages existed.
 */
#include "LibraryFixture.h"

#include "library/Section.h"
#include "library/State.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{

ClsPointer<ClsPage> MakePage(int64_t id, double offset, const char* lyrics)
{
    ClsPointer<ClsPage> page = ClsPointer<ClsPage>::FromObject(new ClsPage);
    page->id = id;
    page->offset = offset;
    page->lyrics = Text(lyrics);
    return page;
}

ClsPointer<ClsRegion> MakeRegion(int64_t id, int32_t type, const char* filename)
{
    ClsPointer<ClsRegion> region = ClsPointer<ClsRegion>::FromObject(new ClsRegion);
    region->id = id;
    region->type = type;
    region->filename = Text(filename);
    return region;
}

ClsPointer<ClsState> MakeState(int64_t id, int64_t idSong = 1)
{
    ClsPointer<ClsState> state = ClsPointer<ClsState>::FromObject(new ClsState);
    state->id = id;
    state->idSong = idSong;
    state->name = Text("Verse");
    state->duration = 12.5;
    return state;
}

// The page chosen is the last one whose offset is at or before the time.
TEST(State, LyricsAtTimeAreThoseOfThePageThatStartedLast)
{
    ClsState state;
    EXPECT_STREQ(state.GetLyricsAtTime(5.0).CStr(), "");
    (void)state.pages.Append(MakePage(1, 0.0, "first"));
    (void)state.pages.Append(MakePage(2, 10.0, "second"));
    (void)state.pages.Append(MakePage(3, 20.0, "third"));
    (void)state.pages.Append(MakePage(4, NAN, "never"));
    struct
    {
        double seconds;
        const char* lyrics;
    } cases[] = {{-0.1, ""},       {0.0, "first"},  {9.99, "first"}, {10.0, "second"},
                 {19.9, "second"}, {20.0, "third"}, {25.0, "third"}, {NAN, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(state.GetLyricsAtTime(c.seconds).CStr(), c.lyrics) << c.seconds;
}

TEST(State, TransitionToGivesTheStoredPathOrNone)
{
    ClsPointer<ClsState> from = MakeState(1);
    ClsPointer<ClsState> a = MakeState(2);
    ClsPointer<ClsState> b = MakeState(3);
    // Two calls on section 20 build one path that keeps their order, A then B.
    from->AppendToPath(20, a);
    from->AppendToPath(20, b);
    ClsPointer<ClsSection> section = ClsPointer<ClsSection>::FromObject(new ClsSection);
    section->id = 20;
    const ClsState::Path* path = from->GetTransitionTo(section);
    ASSERT_NE(path, nullptr);
    // Repeated calls give the same stored path, not a new copy.
    EXPECT_EQ(path, from->GetTransitionTo(section));
    ASSERT_EQ(path->count, 2u);
    EXPECT_EQ(path->head->value, a);
    EXPECT_EQ(path->tail->value, b);
    // An empty section pointer, or a section whose id has no path, gives nullptr.
    EXPECT_EQ(from->GetTransitionTo(ClsPointer<ClsSection>()), nullptr);
    section->id = 21;
    EXPECT_EQ(from->GetTransitionTo(section), nullptr);
    from->transitionMap.Clear();
}

TEST(State, JsonCarriesRegionsAndPagesButNoPaths)
{
    ClsPointer<ClsState> state = MakeState(5);
    (void)state->regions.Insert(7, MakeRegion(7, 4, "Main.ogg"));
    (void)state->pages.Append(MakePage(8, 1.5, "Line"));
    // The state's path leads to itself; the map is cleared after ToJson so that this loop does not
    // stay behind.
    state->AppendToPath(3, state);
    ClsJson json;
    ASSERT_TRUE(state->ToJson(json));
    state->transitionMap.Clear();
    EXPECT_TRUE(json.MemberOrNull(Text("transitionMap")).IsNull());
    ClsState read;
    ASSERT_TRUE(read.FromJson(json));
    EXPECT_FALSE(read.Differs(*state));
    // The region keeps its type 4 through the round trip.
    EXPECT_EQ(read.regions.Record(7)->type, 4);

    ClsJson bare;
    bare.Member(Text("id")) = ClsJson::FromInt64(1);
    // Reading a JSON object with only an id resets the fields it lacks: levelAcoustic falls to
    // 0.0, and the region and page read earlier are gone.
    ASSERT_TRUE(read.FromJson(bare));
    EXPECT_EQ(read.levelAcoustic, 0.0);
    EXPECT_EQ(read.regions.Count(), 0u);
    EXPECT_EQ(read.pages.count, 0u);
}

class StateDbTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // Two songs, and an arrangement of song 1 whose arrangement section 50 refers to section
        // 60.
        Exec("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', "
             "'d', "
             "'t', '', 1), (2, 2, '', 'e', 'u', '', 1)");
        Exec("INSERT INTO Arrangements(id, idSong, name, background, colourFrom, colourTo, capoPosition, "
             "pitchChange, tempoChange) VALUES(40, 1, 'Mine', '', 0, 0, 0, 0, 0)");
        Exec("INSERT INTO Sections(id, idSong, name, sequence) VALUES(60, 1, 'Verse', 1)");
        Exec("INSERT INTO ArrangementSections(id, idArrangement, idSection, sequence) VALUES(50, 40, 60, 1)");
    }

    // A stored state with two regions and two pages.
    ClsPointer<ClsState> StoreState(int64_t id, int64_t idSong = 1)
    {
        // The regions use provisional negative ids and the pages use 0, so Insert has to assign
        // real ids to all of them.
        ClsPointer<ClsState> state = MakeState(id, idSong);
        (void)state->regions.Insert(-1, MakeRegion(-1, 1, "Main.ogg"));
        (void)state->regions.Insert(-2, MakeRegion(-2, 3, "Vocals.ogg"));
        (void)state->pages.Append(MakePage(0, 0.0, "one"));
        (void)state->pages.Append(MakePage(0, 8.0, "two"));
        EXPECT_TRUE(state->Insert());
        return state;
    }
};

TEST_F(StateDbTest, InsertStoresRegionsAndPagesUnderTheNewId)
{
    // A provisional id, which Insert replaces with a positive one.
    ClsPointer<ClsState> state = StoreState(-7);
    ASSERT_GT(state->id, 0);
    ClsString where;
    where.Format("idState = %lld", static_cast<long long>(state->id));
    EXPECT_EQ(QueryInt(("SELECT COUNT(*) FROM Regions WHERE " + std::string(where.CStr())).c_str()), 2);
    EXPECT_EQ(QueryInt(("SELECT COUNT(*) FROM Pages WHERE " + std::string(where.CStr())).c_str()), 2);

    ClsStateSet loaded;
    ASSERT_TRUE(loaded.LoadWhere(ClsString()));
    ASSERT_EQ(loaded.Count(), 1u);
    const ClsState& read = *loaded.Record(state->id);
    EXPECT_STREQ(read.name.CStr(), "Verse");
    EXPECT_EQ(read.regions.Count(), 2u);
    ASSERT_EQ(read.pages.count, 2u);
    EXPECT_STREQ(read.pages.head->value->lyrics.CStr(), "one");
    // The row stores levelAcoustic as 1.0, although MakeState never sets it.
    EXPECT_EQ(QueryInt("SELECT CAST(levelAcoustic * 10 AS INTEGER) FROM States"), 10);
}

TEST_F(StateDbTest, LoadLeavesOutOverridingPagesAndLogsOrphans)
{
    StoreState(10);
    StoreState(20, 2);
    // Page 99 belongs to state 10 but also names arrangement section 50; the load below leaves it
    // out, so state 10 still shows only its own two pages.
    Exec("INSERT INTO Pages(id, idState, idArrangementSection, lyrics, offset) VALUES(99, 10, 50, "
         "'override', 0)");
    ClsStateSet loaded;
    // The condition keeps state 20 of song 2 out of the set.
    ASSERT_TRUE(loaded.LoadWhere(Text("idSong = 1")));
    ASSERT_EQ(loaded.Count(), 1u);
    EXPECT_EQ(loaded.Record(10)->pages.count, 2u);
    EXPECT_EQ(loaded.Record(10)->regions.Count(), 2u);
    EXPECT_STREQ(loaded.Record(10)->pages.head->value->lyrics.CStr(), "one");

    // A state set loaded without the parent of some rows drops them, logged.
    Exec("PRAGMA foreign_keys = OFF");
    // Both rows name state 999, which does not exist; foreign keys are off only so they can be
    // stored.
    Exec("INSERT INTO Regions(id, idState, type, filename, offset) VALUES(77, 999, 1, 'x.ogg', 0)");
    Exec("INSERT INTO Pages(id, idState, lyrics, offset) VALUES(78, 999, 'lost', 0)");
    ClsStateSet all;
    ASSERT_TRUE(all.LoadWhere(ClsString()));
    EXPECT_EQ(all.Count(), 2u);
    const std::string log = Log();
    EXPECT_NE(log.find("Error: Orphaned region 77\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: Orphaned page 78\n"), std::string::npos) << log;
}

// The regions of a state enter its set run by run as the table gives them;
// runs apart, or split by an orphan, end in the set as one by one would.
TEST_F(StateDbTest, RegionsOfAStateApartInTheTableAllLoadInTheirOrder)
{
    StoreState(10);
    StoreState(20);
    Exec("PRAGMA foreign_keys = OFF");
    // Regions 100 and 102 of state 10 are split by the orphan 101, and they come after the run
    // stored by StoreState.
    Exec("INSERT INTO Regions(id, idState, type, filename, offset) VALUES(100, 10, 2, 'a.ogg', 0), "
         "(101, 999, 1, 'x.ogg', 0), (102, 10, 1, 'b.ogg', 0)");
    ClsStateSet loaded;
    ASSERT_TRUE(loaded.LoadWhere(ClsString()));
    ClsRegionSet expected;
    ClsRecordset ids;
    // The expected order is built from the ids the table gives for state 10, inserted one by one
    // into a fresh set.
    ASSERT_TRUE(ids.Prepare(Text("SELECT id FROM Regions WHERE idState = 10")));
    while (ids.Next(true))
    {
        int64_t id = 0;
        ASSERT_TRUE(ids.GetInt64(0, id));
        (void)expected.Insert(id, ClsPointer<ClsRegion>());
    }
    ASSERT_FALSE(ids.Failed());
    const ClsRegionSet& regions = loaded.Record(10)->regions;
    // Two regions from StoreState plus 100 and 102.
    ASSERT_EQ(regions.Count(), 4u);
    const ClsRegionSet::Node* want = std::as_const(expected).First();
    for (const ClsRegionSet::Node* node = regions.First(); node; node = regions.Next(node))
    {
        ASSERT_NE(want, nullptr);
        EXPECT_EQ(node->key, want->key);
        EXPECT_EQ(node->value->id, node->key);
        want = std::as_const(expected).Next(want);
    }
    EXPECT_EQ(loaded.Record(20)->regions.Count(), 2u);
}

TEST_F(StateDbTest, RemoveTakesRegionsPagesAndPathsAlong)
{
    ClsPointer<ClsState> state = StoreState(10);
    ClsPointer<ClsState> other = StoreState(11);
    // An overriding page of state 10, which Remove must take along with the state's own pages.
    Exec("INSERT INTO Pages(id, idState, idArrangementSection, lyrics, offset) VALUES(99, 10, 50, "
         "'override', 0)");
    // Paths in both directions: a cycle that Remove has to break.
    state->AppendToPath(1, other);
    other->AppendToPath(1, state);
    ASSERT_TRUE(state->Remove());
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM States"), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Regions WHERE idState = 10"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Pages WHERE idState = 10"), 0);
    EXPECT_EQ(state->regions.Count(), 0u);
    EXPECT_EQ(state->pages.count, 0u);
    EXPECT_EQ(state->transitionMap.Count(), 0u);
    EXPECT_EQ(state->song, nullptr);
    // Breaks the path that other still holds to the removed state.
    other->transitionMap.Clear();
}

TEST_F(StateDbTest, RemoveThatFailsKeepsTheChildren)
{
    ClsPointer<ClsState> state = StoreState(10);
    Exec("INSERT INTO Sections(id, idSong, name, sequence) VALUES(30, 1, 'Chorus', 1)");
    // The transition's row refers to state 10, so deleting the state fails.
    Exec("INSERT INTO Transitions VALUES(1, 10, 30, 10, 1)");
    EXPECT_FALSE(state->Remove());
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Regions WHERE idState = 10"), 2);
    EXPECT_EQ(state->regions.Count(), 2u);
    // After the failure, the rows and the state's own regions and pages are all still there.
    EXPECT_EQ(state->pages.count, 2u);
}

TEST_F(StateDbTest, ApplySortedInsertsProvisionalStatesInAscendingAbsoluteOrder)
{
    ClsStateSet stored;
    ClsStateSet newer;
    // The provisional ids are listed out of order.
    for (int64_t id : {-3, -1, -2})
    {
        ClsPointer<ClsState> state = MakeState(id);
        state->name.Format("state %lld", static_cast<long long>(id));
        (void)newer.Insert(id, state);
    }
    ASSERT_TRUE(stored.ApplySorted(newer, MergeAll));
    // Listing by assigned id gives -1, -2, -3, so the states were inserted in order of ascending
    // absolute value.
    EXPECT_EQ(QueryText("SELECT group_concat(name, ',') FROM (SELECT name FROM States ORDER BY id)"),
              "state -1,state -2,state -3");
}

TEST_F(StateDbTest, ApplySortedRemovesMissingStatesWithTheirChildrenAndUpdatesTheRest)
{
    StoreState(10);
    StoreState(11);
    ClsStateSet stored;
    ASSERT_TRUE(stored.LoadWhere(ClsString()));
    ClsStateSet newer;
    ClsPointer<ClsState> kept = MakeState(11);
    kept->name = Text("Renamed");
    (void)kept->pages.Append(MakePage(0, 3.0, "added"));
    kept->pages.head->value->idState = 11;
    (void)newer.Insert(11, kept);
    ASSERT_TRUE(stored.ApplySorted(newer, MergeAll)) << Log();
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM States"), 1);
    EXPECT_EQ(QueryText("SELECT name FROM States"), "Renamed");
    // State 10 goes with its regions. State 11's two regions go because the kept copy has none,
    // and its two old pages are replaced by the one added here.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Regions"), 0);
    EXPECT_EQ(QueryText("SELECT group_concat(lyrics, ',') FROM Pages"), "added");
}

TEST_F(StateDbTest, UpdateFromAnEqualStateWritesNothingWhateverItsPaths)
{
    StoreState(10);
    ClsStateSet stored, newer;
    ASSERT_TRUE(stored.LoadWhere(ClsString()));
    ASSERT_TRUE(newer.LoadWhere(ClsString()));
    ClsState& mine = *stored.Record(10);
    ClsState& theirs = *newer.Record(10);
    // A path that only theirs has.
    theirs.AppendToPath(3, MakeState(99));
    CountWrites();
    ASSERT_TRUE(mine.UpdateFrom(theirs));
    // Paths are not compared, so the equal state writes nothing.
    EXPECT_EQ(writes, 0);
    ClsState none;
    // A state that was never stored fails its Update without writing anything.
    EXPECT_FALSE(none.Update());
    EXPECT_EQ(writes, 0);
    theirs.pages.tail->value->offset = 9.0;
    ASSERT_TRUE(mine.UpdateFrom(theirs));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Pages WHERE offset = 9.0"), 1);
    EXPECT_EQ(writes, 2); // BEGIN and the one page
}

class StateUpgradeTest : public LibraryTest
{
protected:
    // The database starts at schema version 5, where States still has a lyrics column and audio
    // sits in Tracks.
    StateUpgradeTest() { setUpVersion = 5; }
};

TEST_F(StateUpgradeTest, StatesKeepTheirRowsWhileTheirLyricsBecomePages)
{
    Exec("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'd', "
         "'t', "
         "'', 1)");
    Exec("INSERT INTO States(id, idSong, name, lyrics, duration) VALUES(10, 1, 'Verse', 'Line', 20.0), (11, "
         "1, "
         "'Intro', '', 4.0)");
    Exec("INSERT INTO Tracks(id, idState, type, filename, offset) VALUES(1, 10, 3, 'Vocals.ogg', 1.5)");
    // Up to the step that empties the library.
    UpgradeTo(19);
    EXPECT_EQ(
        QueryText("SELECT group_concat(name || ':' || duration || ':' || levelAcoustic, ',') FROM States"),
        "Verse:20.0:1.0,Intro:4.0:1.0");
    // The lyrics become a page of state 10 whose offset, 1.5, is that of the state's only track.
    // The intro's empty lyrics give no page.
    EXPECT_EQ(QueryText("SELECT lyrics || '@' || offset FROM Pages WHERE idState = 10"), "Line@1.5");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Pages"), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM pragma_table_info('States') WHERE name = 'lyrics'"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Tracks"), 1);
    // Going on to 69 passes the step that empties the library, so the states are gone.
    UpgradeTo(69);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM States"), 0);
}

} // namespace
