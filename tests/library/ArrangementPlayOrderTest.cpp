/*
 * Checks how an arrangement's section order is judged playable against the song's states, how
 * insert, move and remove are tested without changing the order, and how page texts and lyrics are
 * gathered from state pages and an entry's overriding pages. Songs and arrangements come from the
 * support helpers, so the state ids 30, 35, 40 and 50 and the verse page offsets 0, 10 and 20 used
 * here are those of arrangementSongJson.
 */
#include "ArrangementSupport.h"
#include "LibraryFixture.h"

#include "library/Arrangement.h"
#include "library/State.h"

#include <string>
#include <vector>

namespace
{
// Section ids of the support song, used as each entry's idSection.
const int64_t verse = 100, chorus = 101, bridge = 102;

// Copies the texts in list order so whole results can be compared with ==.
std::vector<std::string> Texts(const ClsList<ClsString>& texts)
{
    std::vector<std::string> out;
    for (auto* node = texts.head; node; node = node->next)
        out.push_back(node->value.CStr());
    return out;
}

// Replaces every page of state idState with one page per text, at offsets 0, 10, 20 and onward;
// Record must find the state, as its result is used unchecked.
void SetPages(ClsSong& song, int64_t idState, std::initializer_list<const char*> lyrics)
{
    ClsPageList& pages = song.states.Record(idState)->pages;
    pages.Clear();
    double offset = 0.0;
    for (const char* text : lyrics)
    {
        pages.Add(MakePage(0, idState, text, offset));
        offset += 10.0;
    }
}
} // namespace

// Each case builds a fresh arrangement on the shared song. An id of 0 gives an entry with no
// section link, and that alone makes the order unplayable. Verse, Bridge fails because the verse
// only leads into the chorus.
TEST(ArrangementPlayOrder, OrdersArePlayableFromTheFirstStateToAnEnd)
{
    ClsPointer<ClsSong> song = MakeSong();
    struct
    {
        std::vector<int64_t> order;
        bool playable;
    } cases[] = {
        {{}, false},                     // the first state still leads on
        {{verse, chorus, bridge}, true}, //
        {{verse, chorus, verse, chorus, bridge}, true},
        {{verse, chorus}, false},                 // ends where the song goes on
        {{chorus, bridge}, false},                // the chorus is not reachable first
        {{verse, bridge}, false},                 // nor the bridge from the verse
        {{verse, chorus, bridge, bridge}, false}, // nothing follows the end
        {{verse, 0, bridge}, false},              // an entry without its section
    };
    for (const auto& c : cases)
    {
        ClsArrangement arrangement;
        arrangement.song = song;
        for (int64_t id : c.order)
            arrangement.sections.Add(MakeEntry(0, id, 0, id ? song.Get() : nullptr));
        EXPECT_EQ(arrangement.IsPlayableSectionOrder(arrangement.sections), c.playable) << c.order.size();
    }
    // An empty pointer in the order, a song without states and no song at all.
    ClsPointer<ClsArrangement> withHole = MakeArrangement(song, {verse, chorus, bridge});
    // An empty pointer at the end of an otherwise playable order must make the check fail rather
    // than be skipped.
    ClsList<ClsPointer<ClsArrangementSection>> order = withHole->sections;
    (void)order.Append(ClsPointer<ClsArrangementSection>());
    EXPECT_FALSE(withHole->IsPlayableSectionOrder(order));
    // A song of only an id has no states to start from.
    ClsPointer<ClsArrangement> noStates = MakeArrangement(MakeSong(R"({"id":1})"), {});
    EXPECT_FALSE(noStates->IsPlayableSectionOrder(noStates->sections));
    ClsArrangement noSong;
    EXPECT_FALSE(noSong.IsPlayableSectionOrder(noSong.sections));
}

// Each case asks whether an edit would leave a playable order, then checks that the order itself
// is unchanged. An insert index at or past the count appends, so inserting the bridge at 9 into
// Verse, Chorus is playable. Moving index 0 of Bridge, Verse, Chorus to 9 gives Verse, Chorus,
// Bridge. Removing index 0 of Verse, Chorus, Bridge, Bridge leaves an order that starts at the
// chorus, so it is refused.
TEST(ArrangementPlayOrder, ChecksAtTheEdgesLeaveTheArrangementAsItWas)
{
    ClsPointer<ClsSong> song = MakeSong();
    ClsPointer<ClsArrangementSection> bridgeEntry = MakeEntry(0, bridge, 0, song.Get());
    struct
    {
        std::vector<int64_t> order;
        char operation; // 'i'nsert the bridge, 'm'ove, 'r'emove
        uint64_t a, b;
        bool answer;
    } cases[] = {
        {{verse, chorus}, 'i', 2, 0, true},  // at the count: appended
        {{verse, chorus}, 'i', 9, 0, true},  // beyond it: appended
        {{verse, chorus}, 'i', 0, 0, false}, // in front
        {{}, 'i', 0, 0, false},              // alone
        {{bridge, verse, chorus}, 'm', 0, 2, true},
        {{bridge, verse, chorus}, 'm', 0, 9, true},
        {{bridge, verse, chorus}, 'm', 0, 0, false},
        {{verse, bridge, chorus}, 'm', 2, 1, true},
        {{bridge, verse, chorus}, 'm', 3, 0, false}, // from at the count
        {{verse, chorus, bridge, bridge}, 'r', 3, 0, true},
        {{verse, chorus, bridge, bridge}, 'r', 0, 0, false},
        {{verse, chorus, bridge, bridge}, 'r', 4, 0, false},
        {{}, 'r', 0, 0, false},
    };
    for (const auto& c : cases)
    {
        ClsArrangement arrangement;
        arrangement.song = song;
        for (int64_t id : c.order)
            arrangement.sections.Add(MakeEntry(0, id, 0, song.Get()));
        bool answer = false;
        if (c.operation == 'i') answer = arrangement.CanInsertSection(bridgeEntry, c.a);
        if (c.operation == 'm') answer = arrangement.CanMoveSection(c.a, c.b);
        if (c.operation == 'r') answer = arrangement.CanRemoveSection(c.a);
        EXPECT_EQ(answer, c.answer) << c.operation << c.a << "," << c.b << " of " << c.order.size();
        EXPECT_EQ(SectionIds(arrangement.sections), c.order);
    }
}

// The page for state 40 lies outside the verse's states and is ignored. Either order of the
// verse's two states is accepted, but the two overriding pages keep their order and stand in for
// Verse one to three.
TEST(ArrangementPlayOrder, PageTextsTakeOverridingPagesPerStateAndAreKept)
{
    ClsPointer<ClsArrangement> arrangement = MakeArrangement(MakeSong(), {verse, chorus});
    // The verse's states are Verse (30) and the lead-out Turn (35); only Verse is overridden.
    ClsArrangementSection& verseEntry = *arrangement->sections.head->value;
    verseEntry.overriddenPages.Add(MakePage(0, 30, "Own A", 0.0));
    verseEntry.overriddenPages.Add(MakePage(0, 40, "Not this state", 0.0));
    verseEntry.overriddenPages.Add(MakePage(0, 30, "Own B", 5.0));
    // An entry read from JSON knows no section and adds nothing.
    arrangement->sections.Add(MakeEntry(0, bridge, 3));

    // Held as a reference, so the address check below shows the list is built once and then
    // returned again.
    const ClsList<ClsString>& texts = arrangement->GetPageTexts();
    const std::vector<std::string> got = Texts(texts);
    const std::vector<std::string> verseFirst = {"Own A", "Own B", "Turn", "Chorus words"};
    const std::vector<std::string> turnFirst = {"Turn", "Own A", "Own B", "Chorus words"};
    EXPECT_TRUE(got == verseFirst || got == turnFirst) << got.size();

    // Changing a chorus page after the first call leaves the kept texts as they were.
    arrangement->song->states.Record(40)->pages.head->value->lyrics = Text("Changed");
    EXPECT_EQ(&arrangement->GetPageTexts(), &texts);
    EXPECT_EQ(Texts(arrangement->GetPageTexts()), got);
}

// In the expected text each section is its name in parentheses, its lines, then a blank line.
// Leading spaces, tabs and blank lines are dropped, and the empty page adds nothing. The page
// holding only a chord marker adds a line only when chords are asked for; there the markers appear
// as [G] and [C].
TEST(ArrangementPlayOrder, LyricsTextFormat)
{
    ClsPointer<ClsArrangement> arrangement = MakeArrangement(MakeSong(), {verse, chorus, bridge});
    ClsSong& song = *arrangement->song;
    SetPages(song, 30, {"  [%B]Amazing grace \n\n\thow sweet", "", "[%4]"});
    arrangement->sections.head->next->value->overriddenPages.Add(MakePage(0, 40, "Own [%4]chorus"));
    ClsString text;
    EXPECT_STREQ(arrangement->GetLyricsText(text, false).CStr(),
                 "(Verse)\nAmazing grace\nhow sweet\n\n(Chorus)\nOwn chorus\n\n(Bridge)\nBridge words\n\n");
    EXPECT_STREQ(arrangement->GetLyricsText(text, true).CStr(),
                 "(Verse)\n[G]Amazing grace\nhow sweet\n[C]\n\n(Chorus)\nOwn [C]chorus\n\n(Bridge)\nBridge "
                 "words\n\n");
    // A section whose pages give no text is left out, heading and all.
    SetPages(song, 50, {"[%4]", " \n\t"});
    // The bridge pages now give no text, so the bridge heading goes too.
    EXPECT_STREQ(arrangement->GetLyricsText(text, false).CStr(),
                 "(Verse)\nAmazing grace\nhow sweet\n\n(Chorus)\nOwn chorus\n\n");
}

class ArrangementLyricsLogTest : public LibraryTest
{
};

// The bridge cannot follow the verse, so it repeats the verse lines of the last state reached.
// find equal to rfind shows that exactly one failure line is logged.
TEST_F(ArrangementLyricsLogTest, UnreachableSectionKeepsTheStateReachedBefore)
{
    ClsPointer<ClsArrangement> arrangement = MakeArrangement(MakeSong(), {verse, bridge});
    ClsString text;
    EXPECT_STREQ(
        arrangement->GetLyricsText(text, false).CStr(),
        "(Verse)\nVerse one\nVerse two\nVerse three\n\n(Bridge)\nVerse one\nVerse two\nVerse three\n\n");
    const std::string log = Log();
    EXPECT_NE(log.find("Get lyrics failed: Grace Verse\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Get lyrics failed"), log.rfind("Get lyrics failed"));
}

// Entries read from JSON have no section link, so every lyrics call answers empty and the order is
// unplayable; the song member gives the read a song.
TEST_F(ArrangementLyricsLogTest, EntriesFromJsonAreSkippedNotFollowed)
{
    ClsPointer<ClsArrangement> linked = MakeArrangement(MakeSong(), {verse, chorus, bridge});
    ClsJson json;
    ASSERT_TRUE(linked->ToJson(json));
    json.SetMember(Text("song"), ParseJson(arrangementSongJson));
    ClsArrangement read;
    ASSERT_TRUE(read.FromJson(json));
    ClsString text;
    EXPECT_STREQ(read.GetLyricsText(text, false).CStr(), "");
    EXPECT_EQ(read.GetPageTexts().count, 0u);
    EXPECT_STREQ(read.sections.head->value->GetFirstLyrics().CStr(), "");
    EXPECT_STREQ(read.sections.head->value->GetPageLyrics(1).CStr(), "");
    EXPECT_FALSE(read.IsPlayableSectionOrder(read.sections));
    // An entry whose arrangement is gone answers empty.
    ClsPointer<ClsArrangementSection> held = linked->sections.head->value;
    EXPECT_STREQ(held->GetFirstLyrics().CStr(), "Verse one");
    linked.Release();
    EXPECT_EQ(held->arrangement, nullptr);
    EXPECT_STREQ(held->GetFirstLyrics().CStr(), "");
}

// Traced with state pages at 0, 10 and 20 and overriding pages at 5 and 15. At 2 s no override has
// begun, so Verse one shows. At 22 s the override at 15 holds, though the state page at 20 has
// begun. At -1 s nothing shows, and firstCounts at 0 s counts the first override as begun. By
// index, the overrides fill 0 and 1, index 2 falls back to Verse three, and 3 is past the end.
TEST(ArrangementSectionLyrics, OverridingPagesReplaceTheStatePagesByTimeAndIndex)
{
    ClsPointer<ClsArrangement> arrangement = MakeArrangement(MakeSong(), {verse});
    ClsStateSet::Node* node = nullptr;
    ASSERT_TRUE(arrangement->song->states.Find(30, node));
    const ClsPointer<ClsState> state = node->value; // pages at 0, 10 and 20
    ClsArrangementSection& entry = *arrangement->sections.head->value;
    EXPECT_STREQ(entry.GetFirstLyrics().CStr(), "Verse one");
    entry.overriddenPages.Add(MakePage(0, 40, "Other state", 0.0));
    entry.overriddenPages.Add(MakePage(0, 30, "Own 5", 5.0));
    entry.overriddenPages.Add(MakePage(0, 30, "Own 15", 15.0));
    struct
    {
        double seconds;
        bool firstCounts;
        const char* text;
    } times[] = {{2, false, "Verse one"}, {5, false, "Own 5"}, {12, false, "Own 5"},
                 {22, false, "Own 15"},   {0, true, "Own 5"},  {-1, false, ""}};
    for (const auto& t : times)
        EXPECT_STREQ(entry.GetLyricsAtTime(state, t.seconds, t.firstCounts).CStr(), t.text) << t.seconds;
    const char* pages[] = {"Own 5", "Own 15", "Verse three", ""};
    for (int32_t index = 0; index < 4; index++)
        EXPECT_STREQ(entry.GetLyricsAtPage(state, index).CStr(), pages[index]) << index;
    EXPECT_STREQ(entry.GetFirstLyrics().CStr(), "Own 5");
    EXPECT_STREQ(entry.GetPageLyrics(2).CStr(), "Verse three");

    // Without overriding pages: the state's own, with the first counting as begun when asked.
    ClsArrangementSection plain;
    // Moves the song's own state pages to 3, 13 and 23, so 1 s lies before the first page unless
    // firstCounts is set.
    for (auto* page = state->pages.head; page; page = page->next)
        page->value->offset += 3.0;
    struct
    {
        double seconds;
        bool firstCounts;
        const char* text;
    } plainTimes[] = {
        {1, false, ""}, {1, true, "Verse one"}, {3, false, "Verse one"}, {13, false, "Verse two"}};
    for (const auto& t : plainTimes)
        EXPECT_STREQ(plain.GetLyricsAtTime(state, t.seconds, t.firstCounts).CStr(), t.text) << t.seconds;
    EXPECT_STREQ(plain.GetLyricsAtPage(state, 1).CStr(), "Verse two");
    // An empty state gives empty text even with firstCounts set.
    EXPECT_STREQ(plain.GetLyricsAtTime(ClsPointer<ClsState>(), 1, true).CStr(), "");
}
