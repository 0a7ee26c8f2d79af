/*
 * Builds the stored library the fixture's tests start from: song 1, a default arrangement 20 and
 * the current user's arrangement 21, and playlist 30, each written through its own Insert. The
 * in-memory caches are emptied afterwards, so tests read back from the database. Playlist,
 * NewerSong and NewerArrangement only build objects in memory, for tests to store or to apply as
 * newer replies. otherSongJson gives a second song as JSON text.
 */
#include "StoredLibrary.h"

#include "ArrangementSupport.h"

#include "accounts/Session.h"
#include "library/ArrangementSimple.h"
#include "library/SongSimple.h"

// Its one transition uses the array form, read as id, fromState, toSection, state, sequence. So
// [9,70,200,80,1] is transition 9, going from state 70 to section 200 at state 80, with sequence
// 1.
const char* const otherSongJson = R"({"id":2,"lvxID":8,"productID":"p8","directory":"Hope",
"title":"Hope","subtitle":"","composer":"","version":1,"key":"D",
"facts":[{"id":20,"idSong":2,"name":"Genre","value":"Hymn","sequence":1}],
"sections":[{"id":200,"idSong":2,"name":"Verse","sequence":1}],
"states":[{"id":70,"idSong":2,"name":"Intro","duration":2.0,"regions":[],"pages":[]},
 {"id":80,"idSong":2,"name":"Verse","duration":6.0,"regions":[],
  "pages":[{"id":801,"idState":80,"lyrics":"Hope words","offset":0.0}]}],
"transitions":[[9,70,200,80,1]]})";

void StoredLibraryTest::SetUp()
{
    LibraryTest::SetUp();
    // currentUser is made both a stored user and the session's user, which is the owner that
    // arrangement 21 and playlist 30 name.
    AddUser(currentUser);
    GetCurrentSession().idUser = currentUser;
    ASSERT_TRUE(MakeSong()->Insert());
    // Id 20 gets userOwned false and idUser 0, making it a default. Id 21 gets userOwned true and
    // currentUser as owner.
    for (int64_t id : {20, 21})
    {
        ClsPointer<ClsArrangement> arrangement = MakeArrangement(MakeSong(), {100, 101, 102});
        arrangement->id = id;
        arrangement->name = Text("Sunday");
        arrangement->userOwned = id == 21;
        arrangement->idUser = id == 21 ? currentUser : 0;
        ASSERT_TRUE(arrangement->Insert());
    }
    // The 0 in the middle becomes an item with no arrangement: a pause, given the background
    // "sky".
    ASSERT_TRUE(Playlist(30, "Morning", {20, 0, 21})->Insert());
    // Runs last, so later loads go to the database and not to whatever the inserts may have left
    // cached.
    ClearCaches();
}

void StoredLibraryTest::ClearCaches()
{
    // Songs and arrangements each have a full and a simple cache, and all four are cleared.
    ClsSong::Cache().Clear();
    ClsSongSimple::Cache().Clear();
    ClsArrangement::Cache().Clear();
    ClsArrangementSimple::Cache().Clear();
}

ClsPointer<ClsPlaylist> StoredLibraryTest::Playlist(int64_t id, const char* name,
                                                    std::initializer_list<int64_t> arrangements)
{
    // Built in memory only; the caller decides whether to Insert it.
    ClsPointer<ClsPlaylist> playlist = ClsPointer<ClsPlaylist>::FromObject(new ClsPlaylist);
    playlist->id = id;
    playlist->idUser = currentUser;
    playlist->name = Text(name);
    // Sequences count from 0 in the order given, so {20, 0, 21} gives sequences 0, 1, 2.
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

ClsPointer<ClsSong> StoredLibraryTest::NewerSong()
{
    ClsPointer<ClsSong> song = MakeSong();
    song->title = Text("Grace Renewed");
    // Dereferences the head of state 40's pages, so MakeSong's song must have a state 40 with at
    // least one page.
    song->states.Record(40)->pages.head->value->lyrics = Text("New chorus words");
    ClsPointer<ClsSongFact> fact = ClsPointer<ClsSongFact>::FromObject(new ClsSongFact);
    fact->id = 11;
    fact->idSong = 1;
    fact->name = Text("Theme");
    fact->value = Text("Grace");
    song->facts.Add(fact);
    return song;
}

ClsPointer<ClsArrangement> StoredLibraryTest::NewerArrangement(int64_t id)
{
    // Five entries instead of SetUp's three: 100 and 101 twice, then 102.
    ClsPointer<ClsArrangement> arrangement = MakeArrangement(MakeSong(), {100, 101, 100, 101, 102});
    arrangement->id = id;
    arrangement->name = Text("Long");
    // Uses the same ownership rule as SetUp, so NewerArrangement(21) stays the user's and
    // NewerArrangement(20) stays a default.
    arrangement->userOwned = id == 21;
    arrangement->idUser = id == 21 ? currentUser : 0;
    return arrangement;
}
