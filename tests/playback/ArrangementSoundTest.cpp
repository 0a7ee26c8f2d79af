#include "data/Database.h"
#include "data/Settings.h"
#include "platform/ContentFolder.h"
#include "platform/FileSystem.h"
#include "tests/playback/ArrangementTestSupport.h"
#include "tests/playback/AudioEncoder.h"
#include "tests/playback/MultiPlayerPacing.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/SoundAnalysis.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
constexpr uint64_t second = 44100;
constexpr int64_t verse = 100;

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
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        SetContentFolder("");
    }
    void WriteSound(const std::string& name, const ClsTestSound& sound)
    {
        ASSERT_TRUE(WriteVorbisFile(folder.Path() + "audio/Song/" + name, sound));
    }
    // Plays the song into its section for the number of buffers.
    void Play(const TestSong& description, uint64_t buffers)
    {
        MemoryOutput memory = CreateMemoryOutput();
        device = memory.device;
        audio = std::make_unique<ClsMultiPlayer>(std::move(memory.output));
        audio->fadeTime = 2.0f;
        player = std::make_unique<ClsArrangementPlayer>(*audio, std::make_unique<ClsCountingPowerRequest>(power),
                                                        &loop);
        song = BuildSong(description);
        arrangement = BuildArrangement(song, {verse});
        ASSERT_TRUE(player->SetNext(arrangement, EntryOf(arrangement, verse), SectionOf(song, verse), ClsString(),
                                    {}, {}));
        ASSERT_TRUE(player->Play());
        uint64_t played = 0;
        ASSERT_TRUE(PlayPaced(*audio, *device, buffers,
                              [&]
                              {
                                  if (++played % 2 == 0) player->OnMessage(0, 0);
                              }));
    }
    std::vector<float> Left() { return Channel(device->Recording(), 2, 0); }

    ClsTempFolder folder;
    ClsMessageLoop loop;
    ClsCountingPowerRequest::Counts power;
    ClsMemoryWaveDevice* device = nullptr;
    std::unique_ptr<ClsMultiPlayer> audio;
    std::unique_ptr<ClsArrangementPlayer> player;
    ClsPointer<ClsSong> song;
    ClsPointer<ClsArrangement> arrangement;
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
    Play(description, 160);
    const std::vector<uint64_t> peaks = ClickPeaks(Left(), second / 8);
    ASSERT_EQ(peaks.size(), 3u);
    // Song frames of the three clicks: half a second from the start, then
    // after one 1 s state and after it, a 1 s and a 4 s state.
    const uint64_t placed[] = {second / 2, 3 * second / 2, 13 * second / 2};
    const int64_t delay = static_cast<int64_t>(peaks[0] - placed[0]);
    EXPECT_LT(delay, static_cast<int64_t>(second / 10));
    for (size_t k = 1; k < 3; ++k)
        EXPECT_NEAR(static_cast<double>(peaks[k] - placed[k]), static_cast<double>(delay), 8.0) << k;
    EXPECT_NEAR(static_cast<double>(peaks[2] - peaks[1]), 5.0 * second, 8.0);
}
