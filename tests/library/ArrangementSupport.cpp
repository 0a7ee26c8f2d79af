/*
 * Builds the song, pages, entries and arrangements that the arrangement tests share, in memory and
 * without a database. Parsing goes through ParseJson, whose failure is a non-fatal test failure
 * carrying the reader's error. MakeArrangement creates each entry through MakeEntry and links it
 * back to its arrangement.
 */
#include "ArrangementSupport.h"

#include "LibraryFixture.h"

#include <gtest/gtest.h>

// State 30's pages at offsets 0, 10 and 20 are the ones the time and index tests trace; Intro and
// Pickup have no pages.
const char* const arrangementSongJson = R"({"id":1,"lvxID":7,"productID":"p7","directory":"Grace",
"title":"Grace","subtitle":"","composer":"","version":1,"key":"G",
"sections":[{"id":100,"idSong":1,"name":"Verse","sequence":1},{"id":101,"idSong":1,"name":"Chorus","sequence":2},
 {"id":102,"idSong":1,"name":"Bridge","sequence":3}],
"states":[
 {"id":7,"idSong":1,"name":"Intro","duration":4.0,"regions":[],"pages":[]},
 {"id":12,"idSong":1,"name":"Pickup","duration":1.0,"regions":[],"pages":[]},
 {"id":30,"idSong":1,"name":"Verse","duration":8.0,"regions":[],
  "pages":[{"id":301,"idState":30,"lyrics":"Verse one","offset":0.0},
           {"id":302,"idState":30,"lyrics":"Verse two","offset":10.0},
           {"id":303,"idState":30,"lyrics":"Verse three","offset":20.0}]},
 {"id":35,"idSong":1,"name":"Turn","duration":1.0,"regions":[],
  "pages":[{"id":351,"idState":35,"lyrics":"Turn","offset":0.0}]},
 {"id":40,"idSong":1,"name":"Chorus","duration":8.0,"regions":[],
  "pages":[{"id":401,"idState":40,"lyrics":"Chorus words","offset":0.0}]},
 {"id":50,"idSong":1,"name":"Bridge","duration":8.0,"regions":[],
  "pages":[{"id":501,"idState":50,"lyrics":"Bridge words","offset":0.0}]}],
"transitions":[[1,7,100,12,1],[2,7,100,30,2],[3,30,101,35,1],[4,30,101,40,2],[5,40,100,30,1],[6,40,102,50,1]]})";

// On failure the test goes on with json as the reader left it.
ClsJson ParseJson(const char* text)
{
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    EXPECT_TRUE(reader.Parse(Text(text), json, error)) << error.CStr();
    return json;
}

ClsPointer<ClsSong> MakeSong(const char* text)
{
    // A failed read is a test failure, but the song pointer is still returned.
    ClsPointer<ClsSong> song = ClsPointer<ClsSong>::FromObject(new ClsSong);
    EXPECT_TRUE(song->FromJson(ParseJson(text)));
    return song;
}

// Linear search; an id not in the song gives an empty pointer, which leaves an entry unlinked.
ClsPointer<ClsSection> SectionOf(const ClsSong& song, int64_t id)
{
    for (auto* node = song.sections.head; node; node = node->next)
        if (node->value->id == id) return node->value;
    return ClsPointer<ClsSection>();
}

ClsPointer<ClsPage> MakePage(int64_t id, int64_t idState, const char* lyrics, double offset)
{
    ClsPointer<ClsPage> page = ClsPointer<ClsPage>::FromObject(new ClsPage);
    page->id = id;
    page->idState = idState;
    page->lyrics = Text(lyrics);
    page->offset = offset;
    return page;
}

ClsPointer<ClsArrangementSection> MakeEntry(int64_t id, int64_t idSection, int32_t sequence,
                                            const ClsSong* song)
{
    ClsPointer<ClsArrangementSection> entry =
        ClsPointer<ClsArrangementSection>::FromObject(new ClsArrangementSection);
    entry->id = id;
    entry->idSection = idSection;
    entry->sequence = sequence;
    if (song) entry->section = SectionOf(*song, idSection);
    return entry;
}

ClsPointer<ClsArrangement> MakeArrangement(const ClsPointer<ClsSong>& song,
                                           std::initializer_list<int64_t> sectionIds)
{
    ClsPointer<ClsArrangement> arrangement = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement);
    arrangement->idSong = song->id;
    arrangement->song = song;
    // Sequences start at 1 because of the pre-increment: Verse, Chorus, Bridge get 1, 2 and 3.
    int32_t sequence = 0;
    for (int64_t idSection : sectionIds)
    {
        ClsPointer<ClsArrangementSection> entry = MakeEntry(0, idSection, ++sequence, song.Get());
        // Raw back pointer, set as a load sets it; the arrangement holds the entry through its
        // sections list.
        entry->arrangement = arrangement.Get();
        arrangement->sections.Add(entry);
    }
    return arrangement;
}

std::vector<int64_t> SectionIds(const ClsArrangementSectionList& entries)
{
    std::vector<int64_t> ids;
    for (auto* node = entries.head; node; node = node->next)
        ids.push_back(node->value->idSection);
    return ids;
}
