#include "PlayingQueueTestSupport.h"

#include "library/ArrangementSimple.h"
#include "library/DatabaseUpgrade.h"

// The queue marks only rows the player takes. Cued while stopped, a first
// row that the song cannot start with (the player's SetNext refuses it)
// keeps its plain look. While playing, a row the current section cannot
// lead into is passed over for the next one it can, and what is heard
// follows the labels.
TEST_F(PlayingQueueTest, ARowThePlayerCannotReachIsNeverMarkedNext)
{
    WriteSecondTracks();
    TestSong noWayIn = ToneSong({{verse, bridge}}, true, 2);
    std::erase_if(noWayIn.transitions,
                  [](const TestTransition& way) { return way.from == 1 && way.section == verse; });
    song = BuildSong(noWayIn);
    Queue({{verse, bridge, chorus, end}});
    EXPECT_TRUE(player->queued.section.IsEmpty());
    for (int64_t row = 0; row < 4; ++row)
        EXPECT_EQ(StatusOf(0, row), "") << row;

    MakePlayer();
    song = BuildSong(ToneSong({{verse, bridge}}, true, 2));
    Queue({{verse, bridge, chorus, end}});
    EXPECT_EQ(StatusOf(0, 0), "Next");
    const std::vector<SectionStart> starts = PlayAndRecord(240,
                                                           {{1,
                                                             [this](ClsPlayingListView&)
                                                             {
                                                                 EXPECT_EQ(StatusOf(0, 1), "");
                                                                 EXPECT_EQ(StatusOf(0, 2), "Next");
                                                             }}},
                                                           {});
    ExpectHeard(starts, {{"Verse", "Intro"}, {"Verse", "Verse"}, {"Chorus", "Chorus"}, {"End", "End"}});
}

// A forward press while the player is committed lines up a row after the
// one found; the player must be able to go on into it from there.
TEST_F(PlayingQueueTest, ARowLinedUpWhileCommittedIsOneThePlayerCanReach)
{
    song = BuildSong(ToneSong({{chorus, bridge}}));
    Queue({{verse, chorus, verse, bridge, end}});
    const std::vector<SectionStart> starts = PlayAndRecord(240, {},
                                                           {{1, [this](ClsPlayingListView& queue)
                                                             {
                                                                 queue.MoveNextCursor(false);
                                                                 EXPECT_EQ(StatusOf(0, 3), "");
                                                                 EXPECT_EQ(StatusOf(0, 4), "Lined Up");
                                                             }}});
    ExpectHeard(starts, {{"Verse", "Intro"}, {"Verse", "Verse"}, {"Chorus", "Chorus"}, {"End", "End"}});
}

// The arrow keys' countdown counts to when the lined-up row can start, not
// from the clock's zero.
TEST_F(PlayingQueueTest, ARowLinedUpByTheArrowsKeepsTheQueuedEndTime)
{
    Queue({{verse, chorus, bridge, end}});
    bool checked = false;
    screen.sectionStarted = nullptr;
    EXPECT_TRUE(Play(
        120,
        [&]
        {
            if (checked || queue->current.row != 0 || player->PositionMs() < 1600 || !player->NextCommitted())
                return;
            queue->MoveNextCursor(false);
            ASSERT_TRUE(queue->linedUp.IsSet());
            EXPECT_EQ(queue->linedUp.time, player->QueuedEndMs());
            EXPECT_GT(queue->linedUp.time, static_cast<int64_t>(player->PositionMs()));
            checked = true;
        },
        [&] { return checked; }));
    EXPECT_TRUE(checked);
}

// An item whose last section is not "End" hands over to the next song as
// End does: its last section plays out whole and the next song walks in
// straight after it, with no stop between them. (The player stopped once
// the section had played out and started the next item afresh: some 0.7 s
// of silence between the songs.)
TEST_F(PlayingQueueTest, ASongWithoutEndStillHandsOnToTheNextItem)
{
    Queue({{verse, chorus}, {bridge, end}});
    const std::vector<SectionStart> starts = PlayAndRecord(400, {}, {}, 1);
    const std::vector<float> left = Channel(device->Recording(), 2, 0);
    const auto sounding = [](float sample) { return std::fabs(sample) > 0.01f; };
    const auto first = static_cast<uint64_t>(std::find_if(left.begin(), left.end(), sounding) - left.begin());
    const auto last = static_cast<uint64_t>(left.rend() - std::find_if(left.rbegin(), left.rend(), sounding));
    EXPECT_LE(LongestQuiet(left, first, last, framesPerSecond / 100, 0.003), framesPerSecond / 50);
    ExpectHeard(starts, {{"Verse", "Intro"},
                         {"Verse", "Verse"},
                         {"Chorus", "Chorus"},
                         {"Bridge", "Intro"},
                         {"Bridge", "Bridge"},
                         {"End", "End"}});
}

// A current row whose section has no known length past its start (the
// player holds nothing after it) shows its bar whole instead of dividing by
// nothing.
TEST_F(PlayingQueueTest, TheProgressOfASectionWhoseEndIsItsStartIsWhole)
{
    song = BuildSong(ToneSong({}, false));
    Queue({{verse, chorus, end}});
    ASSERT_EQ(player->QueuedEndMs(), player->SectionStartMs());
    queue->current = queue->next;
    queue->RefreshRows();
    const ClsPlayingListRowView& row = *queue->RowAt(0, 0);
    EXPECT_EQ(row.Status(), ClsString::FromText("Play & Repeat"));
    EXPECT_TRUE(std::isfinite(row.Bar().value));
    EXPECT_DOUBLE_EQ(row.Bar().value, row.FinalWidth());
}

// Playlist items copied for play carry their arrangement only as its
// summary: that is what names the arrangement to queue.
TEST_F(PlayingQueueTest, PlaylistItemsQueueTheArrangementsOfTheirSummaries)
{
    ClsString error;
    ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
    ASSERT_TRUE(song->Insert());
    ClsPointer<ClsArrangement> stored = BuildArrangement(song, {verse, chorus, end});
    stored->song.Release();
    stored->name = ClsString::FromText("Tones");
    ASSERT_TRUE(stored->Insert());
    auto songItem = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem());
    songItem->arrangement = ClsPointer<ClsArrangementSimple>::FromObject(new ClsArrangementSimple());
    songItem->arrangement->id = stored->id;
    auto colourItem = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem());
    colourItem->colourFrom = 0x10203000;
    ClsList<ClsPointer<ClsPlaylistItem>> items;
    items.Append(songItem);
    items.Append(colourItem);
    ASSERT_TRUE(queue->QueuePlaylistItems(items));
    ASSERT_EQ(queue->QueueLength(), 2u);
    ASSERT_EQ(queue->GetRowCount(0), 3u);
    EXPECT_EQ(queue->RowAt(0, 0)->MainText().Text(), ClsString::FromText("Verse"));
    EXPECT_EQ(StatusOf(0, 0), "Next");
    EXPECT_EQ(queue->RowAt(1, 0)->MainText().Text(), ClsString::FromText(" "));
}

// Clearing an empty queue leaves everything as it was; clearing a queue
// empties it and unsets every cursor, each in Full: keeping next's mode
// carried a song's Talk or Soft into the next queue.
TEST_F(PlayingQueueTest, ClearQueueUnsetsTheCursorsInFull)
{
    queue->next = {0, 1, ClsPlayCursor::modeSoft, 5};
    queue->ClearQueue();
    EXPECT_TRUE(queue->next.SamePlace({0, 1, ClsPlayCursor::modeSoft, 0}));

    Queue({{verse, chorus, end}});
    ASSERT_TRUE(queue->SetNextCursor({0, 1, ClsPlayCursor::modeSoft, 0}));
    EXPECT_EQ(StatusOf(0, 1), "Next");
    queue->ClearQueue();
    EXPECT_EQ(queue->QueueLength(), 0u);
    EXPECT_EQ(queue->SectionCount(), 0u);
    for (const ClsPlayCursor* cursor :
         {&queue->current, &queue->next, &queue->linedUp, &queue->resume, &queue->recall, &queue->preview})
    {
        EXPECT_FALSE(cursor->IsSet());
        EXPECT_EQ(cursor->mode, ClsPlayCursor::modeFull);
    }
    EXPECT_TRUE(player->queued.section.IsEmpty());
}
