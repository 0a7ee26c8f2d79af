#include "ArrangementSupport.h"
#include "LibraryFixture.h"
#include "data/FaultVfs.h"

#include "accounts/Session.h"
#include "library/Arrangement.h"
#include "library/ArrangementSimple.h"
#include "library/DatabaseUpgrade.h"
#include "library/Playlist.h"
#include "library/Song.h"
#include "library/SongSimple.h"

#include <cstdio>
#include <functional>

namespace
{
const int64_t currentUser = 7;

// A second song, which a reply brings new.
const char* const otherSongJson = R"({"id":2,"lvxID":8,"productID":"p8","directory":"Hope",
"title":"Hope","subtitle":"","composer":"","version":1,"key":"D",
"facts":[{"id":20,"idSong":2,"name":"Genre","value":"Hymn","sequence":1}],
"sections":[{"id":200,"idSong":2,"name":"Verse","sequence":1}],
"states":[{"id":70,"idSong":2,"name":"Intro","duration":2.0,"regions":[],"pages":[]},
 {"id":80,"idSong":2,"name":"Verse","duration":6.0,"regions":[],
  "pages":[{"id":801,"idState":80,"lyrics":"Hope words","offset":0.0}]}],
"transitions":[[9,70,200,80,1]]})";

// Song 1 stored with a default arrangement (20) and one of the current
// user's (21), both playing verse, chorus, bridge; the user's playlist 30
// plays them with a pause between. Every loop merges or updates over it.
class FaultInjectionTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        AddUser(currentUser);
        GetCurrentSession().idUser = currentUser;
        ASSERT_TRUE(MakeSong()->Insert());
        for (int64_t id : {20, 21})
        {
            ClsPointer<ClsArrangement> arrangement = MakeArrangement(MakeSong(), {100, 101, 102});
            arrangement->id = id;
            arrangement->name = Text("Sunday");
            arrangement->userOwned = id == 21;
            arrangement->idUser = id == 21 ? currentUser : 0;
            ASSERT_TRUE(arrangement->Insert());
        }
        ClsPointer<ClsPlaylist> playlist = Playlist(30, "Morning", {20, 0, 21});
        ASSERT_TRUE(playlist->Insert());
        ClsDatabase::Destroy();
    }

    // Runs the operation under every fault and logs the counts.
    void Loop(const char* name, const std::function<bool()>& operation)
    {
        ClsFaultLoop faults(folder / "client.db", ClearCaches, operation);
        const int64_t runs = faults.Run();
        std::printf("[ faults   ] %s: %lld counted operations, %lld faulted runs\n", name,
                    static_cast<long long>(faults.operations), static_cast<long long>(runs));
    }

    static void ClearCaches()
    {
        ClsSong::Cache().Clear();
        ClsSongSimple::Cache().Clear();
        ClsArrangement::Cache().Clear();
        ClsArrangementSimple::Cache().Clear();
    }

    static ClsPointer<ClsPlaylist> Playlist(int64_t id, const char* name, std::initializer_list<int64_t> arrangements)
    {
        ClsPointer<ClsPlaylist> playlist = ClsPointer<ClsPlaylist>::FromObject(new ClsPlaylist);
        playlist->id = id;
        playlist->idUser = currentUser;
        playlist->name = Text(name);
        int32_t sequence = 0;
        for (int64_t idArrangement : arrangements)
        {
            ClsPointer<ClsPlaylistItem> item = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem);
            item->idPlaylist = id;
            item->sequence = sequence++;
            item->idArrangement = idArrangement;
            item->background = Text(idArrangement == 0 ? "sky" : "");
            playlist->items.Add(item);
        }
        return playlist;
    }

    // Song 1 as a newer reply has it: retitled, a page reworded, a fact added.
    static ClsPointer<ClsSong> NewerSong()
    {
        ClsPointer<ClsSong> song = MakeSong();
        song->title = Text("Grace Renewed");
        song->states.Record(40)->pages.head->value->lyrics = Text("New chorus words");
        ClsPointer<ClsSongFact> fact = ClsPointer<ClsSongFact>::FromObject(new ClsSongFact);
        fact->id = 11;
        fact->idSong = 1;
        fact->name = Text("Theme");
        fact->value = Text("Grace");
        song->facts.Add(fact);
        return song;
    }

    // Arrangement id as a newer reply has it: renamed, playing the verse
    // and chorus twice before the bridge.
    static ClsPointer<ClsArrangement> NewerArrangement(int64_t id)
    {
        ClsPointer<ClsArrangement> arrangement = MakeArrangement(MakeSong(), {100, 101, 100, 101, 102});
        arrangement->id = id;
        arrangement->name = Text("Long");
        arrangement->userOwned = id == 21;
        arrangement->idUser = id == 21 ? currentUser : 0;
        return arrangement;
    }
};

TEST_F(FaultInjectionTest, MergingASongReplyIsAllOrNothing)
{
    Loop("song reply merge",
         []
         {
             ClsSongSet reply;
             reply.Add(NewerSong());
             reply.Add(MakeSong(otherSongJson));
             ClsSongSet stored;
             return stored.LoadByIdsOf(reply) && stored.CheckPermissions(reply, MergeInsert | MergeUpdate) &&
                    stored.Apply(reply, MergeInsert | MergeUpdate);
         });
}

TEST_F(FaultInjectionTest, UpdatingASongFromANewerReplyIsAllOrNothing)
{
    Loop("song update",
         []
         {
             ClsSongSet stored;
             ClsPointer<ClsSong> song;
             ClsPointer<ClsSong> newer = NewerSong();
             return stored.LoadById(1, song) && song->UpdateFrom(*newer);
         });
}

TEST_F(FaultInjectionTest, MergingAnArrangementReplyIsAllOrNothing)
{
    Loop("arrangement reply merge",
         []
         {
             ClsArrangementSet reply;
             reply.Add(NewerArrangement(20));
             reply.Add(NewerArrangement(22));
             ClsArrangementSet stored;
             stored.defaults = true;
             stored.user = true;
             return stored.LoadByIdsOf(reply) && stored.CheckPermissions(reply, MergeInsert | MergeUpdate) &&
                    stored.Apply(reply, MergeInsert | MergeUpdate);
         });
}

TEST_F(FaultInjectionTest, UpdatingAnArrangementFromANewerReplyIsAllOrNothing)
{
    Loop("arrangement update",
         []
         {
             ClsArrangementSet stored;
             stored.user = true;
             ClsPointer<ClsArrangement> arrangement;
             ClsPointer<ClsArrangement> newer = NewerArrangement(21);
             return stored.LoadById(21, arrangement) && arrangement->UpdateFrom(*newer);
         });
}

TEST_F(FaultInjectionTest, MergingAPlaylistReplyIsAllOrNothing)
{
    Loop("playlist reply merge",
         []
         {
             ClsPlaylistSet reply;
             reply.Add(Playlist(30, "Evening", {21, 20}));
             reply.Add(Playlist(31, "Night", {0, 20}));
             ClsPlaylistSet stored;
             return stored.LoadByIdsOf(reply) && stored.CheckPermissions(reply, MergeInsert | MergeUpdate) &&
                    stored.Apply(reply, MergeInsert | MergeUpdate);
         });
}

TEST_F(FaultInjectionTest, UpdatingAPlaylistFromANewerReplyIsAllOrNothing)
{
    Loop("playlist update",
         []
         {
             ClsPlaylistSet stored;
             ClsPointer<ClsPlaylist> playlist;
             ClsPointer<ClsPlaylist> newer = Playlist(30, "Evening", {21, 0, 20, 20});
             return stored.LoadById(30, playlist) && playlist->UpdateFrom(*newer);
         });
}

// The step that moves the synchronisation time into the settings and adds
// the changes' object and upload columns, over a change log with rows.
class FaultInjectionUpgradeTest : public LibraryTest
{
protected:
    FaultInjectionUpgradeTest() { setUpVersion = 67; }
};

TEST_F(FaultInjectionUpgradeTest, AnUpgradeStepIsAllOrNothing)
{
    AddUser(currentUser);
    Exec("CREATE TABLE Synchronisations (idPeer INTEGER NOT NULL, receivedDateTime REAL NOT NULL)");
    Exec("INSERT INTO Synchronisations VALUES(0, 2460000.5)");
    Exec("INSERT INTO Changes (idTable, idObject, idUser, datetime, change) VALUES(2, 1, 7, 2460000.25, 1), "
         "(3, 5, 7, 2460000.75, 0)");
    ClsDatabase::Destroy();
    ClsFaultLoop faults(folder / "client.db", [] {},
                        []
                        {
                            ClsString error;
                            return UpgradeSchema(68, error);
                        });
    const int64_t runs = faults.Run();
    std::printf("[ faults   ] upgrade step 67 to 68: %lld counted operations, %lld faulted runs\n",
                static_cast<long long>(faults.operations), static_cast<long long>(runs));
}
} // namespace
