#include "PlayingQueueTestSupport.h"

#include <map>

namespace
{

struct CursorCase
{
    const char* name;
    std::vector<std::vector<int64_t>> items;
    // Run as section k starts (after the queue moved its cursors), and at the
    // first buffer of section k at which the player is committed to the next.
    std::map<size_t, Action> atStart;
    std::map<size_t, Action> whenCommitted;
    std::vector<Heard> heard;
    bool extraSections = false;
    // The last section plays out and the player stops.
    bool playsOut = true;
};

ClsPlayCursor At(int64_t section, int64_t row, int32_t mode = ClsPlayCursor::modeFull)
{
    return {section, row, mode, 0};
}

const Action setNextToPlayingRow = [](ClsPlayingListView& queue)
{ EXPECT_TRUE(queue.SetNextCursor(At(queue.current.section, queue.current.row))); };

const CursorCase cursorCases[] = {
    {"cue plays the item's rows in order, then the queue stops",
     {{verse, chorus, end}},
     {},
     {},
     {{"Verse", "Intro"}, {"Verse", "Verse"}, {"Chorus", "Chorus"}, {"End", "End"}}},
    {"repeat keeps next on the playing row until another is chosen",
     {{verse, chorus, end}},
     {{1,
       [](ClsPlayingListView& queue)
       {
           setNextToPlayingRow(queue);
           setNextToPlayingRow(queue);
           EXPECT_TRUE(queue.repeat);
       }},
      {3, [](ClsPlayingListView& queue) { EXPECT_TRUE(queue.SetNextCursor(At(0, 1))); }}},
     {},
     {{"Verse", "Intro"},
      {"Verse", "Verse"},
      {"Verse", "Verse"},
      {"Verse", "Verse"},
      {"Chorus", "Chorus"},
      {"End", "End"}}},
    {"a row lined up while committed follows the committed one",
     {{verse, chorus, bridge, end}},
     {},
     {{1, [](ClsPlayingListView& queue) { EXPECT_TRUE(queue.SetNextCursor(At(0, 3))); }}},
     {{"Verse", "Intro"}, {"Verse", "Verse"}, {"Chorus", "Chorus"}, {"End", "End"}}},
    {"a backward move while committed lines up the committed row again",
     {{verse, chorus, end}},
     {},
     {{1, [](ClsPlayingListView& queue) { queue.MoveNextCursor(true); }}},
     {{"Verse", "Intro"}, {"Verse", "Verse"}, {"Chorus", "Chorus"}, {"Chorus", "Chorus"}, {"End", "End"}}},
    {"a forward move before the commit skips a row",
     {{verse, chorus, bridge, end}},
     {{1, [](ClsPlayingListView& queue) { queue.MoveNextCursor(false); }}},
     {},
     {{"Verse", "Intro"}, {"Verse", "Verse"}, {"Bridge", "Bridge"}, {"End", "End"}}},
    {"talk plays the soft break down again and again, with no playing label",
     {{verse, chorus, end}},
     {{1, [](ClsPlayingListView& queue)
       { EXPECT_TRUE(queue.SetNextCursor(At(0, 0, ClsPlayCursor::modeTalk))); }}},
     {},
     {{"Verse", "Intro"}, {"Verse", "Verse"}, {"", "Soft Break Down"}, {"", "Soft Break Down"}},
     false,
     false},
    {"talk, then full, walks on to the end",
     {{verse, chorus, end}},
     {{1, [](ClsPlayingListView& queue)
       { EXPECT_TRUE(queue.SetNextCursor(At(0, 0, ClsPlayCursor::modeTalk))); }},
      {2, [](ClsPlayingListView& queue) { EXPECT_TRUE(queue.SetNextCursor(At(0, 0))); }}},
     {},
     {{"Verse", "Intro"},
      {"Verse", "Verse"},
      {"", "Soft Break Down"},
      {"Verse", "Verse"},
      {"Chorus", "Chorus"},
      {"End", "End"}}},
    {"soft stays with its song: the next item starts in full",
     {{verse, end}, {chorus, end}},
     {{1, [](ClsPlayingListView& queue)
       { EXPECT_TRUE(queue.SetNextCursor(At(0, 1, ClsPlayCursor::modeSoft))); }}},
     {},
     {{"Verse", "Intro"}, {"Verse", "Verse"}, {"End", "End"}, {"Chorus", "Chorus"}, {"End", "End"}}},
    {"soft plays the shortest soft section of the row's name",
     {{verse, chorus, bridge, end}},
     {{1, [](ClsPlayingListView& queue)
       { EXPECT_TRUE(queue.SetNextCursor(At(0, 1, ClsPlayCursor::modeSoft))); }}},
     {},
     {{"Verse", "Intro"},
      {"Verse", "Verse"},
      {"Chorus", "Soft Chorus"},
      {"Bridge", "Bridge"},
      {"End", "End"}}},
    {"end song goes to the item's end, and resume returns to what was next",
     {{verse, chorus, bridge, end}},
     {{1,
       [](ClsPlayingListView& queue)
       {
           EXPECT_TRUE(queue.CanReachEnd());
           EXPECT_TRUE(queue.SelectEnd());
           EXPECT_TRUE(queue.IsNextEnd());
           EXPECT_TRUE(queue.RecallIsSection());
       }}},
     {},
     {{"Verse", "Intro"}, {"Verse", "Verse"}, {"End", "End"}}},
    {"resume after end song plays the row that was next",
     {{verse, chorus, bridge, end}},
     {{1,
       [](ClsPlayingListView& queue)
       {
           EXPECT_TRUE(queue.SelectEnd());
           EXPECT_TRUE(queue.SetNextCursor(queue.recall));
       }}},
     {},
     {{"Verse", "Intro"}, {"Verse", "Verse"}, {"Chorus", "Chorus"}, {"Bridge", "Bridge"}, {"End", "End"}}},
    {"after an extra section play resumes after the last regular row",
     {{verse, chorus, end}},
     {{1, [](ClsPlayingListView& queue) { EXPECT_TRUE(queue.SetNextCursor(At(0, 3))); }}},
     {},
     {{"Verse", "Intro"}, {"Verse", "Verse"}, {"Bridge", "Bridge"}, {"Chorus", "Chorus"}, {"End", "End"}},
     true},
    {"after End the next item's first row follows",
     {{verse, end}, {chorus, end}},
     {},
     {},
     {{"Verse", "Intro"}, {"Verse", "Verse"}, {"End", "End"}, {"Chorus", "Chorus"}, {"End", "End"}}},
};

uint64_t BuffersFor(const CursorCase& c)
{
    // 50 ms buffers: the intros, every section and time to spare (a jump's
    // section waits 3.5 s).
    const double seconds = introSeconds * static_cast<double>(c.items.size()) +
                           sectionSeconds * static_cast<double>(c.heard.size()) + 3.5;
    return static_cast<uint64_t>(seconds * 20.0);
}
} // namespace

// Every rule that chooses what plays next, each checked at every section
// start by what is heard: the tone sounding in the section is the one of the
// row the queue labels as playing. The player reports first as it starts,
// while the song's intro plays into the first row.
TEST_F(PlayingQueueTest, CursorRulesPlayTheRowsTheyMark)
{
    SetSetting("talkVolume", ClsVariant::FromReal(0.5));
    for (const CursorCase& c : cursorCases)
    {
        SCOPED_TRACE(c.name);
        SetSetting("alwaysShowExtraSections", ClsVariant::FromInt(c.extraSections ? 1 : 0));
        MakePlayer();
        played = 0;
        Queue(c.items);
        ExpectHeard(PlayAndRecord(BuffersFor(c), c.atStart, c.whenCommitted), c.heard, c.playsOut);
        if (!c.playsOut) continue;
        // The last section played out: the queue is cued at its start again.
        EXPECT_FALSE(player->playing);
        EXPECT_EQ(screen.stops, 1);
        EXPECT_TRUE(queue->next.SameRow(At(0, 0)));
    }
}

// Talk turns the music down to the talk volume while the soft break down
// plays on.
TEST_F(PlayingQueueTest, TalkPlaysTheSoftBreakDownAtTheTalkVolume)
{
    SetSetting("talkVolume", ClsVariant::FromReal(0.25));
    Queue({{verse, chorus, end}});
    const std::vector<SectionStart> starts =
        PlayAndRecord(140,
                      {{1, [](ClsPlayingListView& queue)
                        { EXPECT_TRUE(queue.SetNextCursor(At(0, 0, ClsPlayCursor::modeTalk))); }}},
                      {});
    ExpectHeard(starts, {{"Verse", "Intro"}, {"Verse", "Verse"}, {"", "Soft Break Down"}}, false);
    ASSERT_GE(starts.size(), 3u);
    const double full = AmplitudeAfter(starts[1].heardFrames, 440.0);
    const double talking = AmplitudeAfter(starts[2].heardFrames, 330.0);
    ASSERT_GT(full, 0.1);
    EXPECT_NEAR(talking / full, 0.25, 0.05);
    EXPECT_EQ(queue->DisplayedMode(), ClsPlayCursor::modeTalk);
    EXPECT_TRUE(queue->HasTalkSection());
}

// Soft keeps a section already named with "Soft"; of candidates of equal
// length the first found wins, arrangement sections before extra ones.
TEST_F(PlayingQueueTest, SoftTakesTheFirstOfTheShortestSoftSections)
{
    ClsPointer<ClsArrangement> arrangement = Arrangement({verse, chorus, bridge, end});
    // As long as the extra section "Soft Chorus", and found before it.
    EntryOf(arrangement, bridge)->name = ClsString::FromText("Soft Chorus");
    const ClsPlayCursor soft = At(0, 1, ClsPlayCursor::modeSoft);
    ClsArrangementSelection selection;
    selection.arrangement = arrangement;
    selection.arrangementSection = EntryOf(arrangement, chorus);
    selection.section = SectionOf(song, chorus);
    EXPECT_FLOAT_EQ(queue->SectionForMode(soft, selection), 1.0f);
    EXPECT_EQ(selection.arrangementSection, EntryOf(arrangement, bridge));
    EXPECT_EQ(selection.section, SectionOf(song, bridge));

    selection.arrangementSection.Release();
    selection.section = SectionOf(song, softChorus);
    EXPECT_FLOAT_EQ(queue->SectionForMode(soft, selection), 1.0f);
    EXPECT_TRUE(selection.arrangementSection.IsEmpty());
    EXPECT_EQ(selection.section, SectionOf(song, softChorus));
}
