#include "PlayingScreenTestSupport.h"

#include "toolkit/KeyboardManager.h"

#include <cmath>
#include <functional>

// A service as the operator runs it from the playing screen: two songs of
// two tracks each, every file with a tone of its own (the second song's in
// a folder of its own), the keys and buttons pressed as the sound is pulled,
// and what is heard checked against what the screen marks.
namespace
{
using Keys = ClsKeyboardManager;

class PlayingServiceTest : public PlayingScreenTest
{
protected:
    void SetUp() override
    {
        PlayingScreenTest::SetUp();
        ViewPointerState().dialogHost = harness->root->Self();
        WriteSecondTracks();
        song = BuildSong(ToneSong({}, true, 2));
    }
    void TearDown() override
    {
        ClsMessageView::ReleaseShared();
        PlayingScreenTest::TearDown();
    }
    // The second song, its intro's file under the name given.
    ClsPointer<ClsSong> SecondSong(const std::string& introFile = "intro.ogg")
    {
        WriteToneFiles(secondDirectory, introFile, secondSongRatio, false);
        WriteToneFiles(secondDirectory, introFile, secondSongRatio, true);
        return BuildSong(SecondToneSong(introFile, 2));
    }
    // A fresh player and an empty queue.
    void Afresh()
    {
        NewPlayer();
        played = 0;
        view->queueView.ClearQueue();
    }
    // Afresh, the song's arrangement of the sections queued, and after it,
    // in a playlist, the second song's of its verse and End; Return.
    void StartService(const std::vector<int64_t>& sections, bool playlist)
    {
        Afresh();
        QueueSong(song, sections);
        if (playlist) QueueSong(SecondSong(), {verse, end});
        harness->Key(Keys::keyReturn);
    }
    // Pulls buffer by buffer until done holds, at most the buffers given and
    // while the output plays; whether it came to hold. The first buffer at
    // which the transport shows the stopped look is kept.
    bool PullUntil(const std::function<bool()>& done, int32_t buffers)
    {
        for (int32_t count = 0; count < buffers && audio->Output().IsPlaying(); ++count)
        {
            if (done()) return true;
            Pull(1);
            if (stoppedAt == 0 && !player->playing && !player->idle) stoppedAt = HeardFrames();
        }
        return done();
    }
    // Pulls until the player stops and a second after, and checks that the
    // stop was shown only once the sound had ended.
    void PullToTheStop(int32_t buffers)
    {
        stoppedAt = 0;
        ASSERT_TRUE(PullUntil([this] { return !player->playing && !player->idle; }, buffers));
        PullUntil([] { return false; }, 20);
        EXPECT_LE(LastSoundingFrame(), stoppedAt + framesPerSecond / 20)
            << "the stop showed " << static_cast<double>(LastSoundingFrame() - stoppedAt) / framesPerSecond
            << " s before the sound ended";
        EXPECT_EQ(Right(), "Start");
    }
    // Pulls until the player has begun the section's state (past the walk
    // into it, which the screen already marks as playing) and is not yet
    // committed to what follows.
    bool PullToSectionStart(const std::string& section)
    {
        return PullUntil(
            [&]
            {
                return !player->currentState.IsEmpty() &&
                       player->currentState->name.EqualsText(section.c_str()) && !player->NextCommitted();
            },
            200);
    }
    // A little way into the section.
    void PullIntoSection(const std::string& section)
    {
        ASSERT_TRUE(PullToSectionStart(section)) << section;
        Pull(4);
    }
    // The sections heard from the frame on, by name.
    std::vector<std::string> NamesHeard(uint64_t from)
    {
        std::vector<std::string> names;
        for (const auto& [name, seconds] : SectionsHeard(from))
            names.push_back(name);
        return names;
    }
    bool MessageShown() { return harness->root->ActiveModal() != nullptr; }

    uint64_t stoppedAt = 0;
};

struct BackToBackCase
{
    const char* name;
    bool secondFirst;
    // The second song's intro file: a name the first song also has, or one
    // of its own.
    const char* secondIntro;
    // Pressed in the first song's verse: Soft, or Talk and then, in the
    // talk, Full; or nothing.
    const char* pressed;
    std::vector<std::string> heard;
};

// Songs handed straight to one another, with nothing between them, whatever
// the way into the second holds (its intro, then its section) and whatever
// mode is in force: each file comes from its own song, the second song is
// marked as playing from its intro on and plays in full, and the service
// ends with Start shown in silence. (The second song's intro was sought in
// the first song's folder: the first song's intro was heard in its place,
// or, with a name the first song did not have, playback stopped without a
// word; while its intro sounded the first song's End was marked.)
TEST_F(PlayingServiceTest, SongsBackToBackPlayEachFileFromItsOwnSong)
{
    const auto then = [](std::vector<std::string> first)
    {
        first.insert(first.end(), {"2 Intro", "2 Verse", "2 End"});
        return first;
    };
    const BackToBackCase cases[] = {
        {"the first song's intro file has the same name", false, "intro.ogg", "",
         then({"Intro", "Verse", "Chorus", "End"})},
        {"the second song first, its intro a name of its own",
         true,
         "intro-2.ogg",
         "",
         {"2 Intro", "2 Verse", "2 End", "Intro", "Verse", "Chorus", "End"}},
        {"soft in the first song's verse", false, "intro-2.ogg", "Soft",
         then({"Intro", "Verse", "Soft Chorus", "End"})},
        {"talk in the first song's verse, then full", false, "intro.ogg", "Talk",
         then({"Intro", "Verse", "Soft Break Down", "Chorus", "End"})},
    };
    SetSetting("talkVolume", ClsVariant::FromReal(0.5));
    for (const BackToBackCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        Afresh();
        const ClsPointer<ClsSong> other = SecondSong(entry.secondIntro);
        // The first song's arrangement has a chorus, the second's not.
        const std::vector<int64_t> first{verse, chorus, end};
        const std::vector<int64_t> second{verse, end};
        if (entry.secondFirst) QueueSong(other, second);
        QueueSong(song, first);
        if (!entry.secondFirst) QueueSong(other, second);
        harness->Key(Keys::keyReturn);
        ASSERT_TRUE(player->playing);
        const std::string pressed = entry.pressed;
        if (!pressed.empty()) PullIntoSection("Verse");
        if (pressed == "Soft") ASSERT_TRUE(Press(view->softButton));
        if (pressed == "Talk")
        {
            ASSERT_TRUE(Press(view->talkButton));
            PullIntoSection("Soft Break Down");
            ASSERT_TRUE(Press(view->fullButton));
        }
        // The song after walks in: its first row is marked from its intro on,
        // as the first song's was.
        ASSERT_TRUE(PullUntil([this] { return view->queueView.current.section == 1; }, 600));
        EXPECT_EQ(ScreenPlayingRow(), "Verse");
        const uint64_t marked = HeardFrames();
        PullToTheStop(900);
        EXPECT_FALSE(MessageShown());
        EXPECT_EQ(NamesHeard(0), entry.heard);
        EXPECT_EQ(ToneHeardAfter(marked), entry.secondFirst ? "Intro" : "2 Intro");
    }
}

struct WalkInChoiceCase
{
    // The state sounding when the key or button is pressed: the intro, the
    // walk into the cued verse, or the verse as its start comes.
    const char* during;
    const char* pressed;
    std::vector<std::string> heard;
};

// A choice made while the song walks in (its intro sounds, or the verse is
// reached but not yet heard) is what follows the cued row, as it is made
// later in the row's own section: Soft takes the soft chorus once, Down
// moves on to End. (Pressed in the intro, both were refused, and a row the
// intro had a way into would have taken the cued verse's place; pressed as
// the verse came, Soft was lined up behind the full chorus, which played
// twice, and Down was lost.)
TEST_F(PlayingServiceTest, AChoiceWhileTheSongWalksInIsWhatFollowsTheCuedRow)
{
    const std::vector<WalkInChoiceCase> cases = {
        {"Intro", "Soft", {"Intro", "Verse", "Soft Chorus", "End"}},
        {"Verse", "Soft", {"Intro", "Verse", "Soft Chorus", "End"}},
        {"Intro", "Down", {"Intro", "Verse", "End"}},
        {"Verse", "Down", {"Intro", "Verse", "End"}},
    };
    for (const WalkInChoiceCase& entry : cases)
    {
        SCOPED_TRACE(std::string(entry.pressed) + " during " + entry.during);
        StartService({verse, chorus, end}, false);
        // Not PullIntoSection: the player is committed to the verse from
        // the start of the walk until the verse is heard.
        ASSERT_TRUE(PullUntil(
            [&]
            { return !player->currentState.IsEmpty() && player->currentState->name.EqualsText(entry.during); },
            200));
        Pull(2);
        ASSERT_EQ(ScreenPlayingRow(), "Verse");
        if (std::string(entry.pressed) == "Soft")
            ASSERT_TRUE(Press(view->softButton));
        else
            harness->Key(Keys::keyDown);
        PullToTheStop(900);
        EXPECT_EQ(NamesHeard(0), entry.heard);
    }
}

struct CannotPlayCase
{
    const char* name;
    // The file removed once the service is queued, in the second song's
    // folder or the first's, and the queue's items: 1 the first song, 2
    // the second.
    const char* removed;
    bool secondSongs;
    std::vector<int32_t> items;
    std::vector<std::string> heard;
    const char* told;
};

// A file that cannot be played ends nothing early: the section sounding
// plays out whole, the screen names the song and the file, and the service
// goes on with the next item, straight on from what sounds, or stops once
// the sound has ended. (Playback stopped as the failing section was handed
// over, 0.8 s before it was due: the section sounding was cut, and the rest
// of the service did not play. Later, a song whose intro failed as it was
// handed over still held the walk, which refused the song after it: that
// one started afresh from a stop, after most of a second of silence.)
TEST_F(PlayingServiceTest, AFileThatCannotBePlayedEndsNothingEarly)
{
    const CannotPlayCase cases[] = {
        {"a section of the song playing", "101.ogg", false, {1, 2},
         {"Intro", "Verse", "2 Intro", "2 Verse", "2 End"}, "\"101.ogg\" of Test Song"},
        {"the intro of the song after the last", "intro.ogg", true, {1, 2},
         {"Intro", "Verse", "Chorus", "End"}, "\"intro.ogg\" of Second Song"},
        {"the intro of a song between two", "intro.ogg", true, {1, 2, 1},
         {"Intro", "Verse", "Chorus", "End", "Intro", "Verse", "Chorus", "End"}, "\"intro.ogg\" of Second Song"},
        {"the intro of two songs after the last", "intro.ogg", true, {1, 2, 2},
         {"Intro", "Verse", "Chorus", "End"}, "\"intro.ogg\" of Second Song"},
    };
    for (const CannotPlayCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        Afresh();
        WriteToneFiles("Song", "intro.ogg", 1.0, false);
        const ClsPointer<ClsSong> other = SecondSong();
        for (const int32_t item : entry.items)
            QueueSong(item == 1 ? song : other, item == 1 ? std::vector<int64_t>{verse, chorus, end}
                                                         : std::vector<int64_t>{verse, end});
        const std::string folderOfFile = entry.secondSongs ? secondDirectory : "Song";
        ASSERT_TRUE(std::filesystem::remove(folder.Path() + "audio/" + folderOfFile + "/" + entry.removed));
        harness->Key(Keys::keyReturn);
        ASSERT_TRUE(PullUntil([this] { return MessageShown(); }, 300));
        auto* message = dynamic_cast<ClsMessageView*>(harness->root->ActiveModal());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(std::string(message->Title().Text().CStr()), "Cannot Play");
        const std::string text = message->Message().Text().CStr();
        EXPECT_NE(text.find(entry.told), std::string::npos) << text;
        EXPECT_EQ(text.find(folder.Path()), std::string::npos) << text;
        ClsMessageView::ReleaseShared();
        PullToTheStop(900);
        EXPECT_EQ(NamesHeard(0), entry.heard);
        for (const auto& [name, seconds] : SectionsHeard(0))
            EXPECT_NEAR(seconds, name.find("Intro") != std::string::npos ? introSeconds : sectionSeconds, 0.25)
                << name << " cut";
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        const auto first = static_cast<uint64_t>(
            std::find_if(left.begin(), left.end(), [](float sample) { return std::fabs(sample) > 0.01f; }) -
            left.begin());
        const uint64_t quiet = LongestQuiet(left, first, LastSoundingFrame(), framesPerSecond / 100, 0.003);
        EXPECT_LE(quiet, framesPerSecond / 50) << static_cast<double>(quiet) / framesPerSecond << " s of silence";
        EXPECT_EQ(Left(), "Clear");
        EXPECT_EQ(Right(), "Start");
    }
}

// A song whose first file cannot be played when started stops at once, and
// says so on the screen.
TEST_F(PlayingServiceTest, ASongThatCannotStartIsToldOnTheScreen)
{
    const ClsPointer<ClsSong> other = SecondSong();
    ASSERT_TRUE(std::filesystem::remove(folder.Path() + "audio/" + secondDirectory + "/intro.ogg"));
    QueueSong(other, {verse, end});
    harness->Key(Keys::keyReturn);
    ASSERT_TRUE(MessageShown());
    auto* message = dynamic_cast<ClsMessageView*>(harness->root->ActiveModal());
    ASSERT_NE(message, nullptr);
    const std::string text = message->Message().Text().CStr();
    EXPECT_NE(text.find("\"intro.ogg\" of Second Song"), std::string::npos) << text;
    EXPECT_FALSE(player->playing);
    EXPECT_EQ(Left(), "Clear");
    EXPECT_EQ(Right(), "Start");
}

// Talk pressed on a cued song whose talk section cannot be reached from
// its beginning is refused, and leaves everything as it was: Full keeps its
// ring, the first row stays next, and the song plays at the full level (the
// talk volume, set by the test of the refused row, stayed in force).
TEST_F(PlayingServiceTest, ARefusedTalkLeavesTheLevelModeAndMarks)
{
    SetSetting("talkVolume", ClsVariant::FromReal(0.5));
    TestSong noWayIntoTalk = ToneSong({}, true, 2);
    std::erase_if(noWayIntoTalk.transitions,
                  [](const TestTransition& way) { return way.from == 1 && way.section == talk; });
    song = BuildSong(noWayIntoTalk);
    QueueSong({verse, chorus, end});
    const float level = player->level;
    ASSERT_TRUE(Press(view->talkButton));
    EXPECT_TRUE(Ringed(view->fullButton));
    EXPECT_FALSE(Ringed(view->talkButton));
    EXPECT_EQ(view->queueView.next.mode, ClsPlayCursor::modeFull);
    EXPECT_EQ(ScreenStatusOf(0, 0), "Next");
    EXPECT_EQ(player->level, level);
    harness->Key(Keys::keyReturn);
    // The verse's level was set by the cue, the chorus's as it was handed
    // over while the verse played: both in full.
    ASSERT_TRUE(PullToSectionStart("Verse"));
    const uint64_t verseFrom = HeardFrames();
    ASSERT_TRUE(PullToSectionStart("Chorus"));
    const uint64_t chorusFrom = HeardFrames();
    PullToTheStop(400);
    const double ratio = AmplitudeAfter(verseFrom, 440.0) / AmplitudeAfter(chorusFrom, 550.0);
    EXPECT_NEAR(20.0 * std::log10(ratio), 0.0, 0.5) << "the verse against the chorus, in dB";
}
// Talk chosen while End is next: the talk goes round at the talk level for
// as long as the operator talks, with the transport showing it plays, and
// Escape fades it; in a playlist Full then plays End and the next song.
// (The talk ended after its first round, Start shown while the second still
// sounded; in a playlist the round was cut short for the next song.)
TEST_F(PlayingServiceTest, TalkChosenWhileEndIsNextGoesRoundUntilTheOperatorEndsIt)
{
    SetSetting("talkVolume", ClsVariant::FromReal(0.5));
    for (const bool playlist : {false, true})
    {
        SCOPED_TRACE(playlist ? "in a playlist" : "alone");
        StartService({verse, end}, playlist);
        PullIntoSection("Verse");
        ASSERT_EQ(NextSection(), "End");
        ASSERT_TRUE(Press(view->talkButton));
        // Three rounds of the talk and more.
        stoppedAt = 0;
        PullUntil([] { return false; }, 160);
        EXPECT_EQ(stoppedAt, 0u) << "stopped while the talk sounded";
        const auto runs = SectionsHeard(0);
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[2].first, "Soft Break Down");
        EXPECT_GT(runs[2].second, 2.5 * sectionSeconds);
        EXPECT_GT(LevelBefore(HeardFrames()), 0.1);
        if (playlist)
        {
            ASSERT_TRUE(Press(view->fullButton));
            PullToTheStop(600);
            EXPECT_EQ(NamesHeard(0), (std::vector<std::string>{"Intro", "Verse", "Soft Break Down", "End",
                                                               "2 Intro", "2 Verse", "2 End"}));
            continue;
        }
        const double talking = LevelBefore(HeardFrames());
        harness->Key(Keys::keyEscape);
        EXPECT_EQ(Left(), "Stop") << "Escape fades the talk";
        Pull(10);
        const double fading = LevelBefore(HeardFrames());
        EXPECT_LT(fading, talking);
        EXPECT_GT(fading, 0.0);
        harness->Key(Keys::keyEscape);
        harness->Key(Keys::keyEscape);
        PullToTheStop(200);
    }
}

// The last section of a song without End plays once and whole: alone, Start
// shows once its sound has ended; in a playlist the next song follows it.
// (It went round again, Start shown as the second round sounded; in a
// playlist the round was cut short for the next song.)
TEST_F(PlayingServiceTest, TheLastSectionOfASongWithoutEndPlaysOutWhole)
{
    for (const bool playlist : {false, true})
    {
        SCOPED_TRACE(playlist ? "in a playlist" : "alone");
        StartService({verse, chorus}, playlist);
        PullToTheStop(600);
        std::vector<std::string> expected = {"Intro", "Verse", "Chorus"};
        if (playlist) expected.insert(expected.end(), {"2 Intro", "2 Verse", "2 End"});
        const auto runs = SectionsHeard(0);
        std::vector<std::string> names;
        for (const auto& [name, seconds] : runs)
        {
            names.push_back(name);
            if (name == "Chorus") EXPECT_NEAR(seconds, sectionSeconds, 0.25);
        }
        EXPECT_EQ(names, expected);
    }
}

// Started on a cue the player refused (a first row the song has no way
// into), the player reports at once that it has nothing to play: the screen
// marks no row playing, and shows the stopped transport.
TEST_F(PlayingServiceTest, APlayerStartedOnARefusedCueMarksNoRowPlaying)
{
    TestSong noWayIn = ToneSong({}, true, 2);
    std::erase_if(noWayIn.transitions,
                  [](const TestTransition& way) { return way.from == 1 && way.section == verse; });
    song = BuildSong(noWayIn);
    QueueSong({verse, chorus, end});
    ASSERT_FALSE(view->queueView.NextHandedOver());
    // As the Start button would, were it not to say why first.
    EXPECT_FALSE(player->Play());
    EXPECT_EQ(ScreenPlayingRow(), "");
    EXPECT_FALSE(view->queueView.current.IsSet());
    EXPECT_EQ(Left(), "Clear");
    EXPECT_EQ(Right(), "Start");
}

struct AfterAPauseCase
{
    const char* name;
    const char* background;
    // Right pressed while the item shows, before the song is started.
    bool right;
    std::vector<std::string> heard;
};

// A song started after a pause or a picture walks in as the service's first
// song does: its intro, then the row marked, and on to its End. (The start
// was taken for the marked row's own section: a song started on its End
// ended after its intro, with End marked all along.)
TEST_F(PlayingServiceTest, ASongAfterAPauseOrAPictureWalksInToItsEnd)
{
    const AfterAPauseCase cases[] = {
        {"a pause, then its first row", "", false, {"Intro", "Verse", "Chorus", "End"}},
        {"a picture, then its End chosen", "picture.png", true, {"Intro", "End"}},
    };
    for (const AfterAPauseCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        Afresh();
        ClsPlayingQueueItem item;
        item.background = ClsString::FromText(entry.background);
        view->queueView.AppendItem(item);
        QueueSong(song, {verse, chorus, end});
        harness->Key(Keys::keyReturn);
        ASSERT_TRUE(player->idle);
        if (entry.right)
        {
            harness->Key(Keys::keyRight);
            harness->Key(Keys::keyRight);
        }
        const std::string marked = entry.right ? "End" : "Verse";
        ASSERT_EQ(NextSection(), marked);
        harness->Key(Keys::keyReturn);
        ASSERT_TRUE(player->playing);
        EXPECT_EQ(ScreenPlayingRow(), marked);
        PullToTheStop(600);
        EXPECT_EQ(NamesHeard(0), entry.heard);
    }
}

struct OutOfTheTalkCase
{
    const char* name;
    // Buffers pulled into a round of the talk before the choice.
    int32_t into;
    // End's row tapped, or Full pressed.
    bool tapEnd;
};

// Full or a row chosen during the talk music fades the talk into the chosen
// section wherever in its round the choice comes: the music never stops
// between them. (Chosen late in a round, the talk was cut at the round's
// end, and seconds of silence came before End.)
TEST_F(PlayingServiceTest, OutOfTheTalkTheMusicFadesIntoTheChoiceWithNoGap)
{
    const OutOfTheTalkCase cases[] = {
        {"Full as the round begins", 0, false},
        {"Full half way through the round", 15, false},
        {"Full late in the round", 25, false},
        {"End's row tapped late in the round", 25, true},
    };
    SetSetting("talkVolume", ClsVariant::FromReal(0.5));
    for (const OutOfTheTalkCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        StartService({verse, end}, false);
        PullIntoSection("Verse");
        ASSERT_TRUE(Press(view->talkButton));
        ASSERT_TRUE(PullToSectionStart("Soft Break Down"));
        Pull(static_cast<uint64_t>(entry.into));
        const uint64_t chosen = HeardFrames();
        if (entry.tapEnd)
            TapRow(view->queueView, 0, 1, *harness);
        else
            ASSERT_TRUE(Press(view->fullButton));
        ASSERT_EQ(NextSection(), "End");
        // Full counts the seconds down from the first frame on.
        std::vector<std::string> captions;
        PullUntil(
            [&]
            {
                const std::string caption = view->fullButton.Caption().Text().CStr();
                if (captions.empty() || captions.back() != caption) captions.push_back(caption);
                return caption == "Full";
            },
            200);
        EXPECT_TRUE(std::is_sorted(captions.begin(), captions.end(), std::greater<>()))
            << testing::PrintToString(captions);
        PullToTheStop(600);
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        const uint64_t quiet = LongestQuiet(left, chosen, LastSoundingFrame(), framesPerSecond / 100, 0.003);
        EXPECT_LE(quiet, framesPerSecond / 50)
            << static_cast<double>(quiet) / framesPerSecond << " s of silence before End";
        ASSERT_FALSE(NamesHeard(0).empty());
        EXPECT_EQ(NamesHeard(0).back(), "End");
    }
}

struct LiveChangeCase
{
    const char* name;
    bool key;
    int32_t value;
};

// The key or the tempo changed while a jump fades the talk out (Full
// pressed in the talk): the talk goes on fading. (At the change every
// track headed for its volume again: the fading talk came back up.)
TEST_F(PlayingServiceTest, ALiveChangeKeepsAJumpsFadeOutOfTheTalk)
{
    const LiveChangeCase cases[] = {
        {"a semitone up", true, 1},
        {"ten percent slower", false, -10},
    };
    SetSetting("talkVolume", ClsVariant::FromReal(0.5));
    for (const LiveChangeCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        StartService({verse, chorus, end}, false);
        PullIntoSection("Verse");
        ASSERT_TRUE(Press(view->talkButton));
        PullIntoSection("Soft Break Down");
        Pull(10);
        // The whole mix, whatever key it is in, over the last quarter second.
        const auto level = [this]
        {
            const std::vector<float> left = Channel(device->Recording(), 2, 0);
            const uint64_t window = framesPerSecond / 4;
            const std::vector<float> last(left.end() - static_cast<int64_t>(window), left.end());
            return 20.0 * std::log10(RmsEnvelope(last, window)[0]);
        };
        const double before = level();
        ASSERT_TRUE(Press(view->fullButton));
        ASSERT_TRUE(ChangeShownSong(entry.key, entry.value));
        // A second and a half on (what the read-ahead held plays out first),
        // the talk still sounds, some 2.5 dB down its jump's fade; brought
        // back, it would be at its level before.
        Pull(30);
        const double after = level();
        EXPECT_GT(after, -60.0) << "the talk's round should still sound";
        EXPECT_LT(after, before - 1.5);
    }
}
} // namespace

namespace
{
// Songs back to back, each at its own tempo, on either engine: the second
// song's intro follows the first song's End with no silence between them,
// its tone rising as the End's falls. (The second song's chain started from
// the frame the first one was delivering and reached the hand-over at its
// own speed: 40 to 175 ms of silence after a faster song, an overlap of
// 160 ms after a slower one.)
TEST_F(PlayingServiceTest, SongsAtOtherTempiHandOverWithoutSilence)
{
    struct Case
    {
        int32_t engine, firstTempo, secondTempo;
    };
    const Case cases[] = {{0, 10, 0}, {0, 10, -10}, {0, -10, 10}, {-1, 25, 0}};
    constexpr uint64_t step = framesPerSecond / 200;
    constexpr uint64_t window = framesPerSecond / 20;
    constexpr uint64_t milli = framesPerSecond / 1000;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << "engine " << entry.engine << ", tempo " << entry.firstTempo << " then "
                                        << entry.secondTempo);
        SetSetting("pitchChoice", ClsVariant::FromInt(entry.engine));
        Afresh();
        const ClsPointer<ClsSong> other = SecondSong();
        for (const auto& [of, tempo] : {std::pair{song, entry.firstTempo}, std::pair{other, entry.secondTempo}})
        {
            ClsPlayingQueueItem item;
            item.arrangement = Arrangement(of, {end});
            item.arrangement->tempoChange = tempo;
            view->queueView.AppendItem(item);
        }
        view->queueView.CueQueue();
        view->RefreshControls();
        harness->Key(Keys::keyReturn);
        PullToTheStop(600);
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        const uint64_t last = LastSoundingFrame();
        uint64_t first = 0;
        while (first < last && std::fabs(left[first]) < 0.01f)
            ++first;
        uint64_t silent = 0;
        for (uint64_t at = first; at + step <= last; at += step)
        {
            const bool quiet = std::all_of(left.begin() + static_cast<int64_t>(at),
                                           left.begin() + static_cast<int64_t>(at + step),
                                           [](float sample) { return std::fabs(sample) < 1e-4f; });
            silent = quiet ? silent + step : 0;
            EXPECT_EQ(silent, 0u) << "silence at " << static_cast<double>(at) / framesPerSecond << " s";
            if (silent > 0) break;
        }
        // Where the End falls below half its level, and the intro after it
        // rises above half of its own.
        const std::vector<double> ending = ToneEnvelope(left, toneSections[6].hertz, 0, last, window, milli);
        const std::vector<double> intro = ToneEnvelope(left, introHertz * secondSongRatio, 0, last, window, milli);
        const double endPeak = *std::max_element(ending.begin(), ending.end());
        const double introPeak = *std::max_element(intro.begin(), intro.end());
        int64_t falls = -1;
        for (size_t k = 1; k < ending.size(); ++k)
            if (ending[k - 1] >= endPeak / 2 && ending[k] < endPeak / 2) falls = static_cast<int64_t>(k);
        ASSERT_GT(falls, 500);
        const int64_t from = falls - 500;
        const int64_t rises =
            from + FirstCrossing(std::vector<double>(intro.begin() + from, intro.end()), introPeak / 2);
        // The stretchers' own delays differ with the tempo by up to 30 ms.
        EXPECT_NEAR(static_cast<double>(rises - falls), 0.0, 30.0) << "ms between the End's fall and the intro's rise";
    }
}
} // namespace
