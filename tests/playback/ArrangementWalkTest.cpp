#include "data/Settings.h"
#include "tests/playback/ArrangementTestSupport.h"

#include <gtest/gtest.h>

namespace
{
const int64_t verse = 100, chorus = 101, end = 102;

struct Expected
{
    std::string file;
    uint64_t frame;
    uint64_t atMs;
};

void ExpectCalls(const std::vector<ClsRecordingMultiPlayer::Call>& calls, const std::vector<Expected>& expected)
{
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].file, expected[i].file) << i;
        EXPECT_EQ(calls[i].frame, expected[i].frame) << expected[i].file;
        EXPECT_EQ(calls[i].atMs, expected[i].atMs) << expected[i].file;
    }
}
} // namespace

// Each state's audio is handed over on the first tick at most 600 ms before
// its earliest region, at the frame its place in the walk gives it.
TEST_F(ArrangementPlayerTest, WalksTheArrangementHandingStatesOverAhead)
{
    MakePlayer();
    std::vector<int64_t> script = {chorus, end};
    controller.nothingToPlay = [&]
    {
        if (!script.empty() && Next(arrangement, script.front())) script.erase(script.begin());
    };
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    RunTo(17000);
    // Intro from 500 ms, Verse (vocals 250 ms early) from 2500, Chorus from
    // 10500 and End from 14500.
    ExpectCalls(audio->calls, {{"intro.ogg", 22050, 0},
                               {"verse.ogg", 110250, 1700},
                               {"verse-vocals.ogg", 99225, 1700},
                               {"chorus.ogg", 463050, 9900},
                               {"end.ogg", 639450, 13900}});
    for (const auto& call : audio->calls)
    {
        EXPECT_EQ(call.kind, call.file == "verse-vocals.ogg" ? 3 : 1);
        EXPECT_FLOAT_EQ(call.gain, 1.0f);
    }
    EXPECT_TRUE(script.empty());
    EXPECT_TRUE(player->currentState.IsEmpty());
    EXPECT_EQ(player->current.section, SectionOf(song, end));
}

TEST_F(ArrangementPlayerTest, TimesFollowThePathIntoTheTarget)
{
    TestSong description;
    description.sections = {{100, "Verse"}, {101, "Chorus"}, {102, "Bridge"}};
    description.states = {{1, "Start", 0.0, {}, {}},
                          {10, "A", 2.0, {{1, "a.ogg", 0.0}}, {}},
                          {11, "B", 1.0, {{1, "b.ogg", 0.0}}, {}},
                          {12, "C", 8.0, {{1, "c.ogg", 0.0}, {3, "c-vocals.ogg", -0.25}}, {}},
                          {13, "D", 8.0, {{1, "d.ogg", 0.0}}, {}}};
    description.transitions = {{1, 100, {10, 11, 12}}, {1, 101, {12}}, {1, 102, {13}}};
    song = BuildSong(description);
    arrangement = BuildArrangement(song, {100, 101, 102});
    struct
    {
        int64_t section;
        int64_t targetStart;
        int64_t lyricSwitch;
    } cases[] = {
        {verse, 3000, 2750}, // three states: the target after 2 s and 1 s
        {chorus, 0, -250},   // one state: the target is the next state
        {end, 0, 0},         // no vocals: the lyric moves on with the state
    };
    for (const auto& c : cases)
    {
        MakePlayer();
        ASSERT_TRUE(Next(arrangement, c.section));
        EXPECT_EQ(player->targetStart, c.targetStart) << c.section;
        EXPECT_EQ(player->lyricSwitch, c.lyricSwitch) << c.section;
    }
}

// The first state's earliest region starts half a second from now, its
// other regions after it as the offsets say.
TEST_F(ArrangementPlayerTest, FirstStateLeadInStartsHalfASecondAhead)
{
    TestSong description = DefaultSong();
    description.states[1].regions = {{1, "intro.ogg", 0.0}, {2, "intro-acoustic.ogg", -1.5}};
    song = BuildSong(description);
    arrangement = BuildArrangement(song, {verse});
    MakePlayer();
    audio->positionMs = 1000;
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    ExpectCalls(audio->calls, {{"intro.ogg", 132300, 1000}, {"intro-acoustic.ogg", 66150, 1000}});
    EXPECT_EQ(player->currentStart, 3000);
}

TEST_F(ArrangementPlayerTest, VocalsOfAnEntryWithoutThemAreNotQueued)
{
    MakePlayer();
    EntryOf(arrangement, verse)->playVocals = false;
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    RunTo(1700);
    ASSERT_EQ(audio->calls.size(), 2u);
    EXPECT_EQ(audio->calls[1].file, "verse.ogg");
}

// Regions join where their seconds put them: to the frame, not at the
// millisecond before (which is up to 44 frames early at every join).
TEST_F(ArrangementPlayerTest, RegionsJoinToTheFrame)
{
    TestSong description = DefaultSong();
    description.states[1].duration = 2.0109;
    description.states[2].regions = {{1, "verse.ogg", 0.0}, {3, "verse-vocals.ogg", -0.2501}};
    song = BuildSong(description);
    arrangement = BuildArrangement(song, {verse});
    MakePlayer();
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    RunTo(2000);
    // 22050 + round(2.0109 s) = 22050 + 88681; the vocals round(0.2501 s)
    // = 11029 frames before.
    ExpectCalls(audio->calls,
                {{"intro.ogg", 22050, 0}, {"verse.ogg", 110731, 1700}, {"verse-vocals.ogg", 99702, 1700}});
}

TEST_F(ArrangementPlayerTest, AnotherSongFollowsOnlyFromEnd)
{
    ClsPointer<ClsSong> other = BuildSong(DefaultSong());
    ClsPointer<ClsArrangement> next = BuildArrangement(other, {verse, chorus});
    MakePlayer();
    // Nothing current: the path from the song's first state decides.
    EXPECT_FALSE(Next(arrangement, chorus));
    EXPECT_TRUE(player->queued.arrangement.IsEmpty());
    EXPECT_TRUE(player->CanSetNext(arrangement, EntryOf(arrangement, verse), SectionOf(song, verse)));
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    EXPECT_FALSE(player->CanSetNext(next, EntryOf(next, verse), SectionOf(other, verse)));
    EXPECT_FALSE(Next(next, verse));
    EXPECT_EQ(player->queued.arrangement, arrangement);
    player->current.section = SectionOf(song, end);
    EXPECT_TRUE(Next(next, verse));
    EXPECT_EQ(player->queued.arrangement, next);
}

TEST_F(ArrangementPlayerTest, AcousticTrackFollowsTheMainSettingWhenAbsent)
{
    SetSetting("trackMain", ClsVariant::FromInt(0));
    MakePlayer();
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    EXPECT_EQ(audio->trackVolumes[ClsMultiPlayer::mainTrack], 0.0f);
    EXPECT_EQ(audio->trackVolumes[ClsMultiPlayer::acousticTrack], 0.0f);
    EXPECT_EQ(audio->trackVolumes[ClsMultiPlayer::vocalsTrack], 1.0f);
}

// The jump's target starts 3.5 s on, or later when its lead-in needs it.
TEST_F(ArrangementPlayerTest, JumpWaitsForTheLongestLeadIn)
{
    struct
    {
        double leadIn;
        int64_t delay;
    } cases[] = {{0.0, 3500}, {-5.0, 5000}};
    for (const auto& c : cases)
    {
        TestSong description = DefaultSong();
        description.states[3].regions = {{1, "chorus.ogg", 0.0}, {2, "chorus-acoustic.ogg", c.leadIn}};
        song = BuildSong(description);
        arrangement = BuildArrangement(song, {verse, chorus});
        MakePlayer();
        ASSERT_TRUE(Next(arrangement, verse));
        ASSERT_TRUE(player->Play());
        RunTo(5000);
        ASSERT_TRUE(player->JumpTo(arrangement, EntryOf(arrangement, chorus), SectionOf(song, chorus), ClsString(),
                                   {}, {}));
        EXPECT_EQ(player->nextStart, 5000 + c.delay);
        EXPECT_EQ(player->targetStart, 5000 + c.delay);
        RunTo(5000 + c.delay);
        ASSERT_GE(audio->calls.size(), 5u) << c.delay;
        EXPECT_EQ(audio->calls[3].file, "chorus.ogg");
        EXPECT_EQ(audio->calls[3].frame, (5000 + c.delay) * 441 / 10);
    }
}
