#include "data/Database.h"
#include "data/Settings.h"
#include "net/DataManager.h"
#include "platform/ContentFolder.h"
#include "platform/FileSystem.h"
#include "playback/AudioVorbisUnit.h"
#include "tests/playback/ArrangementTestSupport.h"
#include "tests/playback/AudioEncoder.h"
#include "tests/playback/MultiPlayerPacing.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/SoundAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace
{
constexpr uint64_t second = 44100;
constexpr int64_t verse = 100, chorus = 101;

// Stamps every lyric change with the frames played when the tick sent it.
class ClsLyricTimes : public ClsRecordingDisplay
{
public:
    explicit ClsLyricTimes(const uint64_t& playedBuffers) : played(playedBuffers) {}
    void OnLyricChanged(const ClsString& text) override
    {
        ClsRecordingDisplay::OnLyricChanged(text);
        if (!text.IsEmpty()) shown.push_back({text.CStr(), played * ClsAudioPlayerUnitWave::bufferFrames});
    }

    const uint64_t& played;
    std::vector<std::pair<std::string, uint64_t>> shown;
};

// Arrangements played through the real graph on a memory device, the player
// ticking every two 50 ms buffers, as its timer would.
class ArrangementSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetContentFolder(folder.Path());
        std::filesystem::create_directories(folder.Path() + "audio/Song");
        ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText((folder.Path() + "client.db").c_str()), 1000));
    }
    void TearDown() override
    {
        player.reset();
        audio.reset();
        ClsDataManager::DestroyInstance();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        SetContentFolder("");
    }
    void WriteSound(const std::string& name, const ClsTestSound& sound)
    {
        ASSERT_TRUE(WriteVorbisFile(folder.Path() + "audio/Song/" + name, sound));
    }
    // Plays the song into its section for the number of buffers; after each
    // buffer, afterBuffer gets the count played. False when the output
    // stopped before. Ticks follow every second buffer's afterBuffer. The
    // player is new unless the last one was kept (StopSong); the recording
    // holds this Play's sound.
    bool Play(const TestSong& description, std::vector<int64_t> order, uint64_t buffers,
              const std::function<void(uint64_t)>& afterBuffer = nullptr)
    {
        if (!audio)
        {
            MemoryOutput memory = CreateMemoryOutput();
            device = memory.device;
            audio = std::make_unique<ClsMultiPlayer>(std::move(memory.output));
            audio->fadeTime = 2.0f;
            player = std::make_unique<ClsArrangementPlayer>(
                *audio, std::make_unique<ClsCountingPowerRequest>(power), &loop);
            player->controller = &controller;
            player->displays.Append(&display);
            sessions = 0;
        }
        device->ClearRecording();
        ++sessions;
        song = BuildSong(description);
        arrangement = BuildArrangement(song, order);
        arrangement->tempoChange = tempoChange;
        arrangement->pitchChange = pitchChange;
        controller.nothingToPlay = [this, order]() mutable
        {
            if (order.empty()) return;
            if (player->SetNext(arrangement, EntryOf(arrangement, order.front()), SectionOf(song, order.front()),
                                ClsString(), {}, {}))
                order.erase(order.begin());
        };
        controller.nothingToPlay();
        EXPECT_TRUE(player->Play());
        played = 0;
        return PlayPaced(*audio, *device, buffers,
                         [&]
                         {
                             ++played;
                             if (afterBuffer) afterBuffer(played);
                             if (played % 2 == 0) player->OnMessage(0, 0);
                         });
    }
    // Stops the song as the operator does, keeping the player for the next
    // Play.
    void StopSong()
    {
        player->Stop(true);
        // Each play's session on the device ends with one reset of it.
        ASSERT_TRUE(device->WaitForResets(sessions));
    }
    std::vector<float> Left() { return Channel(device->Recording(), 2, 0); }
    // The stretching engine of the next Play, as the audio settings store it.
    static bool UseEngine(int32_t choice)
    {
        ClsVariant engine = ClsVariant::FromInt(choice);
        return ClsSettings::Instance().Set(ClsString::FromText("pitchChoice"), engine);
    }
    // What a 4 kHz high-pass lets through of the first second of sound, as
    // the RMS of 10 ms windows: a click at the start stands out of what a
    // low tone leaves there half a second on.
    std::vector<double> StartEdges()
    {
        const std::vector<float> left = Left();
        const auto start = std::find_if(left.begin(), left.end(), [](float s) { return std::fabs(s) > 1e-3f; });
        if (start + static_cast<int64_t>(second) > left.end()) return {};
        return RmsEnvelope(HighPass(std::vector<float>(start, start + static_cast<int64_t>(second)), 4000.0),
                           second / 100);
    }
    // The first 100 ms of the edges within twice the steady level.
    static void ExpectNoClick(const std::vector<double>& edges, double steady)
    {
        ASSERT_GE(edges.size(), 10u);
        for (size_t k = 0; k < 10; ++k)
            EXPECT_LT(edges[k], 2.0 * steady) << k * 10 << " ms";
    }

    ClsTempFolder folder;
    ClsMessageLoop loop;
    ClsCountingPowerRequest::Counts power;
    ClsMemoryWaveDevice* device = nullptr;
    std::unique_ptr<ClsMultiPlayer> audio;
    std::unique_ptr<ClsArrangementPlayer> player;
    ClsPointer<ClsSong> song;
    ClsPointer<ClsArrangement> arrangement;
    ClsRecordingController controller;
    // The arrangement's tempo change in percent, for the next Play.
    int32_t tempoChange = 0;
    int32_t pitchChange = 0;
    // Buffers the device has played in this Play.
    uint64_t played = 0;
    // Plays on the device so far.
    uint64_t sessions = 0;
    ClsLyricTimes display{played};
};
} // namespace

// Each state's click sounds where the walk placed it, after the stretcher's
// constant delay; a state without audio takes its 4 s all the same, so the
// click after it comes exactly 4 s after the one before's state ended.
TEST_F(ArrangementSoundTest, ClicksLandWhereTheirStatesStartAcrossASilentState)
{
    WriteSound("a.ogg", MakeClicks({0}, 44100, second));
    WriteSound("b.ogg", MakeClicks({0}, 44100, second));
    TestSong description;
    description.sections = {{100, "Verse"}};
    description.states = {{1, "Start", 0.0, {}, {}},
                          {10, "One", 1.0, {{1, "a.ogg", 0.0}}, {}},
                          {11, "Two", 1.0, {{1, "b.ogg", 0.0}}, {}},
                          {15, "Silence", 4.0, {}, {}},
                          {20, "Three", 3.0, {{1, "a.ogg", 0.0}}, {}}};
    description.transitions = {{1, 100, {10, 11, 15, 20}}};
    ASSERT_TRUE(Play(description, {verse}, 160));
    const std::vector<uint64_t> peaks = ClickPeaks(Left(), second / 8);
    ASSERT_EQ(peaks.size(), 3u);
    // Song frames of the three clicks: half a second from the start, then
    // after one 1 s state and after it, a 1 s and a 4 s state.
    const uint64_t placed[] = {second / 2, 3 * second / 2, 13 * second / 2};
    // When the output began against the song is the threads' affair; from
    // then on the delay is the same for every click.
    const int64_t delay = static_cast<int64_t>(peaks[0] - placed[0]);
    for (size_t k = 1; k < 3; ++k)
        EXPECT_NEAR(static_cast<double>(peaks[k] - placed[k]), static_cast<double>(delay), 8.0) << k;
    EXPECT_NEAR(static_cast<double>(peaks[2] - peaks[1]), 5.0 * second, 8.0);
}

// Every section sounds its own tone from its boundary on, in the order the
// arrangement names them.
TEST_F(ArrangementSoundTest, EachSectionSoundsItsOwnTone)
{
    WriteSound("intro.ogg", MakeTones({330.0, 330.0}, 44100, second));
    WriteSound("verse.ogg", MakeTones({440.0, 440.0}, 44100, 2 * second));
    WriteSound("chorus.ogg", MakeTones({550.0, 550.0}, 44100, 2 * second));
    TestSong description;
    description.sections = {{100, "Verse"}, {101, "Chorus"}};
    description.states = {{1, "Start", 0.0, {}, {}},
                          {10, "Intro", 1.0, {{1, "intro.ogg", 0.0}}, {}},
                          {20, "Verse", 2.0, {{1, "verse.ogg", 0.0}}, {}},
                          {30, "Chorus", 2.0, {{1, "chorus.ogg", 0.0}}, {}}};
    description.transitions = {{1, 100, {10, 20}}, {20, 100, {20}}, {20, 101, {30}}, {30, 100, {20}}, {30, 101, {30}}};
    ASSERT_TRUE(Play(description, {verse, chorus, verse}, 160));
    const std::vector<float> left = Left();
    // The sections from 0.5 s on: intro 1 s, then 2 s each.
    const struct
    {
        double from;
        double hertz;
    } sections[] = {{0.5, 330.0}, {1.5, 440.0}, {3.5, 550.0}, {5.5, 440.0}};
    for (const auto& section : sections)
    {
        // A quarter second into the section, clear of the join.
        const auto from = static_cast<int64_t>((section.from + 0.25) * second);
        const std::vector<float> window(left.begin() + from, left.begin() + from + static_cast<int64_t>(second / 4));
        EXPECT_NEAR(DominantFrequency(window), section.hertz, 5.0) << section.from;
    }
}

// Each lyric reaches the displays 0.6 to 0.8 s before the vocals it belongs
// to are heard, as the player promises (read half a second ahead of the
// output, which is 0.2 s ahead of what is heard, on a tick up to 0.1 s
// late), and evenly (within a tick) whatever brought it: a second page of a
// state, a state on the way to the target, the target, the target repeated.
// The first line shows at Play itself: the first state's audio starts half a
// second after Play, so that line leads by that much and the output's start:
// the output fills its first four buffers (0.2 s) at once, and on a busy
// machine the audio may not be ready for all of them. Lyrics read on the clock lead by 0.85 to 0.95 s,
// lyrics read without looking ahead by 0.35 to 0.45 s.
TEST_F(ArrangementSoundTest, LyricsLeadTheirVocals)
{
    constexpr double leastLead = 0.6;
    constexpr double mostLead = 0.8;
    constexpr double tick = 0.1;
    WriteSound("one.ogg", MakeClicks({0}, 44100, second / 2));
    WriteSound("two.ogg", MakeClicks({0, second}, 44100, 3 * second / 2));
    TestSong description;
    description.sections = {{100, "Verse"}, {101, "Chorus"}};
    description.states = {{1, "Start", 0.0, {}, {}},
                          {10, "Opening", 2.0, {{3, "two.ogg", 0.0}}, {{"Opening", 0.0}, {"Opening 2", 1.0}}},
                          {11, "Link", 1.3, {{3, "one.ogg", 0.0}}, {{"Link", 0.0}}},
                          {12, "Verse", 2.0, {{3, "two.ogg", 0.0}}, {{"Verse", 0.0}, {"Verse 2", 1.0}}},
                          {13, "Chorus", 2.0, {{3, "two.ogg", 0.0}}, {{"Chorus", 0.0}, {"Chorus 2", 1.0}}}};
    description.transitions = {{1, 100, {10, 11, 12}}, {12, 101, {13}}, {13, 101, {13}}};
    // Vocals from 0.5 s: at 0.5, 1.5 (the opening), 2.5 (the link), 3.8,
    // 4.8 (the verse), then twice in each 2 s chorus; the last heard here at
    // 8.8 s, while the ninth line is on the displays.
    ASSERT_TRUE(Play(description, {verse, chorus}, 190));
    const std::vector<uint64_t> heard = ClickPeaks(Left(), second / 8);
    const std::vector<std::string> expected = {"Opening", "Opening 2", "Link",     "Verse",   "Verse 2",
                                               "Chorus",  "Chorus 2",  "Chorus",   "Chorus 2"};
    ASSERT_EQ(heard.size(), expected.size());
    ASSERT_GE(display.shown.size(), expected.size());
    ASSERT_EQ(display.shown[0].second, 0u);
    double least = 1e9, most = -1e9;
    for (size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_EQ(display.shown[k].first, expected[k]);
        const double lead = (static_cast<double>(heard[k]) - static_cast<double>(display.shown[k].second)) / second;
        if (k == 0)
        {
            EXPECT_GE(lead, 0.5) << expected[k];
            EXPECT_LE(lead, 0.71) << expected[k];
            continue;
        }
        EXPECT_GE(lead, leastLead) << expected[k];
        EXPECT_LE(lead, mostLead) << expected[k];
        least = std::min(least, lead);
        most = std::max(most, lead);
    }
    EXPECT_LE(most - least, tick);
}

// A fade down at step 2 or 3 falls by r per millisecond, r being 1.002 or
// 1.01, as heard, and reaches silence (the master gain within 0.0005 of 0)
// ln(2000) / ln(r) ms after it began, to within a block; then the tick stops
// playback.
TEST_F(ArrangementSoundTest, FadeDownTakesItsStepsTime)
{
    WriteSound("long.ogg", MakeTones({440.0, 440.0}, 44100, 8 * second));
    TestSong description;
    description.sections = {{100, "Verse"}};
    description.states = {{1, "Start", 0.0, {}, {}}, {10, "Long", 8.0, {{1, "long.ogg", 0.0}}, {}}};
    description.transitions = {{1, 100, {10}}};
    const struct
    {
        int32_t presses;
        double ratio;
    } cases[] = {{2, 1.002}, {3, 1.01}};
    constexpr uint64_t window = second / 100;
    for (const auto& c : cases)
    {
        uint64_t fadeStart = 0;
        uint64_t silentBy = 0;
        // The fade ends the playing, so the output stops before its last buffer.
        EXPECT_FALSE(Play(description, {verse}, 120,
                   [&](uint64_t count)
                   {
                       if (count == 20)
                       {
                           fadeStart = audio->Output().Position();
                           for (int32_t press = 0; press < c.presses; ++press)
                               EXPECT_TRUE(player->Fade(false));
                       }
                       std::lock_guard lock(audio->Output().Mutex());
                       if (fadeStart != 0 && silentBy == 0 && audio->MasterVolume().gain == 0.0f)
                           silentBy = audio->Output().Position();
                   }));
        const std::vector<double> envelope = RmsEnvelope(Left(), window);
        const size_t startWindow = fadeStart / window;
        const double before = envelope[startWindow - 1];
        const std::vector<double> after(envelope.begin() + static_cast<int64_t>(startWindow), envelope.end());
        // -40 dB, heard before the output stops.
        const int64_t fallen = FirstCrossing(after, before / 100.0);
        ASSERT_GT(fallen, 0) << c.ratio;
        EXPECT_NEAR(static_cast<double>(fallen * window), std::log(100.0) / std::log(c.ratio) * 44.1,
                    static_cast<double>(ClsAudioPlayerUnitWave::bufferFrames))
            << c.ratio;
        EXPECT_NEAR(static_cast<double>(silentBy - fadeStart), std::log(2000.0) / std::log(c.ratio) * 44.1,
                    static_cast<double>(ClsAudioPlayerUnitWave::bufferFrames))
            << c.ratio;
        EXPECT_FALSE(player->playing);
        EXPECT_EQ(controller.events.back(), "stopped");
        player.reset();
        audio.reset();
        controller.events.clear();
        display.events.clear();
    }
}

// A jump fades the old section at the slowest rate, 1.0004 per millisecond
// of song: when the new section starts 3.5 s later, the old one still sounds
// at about a quarter of its level (-12 dB) beneath it.
TEST_F(ArrangementSoundTest, JumpLeavesTheOldSectionAQuarterLoudAtTheNewStart)
{
    WriteSound("verse.ogg", MakeTones({440.0, 440.0}, 44100, 8 * second));
    WriteSound("chorus.ogg", MakeTones({660.0, 660.0}, 44100, 2 * second));
    TestSong description;
    description.sections = {{100, "Verse"}, {101, "Chorus"}};
    description.states = {{1, "Start", 0.0, {}, {}},
                          {20, "Verse", 8.0, {{1, "verse.ogg", 0.0}}, {}},
                          {30, "Chorus", 2.0, {{1, "chorus.ogg", 0.0}}, {}}};
    description.transitions = {{1, 100, {20}}, {20, 101, {30}}, {30, 101, {30}}};
    uint64_t jumpedAt = 0;
    ASSERT_TRUE(Play(description, {verse}, 150,
                     [&](uint64_t count)
                     {
                         if (count != 30) return;
                         jumpedAt = audio->Output().Position();
                         EXPECT_TRUE(player->JumpTo(arrangement, EntryOf(arrangement, chorus),
                                                    SectionOf(song, chorus), ClsString(), {}, {}));
                     }));
    const std::vector<float> left = Left();
    constexpr uint64_t window = second / 20;
    const auto at = [&](uint64_t frame, double hertz)
    {
        const auto from = left.begin() + static_cast<int64_t>(frame);
        return ToneAmplitude(std::vector<float>(from, from + static_cast<int64_t>(window)), hertz);
    };
    uint64_t newStart = jumpedAt;
    while (newStart + 2 * window < left.size() && at(newStart + window, 660.0) < 0.1)
        newStart += window;
    ASSERT_GT(at(newStart + window, 660.0), 0.1);
    const double ratio = at(newStart, 440.0) / at(jumpedAt - window, 440.0);
    EXPECT_NEAR(ratio, std::pow(1.0004, -3500.0), 0.03);
}

// A jump into a section no path reaches is refused and changes nothing: the
// section playing goes on at its level, with no fade begun.
TEST_F(ArrangementSoundTest, AJumpWithNoPathIsRefusedAndTheSectionPlaysOn)
{
    constexpr int64_t bridge = 102;
    WriteSound("verse.ogg", MakeTones({440.0, 440.0}, 44100, 8 * second));
    WriteSound("chorus.ogg", MakeTones({660.0, 660.0}, 44100, 2 * second));
    TestSong description;
    description.sections = {{100, "Verse"}, {101, "Chorus"}, {bridge, "Bridge"}};
    description.states = {{1, "Start", 0.0, {}, {}},
                          {20, "Verse", 8.0, {{1, "verse.ogg", 0.0}}, {}},
                          {30, "Chorus", 2.0, {{1, "chorus.ogg", 0.0}}, {}}};
    description.transitions = {{1, 100, {20}}, {20, 101, {30}}, {30, 101, {30}}};
    uint64_t jumpedAt = 0;
    int64_t targetBefore = 0;
    ASSERT_TRUE(Play(description, {verse}, 150,
                     [&](uint64_t count)
                     {
                         if (count != 30) return;
                         jumpedAt = audio->Output().Position();
                         targetBefore = player->targetStart;
                         EXPECT_FALSE(player->JumpTo(arrangement, EntryOf(arrangement, bridge),
                                                     SectionOf(song, bridge), ClsString(), {}, {}));
                         EXPECT_EQ(player->targetStart, targetBefore);
                     }));
    const std::vector<float> left = Left();
    constexpr uint64_t window = second / 20;
    const auto at = [&](uint64_t frame)
    {
        const auto from = left.begin() + static_cast<int64_t>(frame);
        return ToneAmplitude(std::vector<float>(from, from + static_cast<int64_t>(window)), 440.0);
    };
    const uint64_t later = jumpedAt + 7 * second / 2;
    ASSERT_LT(later + window, left.size());
    EXPECT_NEAR(at(later) / at(jumpedAt - window), 1.0, 0.05);
}

// A song ends when its last sample has been heard: the click on the last
// frames of the End's file sounds, as far from the one on its first frame as
// in the file, before the output stops. Neither what the stretcher holds nor
// the buffers queued on the device are thrown away.
TEST_F(ArrangementSoundTest, ASongIsHeardToItsLastSample)
{
    constexpr uint64_t length = second;
    constexpr uint64_t lastClick = length - 8;
    WriteSound("end.ogg", MakeClicks({0, lastClick}, 44100, length));
    TestSong description;
    description.sections = {{102, "End"}};
    description.states = {{1, "Start", 0.0, {}, {}}, {40, "End", 1.0, {{1, "end.ogg", 0.0}}, {}}};
    description.transitions = {{1, 102, {40}}};
    // The song ends the playing, so the output stops before its last buffer.
    EXPECT_FALSE(Play(description, {102}, 80));
    const std::vector<uint64_t> peaks = ClickPeaks(Left(), second / 8);
    ASSERT_EQ(peaks.size(), 2u);
    // Within what the stretcher blurs a click's peak by.
    EXPECT_NEAR(static_cast<double>(peaks[1] - peaks[0]), static_cast<double>(lastClick), 16.0);
}

// A track turned off fades out over fadeTime (2 s) as heard, at one slope,
// across the join into the next state: the new state's file takes up the
// fade where the old one's had got to.
TEST_F(ArrangementSoundTest, ATrackFadeKeepsItsSlopeAcrossAJoin)
{
    WriteSound("verse.ogg", MakeTones({440.0, 440.0}, 44100, 2 * second));
    TestSong description;
    description.sections = {{100, "Verse"}};
    description.states = {{1, "Start", 0.0, {}, {}}, {20, "Verse", 2.0, {{1, "verse.ogg", 0.0}}, {}}};
    description.transitions = {{1, 100, {20}}, {20, 100, {20}}};
    // At 3.5 s heard the song is some 0.3 s further on: the joins are at
    // 2.5 and 4.5 s of song, so the fade meets one 0.7 s in.
    ASSERT_TRUE(Play(description, {verse}, 150,
                     [&](uint64_t count)
                     {
                         if (count != 70) return;
                         audio->trackVolumes[ClsMultiPlayer::mainTrack] = 0.0f;
                         audio->ApplyTrackVolumes();
                     }));
    constexpr uint64_t window = second / 100;
    const std::vector<double> envelope = RmsEnvelope(Left(), window);
    const double full = envelope[60 * ClsAudioPlayerUnitWave::bufferFrames / window];
    ASSERT_GT(full, 0.3);
    // 5 % down: a tenth of a second into the fade.
    const int64_t fallen = FirstCrossing(
        std::vector<double>(envelope.begin() + 60 * ClsAudioPlayerUnitWave::bufferFrames / window,
                            envelope.end()),
        0.95 * full);
    ASSERT_GT(fallen, 0);
    const size_t start =
        60 * ClsAudioPlayerUnitWave::bufferFrames / window + static_cast<size_t>(fallen) - 10;
    for (const double seconds : {0.5, 1.0, 1.5})
    {
        const size_t at = start + static_cast<size_t>(seconds * 100.0);
        ASSERT_LT(at, envelope.size());
        EXPECT_NEAR(envelope[at] / full, 1.0 - seconds / 2.0, 0.06) << seconds;
    }
}

// A song played faster than written starts clean, whichever engine plays it:
// in the first 100 ms of its sound, what a 4 kHz high-pass lets through of
// the low tone stays at the level it keeps half a second on, so the
// stretcher's start-up adds no click.
TEST_F(ArrangementSoundTest, TheFirstSectionStartsWithoutAClick)
{
    WriteSound("verse.ogg", MakeTones({220.0, 220.0}, 44100, 2 * second));
    TestSong description;
    description.sections = {{100, "Verse"}};
    description.states = {{1, "Start", 0.0, {}, {}}, {20, "Verse", 2.0, {{1, "verse.ogg", 0.0}}, {}}};
    description.transitions = {{1, 100, {20}}, {20, 100, {20}}};
    for (const int32_t choice : {1, -1})
        for (const int32_t percent : {25, 60, -20})
        {
            SCOPED_TRACE(std::to_string(choice) + " engine, " + std::to_string(percent) + " %");
            ASSERT_TRUE(UseEngine(choice));
            tempoChange = percent;
            ASSERT_TRUE(Play(description, {verse}, 40));
            const std::vector<double> edges = StartEdges();
            ASSERT_GT(edges.size(), 50u);
            ExpectNoClick(edges, edges[50]);
            player.reset();
            audio.reset();
        }
}

// Tracks that start together start together, however fast the song is
// played: each comes in from its first frame, and the mix starts as clean as
// one track does. (Queued one by one, the first began to play before the
// next was added, and the read-ahead had already passed the next one's start.)
TEST_F(ArrangementSoundTest, SeveralTracksStartTogetherWithoutAClick)
{
    constexpr size_t mostTracks = 4;
    for (size_t t = 0; t < mostTracks; ++t)
    {
        const double hertz = 220.0 * (1.0 + 0.25 * static_cast<double>(t));
        ClsTestSound sound = MakeTones({hertz, hertz}, 44100, 2 * second);
        // Quiet enough that four of them sum without the mixer's clamp.
        for (float& sample : sound.samples)
            sample *= 0.4f;
        WriteSound("track" + std::to_string(t) + ".ogg", sound);
    }
    for (const size_t tracks : {2u, 4u})
        for (const int32_t choice : {1, -1})
            for (const int32_t percent : {10, 25, 50})
            {
                SCOPED_TRACE(std::to_string(tracks) + " tracks, " + std::to_string(choice) + " engine, " +
                             std::to_string(percent) + " %");
                TestSong description;
                description.sections = {{100, "Verse"}};
                std::vector<TestRegion> regions;
                for (size_t t = 0; t < tracks; ++t)
                    regions.push_back({ClsMultiPlayer::mainTrack, "track" + std::to_string(t) + ".ogg", 0.0});
                description.states = {{1, "Start", 0.0, {}, {}}, {20, "Verse", 2.0, regions, {}}};
                description.transitions = {{1, 100, {20}}, {20, 100, {20}}};
                ASSERT_TRUE(UseEngine(choice));
                tempoChange = percent;
                ASSERT_TRUE(Play(description, {verse}, 40));
                // A chord's edges swing more than one tone's: the loudest
                // from half a second on is the steady level.
                const std::vector<double> edges = StartEdges();
                ASSERT_EQ(edges.size(), 100u);
                ExpectNoClick(edges, *std::max_element(edges.begin() + 50, edges.end()));
                player.reset();
                audio.reset();
            }
}

// In the song's own key and tempo what is heard is what the files hold,
// with either engine: two tracks, each tone at its file's level to within
// 0.1 dB, on every section. (The finer engine alone plays a 494 Hz tone 3 dB
// low even then.)
TEST_F(ArrangementSoundTest, TheSongsOwnKeyAndTempoPlayAtTheFilesLevel)
{
    const double tones[] = {494.0, 740.0};
    for (size_t t = 0; t < 2; ++t)
    {
        ClsTestSound sound = MakeTones({tones[t], tones[t]}, 44100, 2 * second);
        for (float& sample : sound.samples)
            sample *= 0.5f;
        WriteSound("track" + std::to_string(t) + ".ogg", sound);
    }
    // Each tone's level in the files as decoded, at the window the test
    // measures the output in too.
    constexpr uint64_t window = second / 4;
    double fileLevel[2] = {};
    for (size_t t = 0; t < 2; ++t)
    {
        ClsAudioVorbisUnit file;
        ASSERT_TRUE(file.Open(ClsString::FromText((folder.Path() + "audio/Song/track" + std::to_string(t) + ".ogg").c_str()), 0));
        const std::vector<float> left = Channel(RenderOffline(file, second, 4096), 2, 0);
        fileLevel[t] = ToneAmplitude(std::vector<float>(left.begin() + second / 2, left.begin() + second / 2 + window),
                                     tones[t]);
    }
    TestSong description;
    description.sections = {{100, "Verse"}};
    description.states = {{1, "Start", 0.0, {}, {}},
                          {20, "Verse", 2.0, {{1, "track0.ogg", 0.0}, {1, "track1.ogg", 0.0}}, {}}};
    description.transitions = {{1, 100, {20}}, {20, 100, {20}}};
    for (const int32_t choice : {1, -1})
    {
        SCOPED_TRACE(std::to_string(choice) + " engine");
        ASSERT_TRUE(UseEngine(choice));
        ASSERT_TRUE(Play(description, {verse, verse}, 120));
        const std::vector<float> left = Left();
        const auto start = std::find_if(left.begin(), left.end(), [](float s) { return std::fabs(s) > 1e-3f; });
        // A quarter second into each of the two sections, clear of the joins.
        for (const uint64_t at : {second / 2, 5 * second / 2})
        {
            ASSERT_LT(start + static_cast<int64_t>(at + window), left.end());
            const std::vector<float> heard(start + static_cast<int64_t>(at), start + static_cast<int64_t>(at + window));
            for (size_t t = 0; t < 2; ++t)
                EXPECT_NEAR(20.0 * std::log10(ToneAmplitude(heard, tones[t]) / fileLevel[t]), 0.0, 0.1)
                    << tones[t] << " Hz at " << at << " frames";
        }
        player.reset();
        audio.reset();
    }
}

// A song in another key with the faster engine sounds the same every time
// it is played, whatever the player played before it: the song again, a
// third time, after another song. Pure tones are where the stretcher's level
// depends most on what it played last (a reset stretcher kept its phases,
// and a section came up to 3 dB softer or louder than on the first play).
TEST_F(ArrangementSoundTest, ASongInAnotherKeySoundsTheSameWhateverWasPlayedBefore)
{
    ASSERT_TRUE(UseEngine(-1));
    pitchChange = 2;
    const struct
    {
        const char* file;
        double hertz;
    } tones[] = {{"a-verse-main.ogg", 494.0}, {"a-verse-acoustic.ogg", 494.0}, {"a-chorus.ogg", 659.0},
                 {"a-end.ogg", 392.0},        {"b-verse.ogg", 587.0},          {"b-end.ogg", 440.0}};
    for (const auto& tone : tones)
    {
        ClsTestSound sound = MakeTones({tone.hertz, tone.hertz}, 44100, 2 * second);
        for (float& sample : sound.samples)
            sample *= 0.5f;
        WriteSound(tone.file, sound);
    }
    // Sections of 2 s, one state each; the files of a state are its tracks.
    const auto toneSong = [](int64_t id, const std::vector<std::vector<std::string>>& files)
    {
        const char* names[] = {"Verse", "Chorus", "End"};
        TestSong made;
        made.id = id;
        made.states = {{1, "Start", 0.0, {}, {}}};
        int64_t from = 1;
        for (size_t k = 0; k < files.size(); ++k)
        {
            const int64_t section = id * 100 + static_cast<int64_t>(k);
            const int64_t state = id * 10 + static_cast<int64_t>(k);
            std::vector<TestRegion> regions;
            int32_t kind = ClsMultiPlayer::mainTrack;
            for (const std::string& file : files[k])
                regions.push_back({kind++, file, 0.0});
            made.sections.push_back({section, names[k]});
            made.states.push_back({state, names[k], 2.0, regions, {}});
            made.transitions.push_back({from, section, {state}});
            from = state;
        }
        return made;
    };
    const TestSong a =
        toneSong(1, {{"a-verse-main.ogg", "a-verse-acoustic.ogg"}, {"a-chorus.ogg"}, {"a-end.ogg"}});
    const TestSong b = toneSong(2, {{"b-verse.ogg"}, {"b-end.ogg"}});
    // Played from Start to the middle of its last section and a little
    // beyond (the sound starts some 0.5 s in), then stopped: the level of
    // each section as dB RMS of its middle second.
    const auto playSong = [&](const TestSong& played)
    {
        std::vector<int64_t> order;
        for (const auto& section : played.sections)
            order.push_back(section.first);
        EXPECT_TRUE(Play(played, order, 40 * order.size() + 5));
        StopSong();
        const std::vector<float> left = Left();
        const auto start =
            std::find_if(left.begin(), left.end(), [](float s) { return std::fabs(s) > 1e-3f; });
        std::vector<double> levels;
        for (size_t k = 0; k < order.size(); ++k)
        {
            const auto from = static_cast<int64_t>(2 * k * second + second / 2);
            if (left.end() - start < from + static_cast<int64_t>(second)) break;
            const std::vector<float> middle(start + from, start + from + static_cast<int64_t>(second));
            levels.push_back(20.0 * std::log10(RmsEnvelope(middle, second).front()));
        }
        return levels;
    };
    const std::vector<double> first = playSong(a);
    ASSERT_EQ(first.size(), a.sections.size());
    // What is played between the first play of A and the one measured.
    const struct
    {
        const char* name;
        std::vector<const TestSong*> between;
    } orders[] = {
        {"A again", {}}, {"A a third time", {&a}}, {"A after B", {&b}}, {"A after B after A", {&a, &b}}};
    for (const auto& order : orders)
    {
        SCOPED_TRACE(order.name);
        for (const TestSong* between : order.between)
            playSong(*between);
        const std::vector<double> again = playSong(a);
        ASSERT_EQ(again.size(), first.size());
        for (size_t k = 0; k < first.size(); ++k)
            EXPECT_NEAR(again[k], first[k], 0.1) << "section " << k;
    }
}
