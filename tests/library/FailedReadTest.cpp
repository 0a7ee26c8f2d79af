#include "ArrangementSupport.h"
#include "StoredLibrary.h"
#include "data/DeniedRead.h"
#include "data/FailedRow.h"
#include "data/FaultVfs.h"

#include "data/ChangeList.h"
#include "data/CurrentUser.h"
#include "library/ArrangementSimple.h"
#include "library/ChangeLogSources.h"
#include "library/SongSimple.h"

#include <functional>
#include <string>

namespace
{
using FailedReadTest = StoredLibraryTest;

// No arrangement is cached, and a song or summary only whole.
void ExpectNothingHalfReadCached(const std::string& what)
{
    EXPECT_EQ(ClsArrangement::Cache().Count() + ClsArrangementSimple::Cache().Count(), 0u) << what;
    ClsPointer<ClsSong> song;
    if (ClsSong::Cache().Find(1, song))
    {
        EXPECT_EQ(song->states.Count() + song->sections.count + song->transitions.Count(), 15u) << what;
    }
    ClsPointer<ClsSongSimple> summary;
    if (ClsSongSimple::Cache().Find(1, summary))
    {
        EXPECT_EQ(summary->lyrics.count, 6u) << what;
    }
}

// Every loader of the library, with a table that one of its child reads
// needs: the load fails as a whole, and nothing half-read reaches a cache
// (a complete song that an arrangement load read may).
TEST_F(FailedReadTest, ALoaderWhoseChildReadFailsFailsAndCachesNothing)
{
    struct Case
    {
        const char* loader;
        const char* table;
        std::function<bool()> load;
    };
    const Case cases[] = {
        {"songs", "Transitions", [] { return ClsSongSet().LoadWhere(ClsString()); }},
        {"songs", "Pages", [] { return ClsSongSet().LoadWhere(ClsString()); }},
        {"songs", "SongFacts", [] { return ClsSongSet(true).LoadWhere(ClsString()); }},
        {"states", "Regions", [] { return ClsStateSet().LoadWhere(ClsString()); }},
        {"song summaries", "Pages", [] { return ClsSongSimpleSet().LoadWhere(ClsString()); }},
        {"song summaries", "SongFacts", [] { return ClsSongSimpleSet().LoadWhere(ClsString()); }},
        {"arrangements", "Songs",
         []
         {
             ClsArrangementSet set;
             set.defaults = set.user = true;
             return set.LoadWhere(ClsString());
         }},
        {"arrangements", "ArrangementSections",
         []
         {
             ClsArrangementSet set;
             set.defaults = set.user = true;
             return set.LoadWhere(ClsString());
         }},
        {"arrangements", "Pages",
         []
         {
             ClsArrangementSet set(true);
             set.defaults = set.user = true;
             return set.LoadWhere(ClsString());
         }},
        {"arrangement summaries", "Songs",
         []
         {
             ClsArrangementSimpleSet set;
             set.defaults = set.user = true;
             return set.LoadWhere(ClsString());
         }},
        {"arrangement summaries", "SongFacts",
         []
         {
             ClsArrangementSimpleSet set(true);
             set.defaults = set.user = true;
             return set.LoadWhere(ClsString());
         }},
        {"ordered arrangement summaries", "Pages",
         []
         {
             ClsArrangementSimpleList list;
             list.defaults = list.user = true;
             return list.LoadWhere(ClsString(), ClsString());
         }},
        {"playlists", "PlaylistItems", [] { return ClsPlaylistSet().LoadWhere(ClsString()); }},
        {"playlists", "Pages", [] { return ClsPlaylistList().LoadWhere(ClsString(), ClsString()); }},
    };
    for (const Case& c : cases)
    {
        ClearCaches();
        ClsDeniedRead denied(c.table);
        EXPECT_FALSE(c.load()) << c.loader << " without " << c.table;
        ExpectNothingHalfReadCached(std::string(c.loader) + " without " + c.table);
    }
}

// A read that fails part-way through a child table, after its first rows
// came: the load fails as a whole all the same, and caches nothing.
TEST_F(FailedReadTest, ALoaderWhoseChildReadFailsPartWayFailsAndCachesNothing)
{
    Exec("INSERT INTO SongFacts (id, idSong, name, value, sequence) VALUES (10, 1, 'Genre', 'Hymn', 1), "
         "(11, 1, 'CCLI', '1234', 2), (12, 1, 'Description', 'Morning', 3)");
    struct Case
    {
        const char* loader;
        const char* table;
        int64_t row;
        std::function<bool()> load;
    };
    const Case cases[] = {
        {"song summaries", "SongFacts", 2, [] { return ClsSongSimpleSet().LoadWhere(ClsString()); }},
        {"song summaries", "Pages", 3, [] { return ClsSongSimpleSet().LoadWhere(ClsString()); }},
        {"songs", "SongFacts", 2, [] { return ClsSongSet(true).LoadWhere(ClsString()); }},
        {"songs", "Sections", 2, [] { return ClsSongSet().LoadWhere(ClsString()); }},
        {"songs", "Transitions", 2, [] { return ClsSongSet().LoadWhere(ClsString()); }},
        {"songs", "Pages", 3, [] { return ClsSongSet().LoadWhere(ClsString()); }},
        {"arrangements", "ArrangementSections", 2,
         []
         {
             ClsArrangementSet set;
             set.defaults = set.user = true;
             return set.LoadWhere(ClsString());
         }},
        {"arrangement summaries", "SongFacts", 2,
         []
         {
             ClsArrangementSimpleSet set(true);
             set.defaults = set.user = true;
             return set.LoadWhere(ClsString());
         }},
        {"playlists", "PlaylistItems", 2, [] { return ClsPlaylistSet().LoadWhere(ClsString()); }},
    };
    for (const Case& c : cases)
    {
        ClearCaches();
        ClsFailedRow failed(c.table, c.row);
        ASSERT_TRUE(failed.Ready()) << c.table;
        EXPECT_FALSE(c.load()) << c.loader << " failing at row " << c.row << " of " << c.table;
        EXPECT_TRUE(failed.Fired()) << c.loader << " reads fewer than " << c.row << " rows of " << c.table;
        ExpectNothingHalfReadCached(std::string(c.loader) + " failing at row " + std::to_string(c.row) +
                                    " of " + c.table);
    }
}

// The check of which arrangements are stored fails while its rows are read:
// no item may look like one without an arrangement, to be dropped and then
// deleted by the merge.
TEST_F(FailedReadTest, APlaylistKeepsItsItemsWhenTheStoredArrangementsCannotBeRead)
{
    ClsDatabase::Destroy();
    ClsFaultVfs::ClsScope faults;
    ASSERT_TRUE(ClsDatabase::Instance().Open(Text((folder / "client.db").c_str()), 1000));
    ClsPlaylistSet stored;
    ClsPointer<ClsPlaylist> playlist;
    ASSERT_TRUE(stored.LoadById(30, playlist));
    ClsPointer<ClsPlaylist> newer = Playlist(30, "Evening", {20, 0, 21});
    // The first read of the next statement is the check's.
    ClsFaultVfs::Arm(ClsFaultVfs::Fault::IoError, 1);
    EXPECT_FALSE(playlist->UpdateFrom(*newer));
    EXPECT_TRUE(ClsFaultVfs::Fired());
    ClsFaultVfs::Disarm();
    EXPECT_EQ(newer->items.count, 3u);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems WHERE idPlaylist = 30"), 3);
    EXPECT_EQ(QueryText("SELECT name FROM Playlists WHERE id = 30"), "Morning");
    ClsDatabase::Destroy();
}

// Update merges the items with the stored ones: never with stored items that
// could not be read, which would add every item a second time.
TEST_F(FailedReadTest, APlaylistUpdateFailsWhenItsStoredItemsCannotBeRead)
{
    ClsPointer<ClsPlaylist> newer = Playlist(30, "Evening", {21, 20});
    {
        ClsDeniedRead denied("PlaylistItems");
        EXPECT_FALSE(newer->Update());
    }
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems"), 3);
    EXPECT_EQ(QueryText("SELECT name FROM Playlists WHERE id = 30"), "Morning");
}

// A delete replayed while the arrangements' songs cannot be read does not see
// its arrangement: it fails and is kept for the next synchronisation, which
// deletes it, instead of being settled as done.
TEST_F(FailedReadTest, AReplayedDeleteThatCannotSeeItsRecordIsRetried)
{
    ConnectChangeLogSources();
    ClsChangeList incoming;
    ClsPointer<ClsChange> change = ClsPointer<ClsChange>::FromObject(new ClsChange);
    change->id = 900;
    change->idTable = ClsChange::TableArrangements;
    change->idObject = 21;
    change->idUser = currentUser;
    change->change = ClsChange::ChangeDelete;
    change->datetime = ClsDateTime::FromParts(2024, 3, 1, 10, 0, 0);
    change->uploaded = ClsDateTime::FromParts(2024, 3, 2, 0, 0, 0);
    (void)incoming.Append(change);
    auto synchronise = [&]
    {
        ClsChangeList stored;
        return stored.LoadWhere(ClsString(), ClsString()) &&
               stored.Apply(incoming, MergeInsert | MergeUpdate);
    };
    {
        ClsDeniedRead denied("Songs");
        EXPECT_FALSE(synchronise());
    }
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE id = 900"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements WHERE id = 21"), 1);
    ASSERT_TRUE(synchronise());
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements WHERE id = 21"), 0);
}

// An OR in the song condition of the ordered summaries stays inside it: the
// other user's arrangement stays out.
TEST_F(FailedReadTest, TheSongConditionOfSummariesCannotReachPastTheOwner)
{
    AddUser(8);
    AddArrangement(40, 1, 8);
    ClsArrangementSimpleList list;
    list.user = true;
    ASSERT_TRUE(list.LoadWithSongs(ClsString(), Text("Songs.title = 'none' OR 1 = 1"), ClsString()));
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.head->value->id, 21);
}
} // namespace
