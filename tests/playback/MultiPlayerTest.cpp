#include "playback/MultiPlayer.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "playback/AudioProblemQuestion.h"
#include "tests/platform/TempFolder.h"
#include "tests/playback/AudioEncoder.h"
#include "tests/playback/MultiPlayerPacing.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/SoundAnalysis.h"
#include "tests/support/TestUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr uint64_t blockFrames = ClsAudioPlayerUnitWave::bufferFrames;
constexpr uint64_t second = 44100;

// Renders its source and counts the allocations that the rendering thread
// makes inside it.
class ClsAllocationWatch : public ClsAudioUnit
{
public:
    bool Render(uint64_t position, ClsAudioBlock& block) override
    {
        const uint64_t before = AllocationsOnThisThread();
        const bool rendered = source->Render(position, block);
        allocations += AllocationsOnThisThread() - before;
        return rendered;
    }
    void Close() override { source->Close(); }

    ClsAudioUnit* source = nullptr;
    std::atomic<uint64_t> allocations{0};
};

class ClsCountingAsker : public ClsAudioProblemAsker
{
public:
    void AskAudioProblem() override { ++asked; }
    int asked = 0;
};

// A player on a memory device, with a database of its own for the settings
// it reads, and track files encoded into a folder of the test's.
class MultiPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            ClsDatabase::Instance().Open(ClsString::FromText((folder.Path() + "client.db").c_str()), 1000));
    }
    void TearDown() override
    {
        player.reset();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
    }

    void Set(const char* key, int32_t value) { Set(key, ClsVariant::FromInt(value)); }
    void Set(const char* key, ClsVariant value)
    {
        ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key), value));
    }
    // Made after the settings it reads at construction.
    void MakePlayer()
    {
        MemoryOutput memory = CreateMemoryOutput();
        device = memory.device;
        player = std::make_unique<ClsMultiPlayer>(std::move(memory.output));
        player->asker = &asker;
        player->fadeTime = 2.0f;
        std::fill(std::begin(player->trackVolumes), std::end(player->trackVolumes), 1.0f);
    }
    ClsString WriteFile(const char* name, const ClsTestSound& sound)
    {
        const std::string path = folder.Path() + name;
        EXPECT_TRUE(WriteVorbisFile(path, sound));
        return ClsString::FromText(path.c_str());
    }
    ClsString ToneFile(const char* name, double hertz, uint64_t frames)
    {
        return WriteFile(name, MakeTones({hertz, hertz}, 44100, frames));
    }

    [[nodiscard]] bool PlayPaced(uint64_t count) { return ::PlayPaced(*player, *device, count); }
    std::vector<float> Left() { return Channel(device->Recording(), audioChannels, 0); }

    ClsTempFolder folder;
    ClsCountingAsker asker;
    ClsMemoryWaveDevice* device = nullptr;
    std::unique_ptr<ClsMultiPlayer> player;
};

TEST_F(MultiPlayerTest, TrackVolumeFollowsTheKindTheBandAndTheKey)
{
    struct Case
    {
        int32_t kind;
        float level;
        float main, acoustic, vocals;
        int32_t pitchShift, pitchChoice;
        float expected;
    };
    const Case cases[] = {
        {1, 0.4f, 0.7f, 1.0f, 1.0f, 0, 0, 0.7f},
        {2, 0.4f, 1.0f, 1.0f, 1.0f, 0, 0, 0.4f},
        {2, 0.4f, 1.0f, 0.3f, 1.0f, 0, 0, 0.3f},
        // The acoustic guitars alone play at their full volume.
        {2, 0.4f, 0.0f, 0.8f, 1.0f, 0, 0, 0.8f},
        {3, 1.0f, 1.0f, 1.0f, 0.6f, 2, 1, 0.6f},
        {3, 1.0f, 1.0f, 1.0f, 0.6f, 2, 0, 0.6f},
        {3, 1.0f, 1.0f, 1.0f, 0.6f, -3, 0, 0.0f},
        {3, 1.0f, 1.0f, 1.0f, 0.6f, 2, -1, 0.0f},
        {3, 1.0f, 1.0f, 1.0f, 0.6f, -1, -1, 0.6f},
        {3, 1.0f, 1.0f, 1.0f, 0.6f, 0, 5, 0.6f},
        {3, 1.0f, 1.0f, 1.0f, 0.6f, 1, 5, 0.0f},
        {4, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0, 0.0f},
    };
    MakePlayer();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "kind " << c.kind << " shift " << c.pitchShift << " choice " << c.pitchChoice);
        Set("pitchChoice", c.pitchChoice);
        player->trackVolumes[1] = c.main;
        player->trackVolumes[2] = c.acoustic;
        player->trackVolumes[3] = c.vocals;
        player->SwitchChain(c.pitchShift, 0);
        ClsAudioVolumeUnitEx unit;
        unit.trackKind = c.kind;
        unit.level = c.level;
        EXPECT_FLOAT_EQ(player->TrackVolume(unit), c.expected);
    }
}

TEST_F(MultiPlayerTest, StartUpSettingsSetTheVolumesAndTheFadeTime)
{
    struct Case
    {
        const char* name;
        bool stored;
        float main, acoustic, vocals, mainVolume, fadeTime;
    };
    for (const Case& c : {Case{"none stored", false, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f},
                          Case{"stored", true, 0.0f, 1.0f, 0.5f, 0.8f, 0.75f}})
    {
        SCOPED_TRACE(c.name);
        if (c.stored)
        {
            Set("trackMain", 0);
            Set("trackAcoustic", 5);
            Set("trackVocals", ClsVariant::FromReal(0.5));
            Set("mainVolume", ClsVariant::FromReal(0.8));
            Set("fadeTime", ClsVariant::FromReal(0.75));
        }
        MakePlayer();
        std::fill(std::begin(player->trackVolumes), std::end(player->trackVolumes), 0.3f);
        player->SetMainVolume(0.3f);
        player->fadeTime = 9.0f;
        player->ApplySettings();
        EXPECT_EQ(player->trackVolumes[ClsMultiPlayer::mainTrack], c.main);
        EXPECT_EQ(player->trackVolumes[ClsMultiPlayer::acousticTrack], c.acoustic);
        EXPECT_FLOAT_EQ(player->trackVolumes[ClsMultiPlayer::vocalsTrack], c.vocals);
        EXPECT_FLOAT_EQ(player->mainVolume, c.mainVolume);
        EXPECT_FLOAT_EQ(player->MasterVolume().gain, c.mainVolume);
        EXPECT_FLOAT_EQ(player->fadeTime, c.fadeTime);
    }
}

// The program's own player, not only one a test set up by hand, fades over
// the stored time: a fade time of 0 would divide by zero at the first fade.
TEST_F(MultiPlayerTest, TheSharedPlayerStartsWithTheStoredSettings)
{
    for (const bool stored : {false, true})
    {
        SCOPED_TRACE(stored);
        if (stored)
        {
            Set("fadeTime", ClsVariant::FromReal(0.75));
            Set("mainVolume", ClsVariant::FromReal(0.8));
        }
        const ClsMultiPlayer* shared = ClsMultiPlayer::Instance();
        EXPECT_FLOAT_EQ(shared->fadeTime, stored ? 0.75f : 2.0f);
        EXPECT_FLOAT_EQ(shared->mainVolume, stored ? 0.8f : 1.0f);
        ClsMultiPlayer::DeleteInstance();
    }
}

// A change of the band's volume fades the heard sound over the fade time,
// whatever the tempo plays the song's timeline at.
TEST_F(MultiPlayerTest, FadeLastsTheFadeTimeAsHeard)
{
    for (const int32_t tempo : {0, 25})
    {
        SCOPED_TRACE(tempo);
        MakePlayer();
        player->SwitchChain(0, tempo);
        ASSERT_TRUE(
            player->Queue(ToneFile("tone.ogg", 440.0, 8 * second), 0, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
        ASSERT_TRUE(PlayPaced(20));
        player->trackVolumes[ClsMultiPlayer::mainTrack] = 0.0f;
        player->ApplyTrackVolumes();
        ASSERT_TRUE(PlayPaced(70));
        // In 10 ms windows, from the steady tone on.
        const std::vector<double> all = RmsEnvelope(Left(), 441);
        const std::vector<double> envelope(all.begin() + 50, all.end());
        const double steady = envelope.front();
        ASSERT_GT(steady, 0.2);
        const int64_t high = FirstCrossing(envelope, 0.9 * steady);
        const int64_t low = FirstCrossing(envelope, 0.1 * steady);
        ASSERT_GT(high, 0);
        ASSERT_GT(low, high);
        // A linear fade: the time from 90 % to 10 % is 0.8 of its length.
        EXPECT_NEAR(static_cast<double>(low - high) * 0.01 / 0.8, 2.0, 0.05);
        player.reset();
    }
}

TEST_F(MultiPlayerTest, AFinishedUnitOfTheOtherChainIsReused)
{
    MakePlayer();
    ASSERT_TRUE(
        player->Queue(ToneFile("a.ogg", 440.0, second / 5), 0, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
    const ClsAudioUnit* first = player->ChainMixer(0).Sources().head->value;
    ASSERT_TRUE(PlayPaced(20));
    player->SwitchChain(0, 0);
    ASSERT_TRUE(player->Queue(ToneFile("b.ogg", 660.0, 4 * second), player->Position(),
                              ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
    EXPECT_EQ(player->ChainMixer(0).Sources().head, nullptr);
    ASSERT_NE(player->ChainMixer(1).Sources().head, nullptr);
    EXPECT_EQ(player->ChainMixer(1).Sources().head->value, first);
    ASSERT_TRUE(PlayPaced(30));
    const std::vector<float> left = Left();
    EXPECT_NEAR(DominantFrequency({left.end() - static_cast<int64_t>(second / 2), left.end()}), 660.0, 2.0);
}

// A chain that has played out is given something to play again without a
// new track: the clock's keeper, or the switch that moves it onto the other
// chain. Its filler reads ahead at once, before the output asks, or the
// output's next read finds the ring empty and waits for it.
TEST_F(MultiPlayerTest, AChainGivenSomethingToPlayAfterItsEndIsReadAheadAtOnce)
{
    for (const bool switchChain : {false, true})
    {
        SCOPED_TRACE(switchChain ? "chain switched" : "clock kept");
        MakePlayer();
        ASSERT_TRUE(
            player->Queue(ToneFile("a.ogg", 440.0, second / 5), 0, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
        if (switchChain) player->KeepClockRunning(true);
        ASSERT_TRUE(PlayPaced(20));
        if (switchChain)
            player->SwitchChain(0, 0);
        else
        {
            ASSERT_TRUE(player->PlayedOut());
            player->KeepClockRunning(true);
        }
        const int32_t chain = player->CurrentChain();
        EXPECT_TRUE(WaitUntil([&]
                              { return player->QueuedFrames(chain) >= ClsAudioDoubleBufferUnit::topUpBelowFrames; }));
        player.reset();
    }
}

TEST_F(MultiPlayerTest, AMissingFileAddsNothingAndDeletesTheUnitTakenForReuse)
{
    for (const bool finishedUnit : {false, true})
    {
        SCOPED_TRACE(finishedUnit);
        MakePlayer();
        if (finishedUnit)
        {
            ASSERT_TRUE(player->Queue(ToneFile("a.ogg", 440.0, second / 5), 0, ClsMultiPlayer::mainTrack,
                                      1.0f, 1.0f));
            ASSERT_TRUE(PlayPaced(20));
        }
        EXPECT_FALSE(player->Queue(ClsString::FromText((folder.Path() + "missing.ogg").c_str()), 0,
                                   ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
        EXPECT_EQ(player->ChainMixer(0).Sources().head, nullptr);
        EXPECT_EQ(player->ChainMixer(1).Sources().head, nullptr);
        EXPECT_EQ(player->Output().IsPlaying(), finishedUnit);
        player.reset();
    }
}

// StopAll asks the question only after a play in which reads were late
// often enough, with the finer engine, unless the operator declined for
// good.
TEST_F(MultiPlayerTest, TheAudioProblemQuestionIsAskedOnlyWhenItsConditionsHold)
{
    struct Case
    {
        const char* name;
        int32_t pitchChoice, ignore;
        bool late, stoppedFirst;
        int asked;
    };
    const Case cases[] = {
        {"late", 0, 0, true, false, 1},
        {"faster engine", -1, 0, true, false, 0},
        {"declined for good", 0, 1, true, false, 0},
        {"on time", 0, 0, false, false, 0},
        {"output stopped before", 0, 0, true, true, 0},
    };
    const ClsString tone = ToneFile("tone.ogg", 440.0, 10 * second);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Set("pitchChoice", c.pitchChoice);
        Set("changeAudioIgnore", c.ignore);
        // Holds the fill thread that renders it until opened, as a stalled
        // disk would.
        ClsTestProbeUnit gate;
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        gate.onRender = [&](uint64_t)
        {
            std::unique_lock lock(mutex);
            opened.wait(lock, [&] { return open; });
        };
        MakePlayer();
        ASSERT_TRUE(player->Queue(tone, 0, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
        if (c.late)
        {
            {
                ClsMultiPlayer::ChainEdit edit(*player, 0);
                player->ChainMixer(0).AddSource(&gate);
            }
            // More than the ring held before the gate closed.
            ASSERT_TRUE(device->PlayBuffers(20));
        }
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
        ASSERT_TRUE(PlayPaced(100));
        EXPECT_EQ(player->LateMeasure(0) >= ClsMultiPlayer::lateLimit, c.late);
        if (c.stoppedFirst) player->Output().Stop();
        player->StopAll();
        EXPECT_EQ(asker.asked, c.asked);
        asker.asked = 0;
        player.reset();
    }
}

// The tracks start after half a second of silence, in which the output's
// first reads may find the read-ahead still filling and play silence of
// their own; from the first sound on, both graphs give the same samples.
TEST_F(MultiPlayerTest, ReadAheadOnAndOffGiveTheSameSamples)
{
    const ClsString main = ToneFile("main.ogg", 440.0, 3 * second);
    const ClsString vocals = ToneFile("vocals.ogg", 587.33, 2 * second);
    std::vector<int16_t> sounds[2];
    for (const int32_t useDoubleBuffer : {0, 1})
    {
        SCOPED_TRACE(useDoubleBuffer);
        Set("useDoubleBuffer", useDoubleBuffer);
        MakePlayer();
        EXPECT_EQ(player->UsesDoubleBuffer(), useDoubleBuffer != 0);
        ASSERT_TRUE(player->Queue(main, second / 2, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
        ASSERT_TRUE(player->Queue(vocals, second, ClsMultiPlayer::vocalsTrack, 1.0f, 0.5f));
        ASSERT_TRUE(PlayPaced(50));
        const std::vector<int16_t> recording = device->Recording();
        const auto sound = std::find_if(recording.begin(), recording.end(), [](int16_t s) { return s != 0; });
        ASSERT_GE(recording.end() - sound, static_cast<int64_t>(30 * blockFrames * audioChannels));
        sounds[useDoubleBuffer].assign(sound, sound + static_cast<int64_t>(30 * blockFrames * audioChannels));
        player.reset();
    }
    EXPECT_TRUE(sounds[0] == sounds[1]);
    EXPECT_GT(ToneAmplitude(Channel(sounds[1], audioChannels, 0), 587.33), 0.05);
}
// Three tracks on one chain, then a switch to a new key and tempo and three
// more on the other: once each fill thread has warmed up, neither it nor the
// output thread allocates, not even for the tracks that join later.
TEST_F(MultiPlayerTest, ASongPlaysWithoutAllocatingOnTheAudioThreads)
{
    constexpr uint64_t warmUp = 4;
    MakePlayer();
    ClsTestProbeUnit probes[ClsMultiPlayer::chainCount];
    std::atomic<uint64_t> atWarmUp[ClsMultiPlayer::chainCount];
    for (int32_t chain = 0; chain < ClsMultiPlayer::chainCount; ++chain)
    {
        ClsTestProbeUnit& probe = probes[chain];
        std::atomic<uint64_t>& mark = atWarmUp[chain];
        probe.onRender = [&probe, &mark](uint64_t)
        {
            if (probe.renders.load() == warmUp) mark = AllocationsOnThisThread();
        };
        ClsMultiPlayer::ChainEdit edit(*player, chain);
        player->ChainMixer(chain).AddSource(&probe);
    }
    ClsAllocationWatch watch;
    watch.source = &player->MasterVolume();
    player->Output().SetSource(&watch);
    const ClsString files[] = {ToneFile("main.ogg", 440.0, 3 * second),
                               ToneFile("acoustic.ogg", 330.0, 3 * second),
                               ToneFile("vocals.ogg", 550.0, 3 * second)};
    const auto queueSong = [&](uint64_t at)
    {
        for (int32_t kind = ClsMultiPlayer::mainTrack; kind <= ClsMultiPlayer::vocalsTrack; ++kind)
            ASSERT_TRUE(player->Queue(files[kind - 1], at, kind, 0.5f, 1.0f));
    };
    queueSong(second / 2);
    ASSERT_TRUE(PlayPaced(40));
    player->SwitchChain(2, 10);
    queueSong(player->Position() + second / 2);
    ASSERT_TRUE(PlayPaced(60));
    player->StopAll();
    for (int32_t chain = 0; chain < ClsMultiPlayer::chainCount; ++chain)
    {
        ASSERT_GT(probes[chain].renders.load(), warmUp + 20) << chain;
        EXPECT_EQ(probes[chain].lastAllocations.load(), atWarmUp[chain].load()) << chain;
    }
    EXPECT_EQ(watch.allocations.load(), 0u);
    player.reset();
}

// The core thread edits both chains while the output and fill threads play
// them: queues, track volumes, switches of key and tempo, the main volume
// and the clock. Run under the thread sanitizer.
class MultiPlayerThreadsTest : public MultiPlayerTest
{
};

TEST_F(MultiPlayerThreadsTest, ChainEditsWhilePlaying)
{
    Set("pitchChoice", -1);
    MakePlayer();
    const ClsString tone = ToneFile("tone.ogg", 440.0, second / 2);
    ASSERT_TRUE(player->Queue(tone, 0, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
    std::thread playing([&] { EXPECT_TRUE(device->PlayBuffers(60)); });
    uint64_t clock = 0;
    for (int32_t n = 0; n < 30; ++n)
    {
        player->trackVolumes[ClsMultiPlayer::mainTrack] = n % 2 ? 0.5f : 1.0f;
        player->ApplyTrackVolumes();
        if (n % 5 == 0) player->SwitchChain(n % 3 - 1, n % 2 * 10);
        EXPECT_TRUE(player->Queue(tone, player->Position(), ClsMultiPlayer::mainTrack + n % 3, 0.5f, 1.0f));
        player->SetMainVolume(n % 2 ? 0.8f : 1.0f);
        clock = std::max(clock, player->Position());
    }
    playing.join();
    EXPECT_GT(clock, 0u);
    player->StopAll();
}

// Click tracks on a half-second grid, the second queued on the other chain
// after a switch, where the first one's grid goes on: the heard clicks keep
// the grid across the join, to within a few frames, with and without
// read-ahead, at tempo 0 and +25 %, on either engine.
TEST_F(MultiPlayerTest, AChainSwitchJoinsTheAudioThatIsHeard)
{
    struct Case
    {
        int32_t useDoubleBuffer, tempo, pitchChoice;
        // Buffers played between the switch and the queue, while the new
        // chain has nothing to play.
        uint64_t between;
    };
    constexpr uint64_t grid = second / 2;
    constexpr uint64_t firstLength = 8 * grid;
    const auto clicks = [&](const char* name, uint64_t count)
    {
        std::vector<uint64_t> onsets;
        for (uint64_t k = 0; k < count; ++k)
            onsets.push_back(grid / 2 + k * grid);
        return WriteFile(name, MakeClicks(onsets, 44100, count * grid));
    };
    const ClsString first = clicks("first.ogg", 8);
    const ClsString second = clicks("second.ogg", 4);
    const Case cases[] = {{1, 0, 0, 0},  {0, 0, 0, 0}, {1, 25, 0, 0}, {0, 25, 0, 0},
                          {1, 0, -1, 0}, {1, 0, 0, 3}, {0, 0, 0, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "read-ahead " << c.useDoubleBuffer << " tempo " << c.tempo
                                        << " engine " << c.pitchChoice << " between " << c.between);
        Set("useDoubleBuffer", c.useDoubleBuffer);
        Set("pitchChoice", c.pitchChoice);
        MakePlayer();
        if (c.tempo != 0) player->SwitchChain(0, c.tempo);
        ASSERT_TRUE(player->Queue(first, 0, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
        ASSERT_TRUE(PlayPaced(40));
        player->SwitchChain(0, c.tempo);
        ASSERT_TRUE(PlayPaced(c.between));
        ASSERT_TRUE(player->Queue(second, firstLength, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
        ASSERT_TRUE(PlayPaced(80));
        const std::vector<uint64_t> onsets = ClickPeaks(Left(), grid / 4);
        ASSERT_EQ(onsets.size(), 12u);
        const double heardGrid = grid / (1.0 + c.tempo / 100.0);
        double worstWithin = 0.0;
        for (size_t k = 1; k < onsets.size(); ++k)
            if (k != 8)
                worstWithin = std::max(worstWithin, std::fabs((onsets[k] - onsets[k - 1]) - heardGrid));
        const double join = (onsets[8] - onsets[7]) - heardGrid;
        // Beyond tempo 0 the stretcher places each click with a jitter of its own.
        EXPECT_LE(std::fabs(join), std::max(4.0, worstWithin));
        player.reset();
    }
}

// A song handed over and then left out leaves the chain switched to for it
// with nothing to play: the switch for the song after it keeps to that
// chain, and the chain sounding plays out without a restart, whether the
// chain left over holds no track or only tracks that have played out.
// (Tracks played out were taken for sounding, so the next song went onto the
// chain still sounding, which was restarted: part of its audio was skipped.)
TEST_F(MultiPlayerTest, TheSwitchAfterASongLeftOutLetsTheChainSoundingPlayOut)
{
    constexpr uint64_t grid = second / 2;
    const auto clicks = [&](const char* name, uint64_t count)
    {
        std::vector<uint64_t> onsets;
        for (uint64_t k = 0; k < count; ++k)
            onsets.push_back(grid / 2 + k * grid);
        return WriteFile(name, MakeClicks(onsets, 44100, count * grid));
    };
    const ClsString before = WriteFile("before.ogg", MakeClicks({}, 44100, second));
    const ClsString sounding = clicks("sounding.ogg", 8);
    const ClsString after = clicks("after.ogg", 4);
    constexpr uint64_t soundingFrom = 2 * second;
    constexpr uint64_t handOver = soundingFrom + 8 * grid;
    for (const int32_t tracksBefore : {1, 2})
    {
        SCOPED_TRACE(testing::Message() << tracksBefore << " tracks before");
        MakePlayer();
        // The next queue takes one played-out track for its own: with two,
        // one stays on the chain.
        for (int32_t kind = ClsMultiPlayer::mainTrack; kind < ClsMultiPlayer::mainTrack + tracksBefore; ++kind)
            ASSERT_TRUE(player->Queue(before, 0, kind, 1.0f, 1.0f));
        ASSERT_TRUE(PlayPaced(30));
        player->SwitchChain(0, 0, soundingFrom);
        ASSERT_TRUE(player->Queue(sounding, soundingFrom, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
        ASSERT_TRUE(PlayPaced(40));
        // Switched to for a song whose file then fails: nothing is queued.
        player->SwitchChain(0, 0, handOver);
        player->SwitchChain(0, 0, handOver);
        ASSERT_TRUE(player->Queue(after, handOver, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
        ASSERT_TRUE(PlayPaced(120));
        const std::vector<uint64_t> onsets = ClickPeaks(Left(), grid / 4);
        ASSERT_EQ(onsets.size(), 12u);
        // The clicks of both files lie on one grid, as the files' own, but
        // for the stretcher's jitter of a few frames.
        for (size_t k = 1; k < onsets.size(); ++k)
            EXPECT_NEAR(static_cast<double>(onsets[k] - onsets[k - 1]), static_cast<double>(grid), 20.0)
                << "before click " << k;
        player.reset();
    }
}
} // namespace
