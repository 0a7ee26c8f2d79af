#include "PlayingQueueTestSupport.h"

#include "support/DrawingHarness.h"

namespace
{
ClsPlayCursor At(int64_t section, int64_t row, int32_t mode = ClsPlayCursor::modeFull)
{
    return {section, row, mode, 0};
}
} // namespace

class PlayingQueueRowsTest : public PlayingQueueTest
{
protected:
    void Tap(int64_t section, int64_t row) { TapRow(*queue, section, row, *harness); }
    // The lyrics the player showed, in order.
    std::vector<std::string> Lyrics() const { return display.Of("lyric:"); }

    ClsRecordingDisplay display;
};

// Tapping the playing row once plays it once more; tapping it again keeps
// it repeating. Each choice is told to the playing screen.
TEST_F(PlayingQueueRowsTest, TapsOnThePlayingRowRepeatIt)
{
    Queue({{verse, chorus, end}});
    const std::vector<SectionStart> starts = PlayAndRecord(160,
                                                           {{1,
                                                             [this](ClsPlayingListView&)
                                                             {
                                                                 Tap(0, 0);
                                                                 EXPECT_EQ(StatusOf(0, 0), "Play & Repeat");
                                                                 Tap(0, 0);
                                                                 EXPECT_EQ(StatusOf(0, 0), "Keep Repeating");
                                                                 EXPECT_EQ(screen.nextChanges, 2);
                                                             }}},
                                                           {});
    ExpectHeard(starts, {{"Verse", "Intro"}, {"Verse", "Verse"}, {"Verse", "Verse"}, {"Verse", "Verse"}},
                false);
}

// A row the player cannot go on to from what plays is grey and a tap leaves
// the queue as it was.
TEST_F(PlayingQueueRowsTest, AGreyRowCannotBeSelected)
{
    song = BuildSong(ToneSong({{verse, bridge}}));
    Queue({{verse, chorus, bridge, end}});
    const std::vector<SectionStart> starts = PlayAndRecord(120,
                                                           {{1,
                                                             [this](ClsPlayingListView& queue)
                                                             {
                                                                 EXPECT_FALSE(queue.RowAt(0, 2)->selectable);
                                                                 EXPECT_TRUE(queue.RowAt(0, 1)->selectable);
                                                                 Tap(0, 2);
                                                                 EXPECT_TRUE(queue.next.SameRow(At(0, 1)));
                                                                 EXPECT_EQ(StatusOf(0, 2), "");
                                                                 EXPECT_EQ(screen.nextChanges, 0);
                                                             }}},
                                                           {});
    ExpectHeard(starts, {{"Verse", "Intro"}, {"Verse", "Verse"}, {"Chorus", "Chorus"}}, false);
}

// While stopped, a double tap shows a row's words; each further tap on it
// turns a page, past the last back to the first; a double tap again hides
// them. Every tap also makes the row the next one.
TEST_F(PlayingQueueRowsTest, TapsWhileStoppedPreviewTheRowsPages)
{
    player->displays.Append(&display);
    Queue({{verse, chorus, end}});
    Tap(0, 1);
    EXPECT_TRUE(queue->next.SameRow(At(0, 1)));
    EXPECT_FALSE(queue->preview.IsSet());
    Tap(0, 1);
    ASSERT_TRUE(queue->preview.SameRow(At(0, 1)));
    EXPECT_EQ(Lyrics().back(), "lyric:Chorus line");
    for (const char* page : {"lyric:Chorus line 2", "lyric:Chorus line"})
    {
        harness->Advance(ClsPlayingListView::doubleTapMs);
        Tap(0, 1);
        EXPECT_EQ(Lyrics().back(), page);
    }
    // Another row's page 0, its pages counted afresh.
    harness->Advance(ClsPlayingListView::doubleTapMs);
    Tap(0, 0);
    EXPECT_TRUE(queue->preview.SameRow(At(0, 0)));
    EXPECT_EQ(Lyrics().back(), "lyric:Verse line");
    Tap(0, 2);
    EXPECT_FALSE(queue->preview.IsSet());
    EXPECT_EQ(Lyrics().back(), "lyric:");
}

// The queue as the operator sees it: a song's rows with every label of a
// cued queue, its extra sections, a colour item and a pause.
TEST_F(PlayingQueueRowsTest, TheQueueShowsItsRowsAndLabels)
{
    SetSetting("alwaysShowExtraSections", ClsVariant::FromInt(1));
    ClsPointer<ClsArrangement> arrangement = Arrangement({verse, chorus, bridge, end});
    arrangement->song->title = ClsString::FromText("Tones");
    queue->AppendItem({arrangement});
    queue->AppendItem({ClsPointer<ClsArrangement>(), ClsString(), {40, 90, 200}, {10, 10, 40}});
    queue->AppendItem({});
    queue->CueQueue();
    queue->current = At(0, 0);
    queue->next = At(0, 1);
    queue->linedUp = At(0, 2);
    queue->preview = At(0, 3);
    queue->RefreshRows();
    harness->Advance(1000);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/playing-queue"));

    queue->Scroll().SetScrollOffset(10000);
    queue->current = At(1, 0);
    queue->next = At(2, 0);
    queue->linedUp = ClsPlayCursor();
    queue->preview = ClsPlayCursor();
    queue->RefreshRows();
    harness->Advance(1000);
    EXPECT_EQ(StatusOf(1, 0), "Showing");
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/playing-queue-items"));
}

// A picture or colour item's 100 x 64 thumbnail shows whole: its row is as
// tall as the thumbnail.
TEST_F(PlayingQueueRowsTest, APictureRowHoldsItsWholeThumbnail)
{
    queue->AppendItem({ClsPointer<ClsArrangement>(), ClsString(), {40, 90, 200}, {10, 10, 40}});
    queue->AppendItem({});
    queue->CueQueue();
    queue->RefreshRows();
    harness->Advance(1000);
    harness->Build();
    EXPECT_EQ(queue->RowAt(0, 0)->FinalHeight(), ClsPlayingListRowView::thumbnailHeight);
}
