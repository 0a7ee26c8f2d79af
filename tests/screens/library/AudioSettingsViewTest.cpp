/*
 * Tests the audio settings page and its advanced page through a drawing harness, over a player
 * that writes into a memory wave device. Each test stores settings first, then builds the player
 * (which reads them), then opens the page on the stack. Helpers find rows by tag on whatever page
 * is on top, click or drag them, and read results back from the Settings table and the player's
 * fields. Checks cover the stored values, the player's live state, the fade as heard in the
 * recording, how often a drag writes, and golden renders.
 */
#include "screens/library/AudioSettingsView.h"

#include "SettingsPageSupport.h"
#include "playback/AudioEncoder.h"
#include "playback/MultiPlayer.h"
#include "playback/MultiPlayerPacing.h"
#include "screens/library/SettingsView.h"
#include "screens/operator/DataView.h"
#include "support/DrawingHarness.h"
#include "support/OfflineRender.h"
#include "support/SoundAnalysis.h"
#include "data/Recordset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Frames per second at the 44100 Hz rate the tones are written at, so 8 * second is eight seconds
// of audio.
constexpr uint64_t second = 44100;

// The audio pages over a player on a memory device.
class AudioSettingsTest : public SettingsPageTest
{
protected:
    // The page holds a raw pointer to the player, so the stack and the page are released before
    // the player is reset.
    void TearDown() override
    {
        DropStack();
        page = {};
        player.reset();
        SettingsPageTest::TearDown();
    }

    // Made after the settings, which it reads at start-up as the program's does.
    void MakePlayer()
    {
        MemoryOutput memory = CreateMemoryOutput();
        // Kept as a raw pointer after the output moves into the player, so tests can still read
        // its recording.
        device = memory.device;
        player = std::make_unique<ClsMultiPlayer>(std::move(memory.output));
        player->ApplySettings();
    }
    void OpenAudio()
    {
        // The page gets player.get(), so the player must outlive the page.
        page = ClsPointer<ClsAudioSettingsView>::FromObject(new ClsAudioSettingsView(player.get()));
        Open(page);
    }
    template <class Row> Row& On(int32_t tag)
    {
        // Only the top page is searched, so after OpenAdvanced the advanced page's rows are found
        // and the audio page's are not.
        auto* table = dynamic_cast<ClsSectionedTableView*>(stack->TopPage());
        Row* row = table != nullptr ? FindRow<Row>(*table, tag) : nullptr;
        EXPECT_NE(row, nullptr) << "tag " << tag;
        return *row;
    }
    // Opens the advanced page from the audio page's row.
    void OpenAdvanced()
    {
        ClickRow(On<ClsTableRowView>(ClsAudioSettingsView::advancedTag));
        Settle();
        ASSERT_NE(dynamic_cast<ClsAudioAdvancedSettingsView*>(stack->TopPage()), nullptr);
    }
    ClsString ToneFile(const char* name, double hertz, uint64_t frames)
    {
        const std::string path = folder.Path() + name;
        // Both channels carry the same tone, so the left channel alone shows it.
        EXPECT_TRUE(WriteVorbisFile(path, MakeTones({hertz, hertz}, 44100, frames)));
        return ClsString::FromText(path.c_str());
    }

    void Back()
    {
        // The header button is the stack's way back to the previous page.
        ClickView(stack->HeaderButton(), 10, 10);
        Settle();
    }
    // Every write of the key to the Settings table from now on is counted.
    void CountWrites()
    {
        // The triggers log the key of every insert and every update on Settings, so repeated
        // writes of one key each add a row.
        for (const char* sql :
             {"CREATE TABLE SettingWrites (key TEXT)",
              "CREATE TRIGGER SettingInserted AFTER INSERT ON Settings BEGIN INSERT INTO SettingWrites VALUES (NEW.key); END",
              "CREATE TRIGGER SettingUpdated AFTER UPDATE ON Settings BEGIN INSERT INTO SettingWrites VALUES (NEW.key); END"})
            ASSERT_TRUE(ClsDatabase::Instance().Execute(ClsString::FromText(sql))) << sql;
    }
    int32_t Writes(const char* key)
    {
        ClsRecordset recordset;
        // Stays -1 if any step of the query fails, which no expected count can match.
        int32_t count = -1;
        EXPECT_TRUE(recordset.Prepare(ClsString::FromText("SELECT COUNT(*) FROM SettingWrites WHERE key = ?")) &&
                    recordset.BindText(0, ClsString::FromText(key)) && recordset.Next(false) && recordset.GetInt(0, count))
            << recordset.Error().CStr();
        return count;
    }

    ClsMemoryWaveDevice* device = nullptr;
    std::unique_ptr<ClsMultiPlayer> player;
    ClsPointer<ClsAudioSettingsView> page;
};

TEST_F(AudioSettingsTest, SwitchingOneTrackOffSwitchesTheOtherOnInTheSettingsThePlayerAndTheToggle)
{
    // Each case stores the pressed track as on and the other as otherStored. Switching the pressed
    // one off must leave the other on, even when it was stored off. For example, {trackTag, 0}
    // starts with trackMain 1 and trackAcoustic 0, and ends with 0 and 1 in the table and volumes
    // 0.0 and 1.0 in the player.
    const struct
    {
        int32_t pressed;
        int32_t otherStored;
    } cases[] = {
        {ClsAudioSettingsView::trackTag, 0},
        {ClsAudioSettingsView::trackTag, 1},
        {ClsAudioSettingsView::acousticTag, 0},
    };
    for (const auto& c : cases)
    {
        const bool main = c.pressed == ClsAudioSettingsView::trackTag;
        SCOPED_TRACE(std::string(main ? "Track" : "Acoustic") + " off, other stored " +
                     std::to_string(c.otherStored));
        Set(main ? "trackMain" : "trackAcoustic", ClsVariant::FromInt(1));
        Set(main ? "trackAcoustic" : "trackMain", ClsVariant::FromInt(c.otherStored));
        MakePlayer();
        OpenAudio();
        const int32_t otherTag = main ? ClsAudioSettingsView::acousticTag : ClsAudioSettingsView::trackTag;
        EXPECT_EQ(On<ClsTableToggleRowView>(otherTag).Toggle().Selected(), c.otherStored);
        ClickSegment(On<ClsTableToggleRowView>(c.pressed), 0);
        EXPECT_EQ(Int(main ? "trackMain" : "trackAcoustic"), 0);
        EXPECT_EQ(Int(main ? "trackAcoustic" : "trackMain"), 1);
        const int32_t kind = main ? ClsMultiPlayer::mainTrack : ClsMultiPlayer::acousticTrack;
        const int32_t otherKind = main ? ClsMultiPlayer::acousticTrack : ClsMultiPlayer::mainTrack;
        EXPECT_EQ(player->trackVolumes[kind], 0.0f);
        EXPECT_EQ(player->trackVolumes[otherKind], 1.0f);
        EXPECT_EQ(On<ClsTableToggleRowView>(otherTag).Toggle().Selected(), 1);
        // Each case gets a fresh stack, page and player, so the next MakePlayer reads that case's
        // stored values.
        NewStack();
        page = {};
        player.reset();
    }
}
TEST_F(AudioSettingsTest, TheMainBandRampsOverToTheAcousticGuitarsOverTheFadeTimeChosen)
{
    // With the acoustic track off, only the 440 Hz main tone is heard before the switch.
    Set("trackAcoustic", ClsVariant::FromInt(0));
    MakePlayer();
    ASSERT_TRUE(player->Queue(ToneFile("main.ogg", 440.0, 8 * second), 0, ClsMultiPlayer::mainTrack, 1.0f, 1.0f));
    ASSERT_TRUE(
        player->Queue(ToneFile("acoustic.ogg", 660.0, 8 * second), 0, ClsMultiPlayer::acousticTrack, 1.0f, 1.0f));
    OpenAudio();
    OpenAdvanced();
    auto& fade = On<ClsTableSliderRowView>(ClsAudioAdvancedSettingsView::fadeTimeTag);
    // Dragging to the slider's left end gives the shortest fade, 1.0 seconds.
    DragSlider(fade, 0.5, 0.0);
    EXPECT_EQ(std::string(fade.Label().Text().CStr()), "1.0 Seconds");
    EXPECT_EQ(Real("fadeTime"), 1.0);
    EXPECT_EQ(player->fadeTime, 1.0f);
    Back();
    ASSERT_TRUE(PlayPaced(*player, *device, 20));
    ClickSegment(On<ClsTableToggleRowView>(ClsAudioSettingsView::trackTag), 0);
    ASSERT_TRUE(PlayPaced(*player, *device, 60));
    // In 50 ms windows, from the switch on.
    const std::vector<float> left = Channel(device->Recording(), audioChannels, 0);
    std::vector<double> main;
    std::vector<double> acoustic;
    // Windows are 2205 frames (50 ms at 44100 Hz). The first 20 are skipped, the part played
    // before the switch.
    for (uint64_t start = 20 * 2205; start + 2205 <= left.size(); start += 2205)
    {
        const std::vector<float> window(left.begin() + int64_t(start), left.begin() + int64_t(start + 2205));
        main.push_back(ToneAmplitude(window, 440.0));
        acoustic.push_back(ToneAmplitude(window, 660.0));
    }
    ASSERT_GT(main.front(), 0.1);
    EXPECT_LT(acoustic.front(), 0.1 * main.front());
    // FirstCrossing gives window indices, so each step between them is 0.05 s.
    const int64_t mainHigh = FirstCrossing(main, 0.9 * main.front());
    const int64_t mainLow = FirstCrossing(main, 0.1 * main.front());
    ASSERT_GE(mainHigh, 0);
    ASSERT_GT(mainLow, mainHigh);
    // A linear ramp: from 90 % to 10 % takes 0.8 of the fade time.
    EXPECT_NEAR(double(mainLow - mainHigh) * 0.05, 0.8, 0.1);
    // By the end, the acoustic tone must be well established.
    EXPECT_GT(acoustic.back(), 0.5 * main.front());
}

TEST_F(AudioSettingsTest, ASliderHeldThroughADataChangedNoticeKeepsItsDragAndItsValue)
{
    MakePlayer();
    OpenAudio();
    auto* vocals = &On<ClsTableSliderRowView>(ClsAudioSettingsView::vocalsTag);
    int32_t x = 0;
    int32_t y = 0;
    // Starting at 1.0 means the drag from 0.8 to 0.5 is a real change of value.
    vocals->Slider().SetValue(1.0);
    SliderPoint(*vocals, 0.8, x, y);
    harness.PointerDown(x, y);
    SliderPoint(*vocals, 0.5, x, y);
    harness.PointerMove(x, y);
    ClsDataManager::Instance()->NotifyDataChanged();
    harness.RunUntilIdle();
    // The same row object shows the table was not rebuilt while the pointer was down.
    EXPECT_EQ(&On<ClsTableSliderRowView>(ClsAudioSettingsView::vocalsTag), vocals);
    harness.Advance(200);
    SliderPoint(*vocals, 0.25, x, y);
    harness.PointerMove(x, y);
    harness.PointerUp(x, y);
    EXPECT_NEAR(Real("trackVocals"), 0.25, 0.01);
    EXPECT_NEAR(player->trackVolumes[ClsMultiPlayer::vocalsTrack], 0.25, 0.01);
    // The rebuild held back for the drag came at the release.
    EXPECT_NE(&On<ClsTableSliderRowView>(ClsAudioSettingsView::vocalsTag), vocals);
    EXPECT_NEAR(On<ClsTableSliderRowView>(ClsAudioSettingsView::vocalsTag).Slider().Value(), 0.25, 0.01);
}

// A second's drag with a report every 10 ms: at most one write per 100 ms
// and the last value at the release.
TEST_F(AudioSettingsTest, OneDragWritesTheSettingABoundedNumberOfTimes)
{
    MakePlayer();
    OpenAudio();
    CountWrites();
    auto& volume = On<ClsTableSliderRowView>(ClsAudioSettingsView::mainVolumeTag);
    int32_t x = 0;
    int32_t y = 0;
    SliderPoint(volume, 0.0, x, y);
    harness.PointerDown(x, y);
    // A hundred 10 ms steps give one second of drag from 0.0 to 1.0, after which the release lands
    // on 0.6.
    for (int step = 1; step <= 100; ++step)
    {
        harness.Advance(10);
        SliderPoint(volume, step / 100.0, x, y);
        harness.PointerMove(x, y);
    }
    SliderPoint(volume, 0.6, x, y);
    harness.PointerMove(x, y);
    harness.PointerUp(x, y);
    // One write per 100 ms over the second allows about ten, plus the first write and the one at
    // release.
    EXPECT_LE(Writes("mainVolume"), 12);
    // At least one write during the drag and one at release.
    EXPECT_GE(Writes("mainVolume"), 2);
    EXPECT_NEAR(Real("mainVolume"), 0.6, 0.01);
    EXPECT_NEAR(player->mainVolume, 0.6, 0.01);
}

TEST_F(AudioSettingsTest, TheAdvancedPageStoresTheEngineAndLetsTheAudioProblemQuestionComeBack)
{
    // The stored ignore flag must be removed once the engine is chosen by hand.
    Set("changeAudioIgnore", ClsVariant::FromInt(1));
    MakePlayer();
    OpenAudio();
    OpenAdvanced();
    EXPECT_EQ(On<ClsTableToggleRowView>(ClsAudioAdvancedSettingsView::algorithmTag).Toggle().Selected(), 1);
    ClickSegment(On<ClsTableToggleRowView>(ClsAudioAdvancedSettingsView::algorithmTag), 0);
    // Segment 0 stores -1 rather than its index.
    EXPECT_EQ(Int("pitchChoice"), -1);
    EXPECT_EQ(TextSetting("changeAudioIgnore"), "<absent>");
    const bool doubleBuffered = player->UsesDoubleBuffer();
    ClickSegment(On<ClsTableToggleRowView>(ClsAudioAdvancedSettingsView::bufferingTag), 0);
    EXPECT_EQ(Int("useDoubleBuffer"), 0);
    // The buffering choice is only stored. The running player keeps the mode it started with.
    EXPECT_EQ(player->UsesDoubleBuffer(), doubleBuffered);
    auto& fade = On<ClsTableSliderRowView>(ClsAudioAdvancedSettingsView::fadeTimeTag);
    // The slider's right end gives 5.0 seconds, the top of the range whose bottom gave 1.0 above.
    DragSlider(fade, 0.5, 1.0);
    EXPECT_EQ(std::string(fade.Label().Text().CStr()), "5.0 Seconds");
    EXPECT_EQ(Real("fadeTime"), 5.0);
}

TEST_F(AudioSettingsTest, TheSettingsTabLeadsToTheAudioPage)
{
    // Lives on the test's stack and is added unowned, so it is removed from the root before the
    // test returns.
    ClsDataView data;
    auto settingsPage = ClsPointer<ClsSettingsView>::FromObject(new ClsSettingsView());
    settingsPage->SetUp();
    ASSERT_TRUE(data.SetFirstPage(ClsDataView::settingsTab, ClsPointer<ClsStackableView>(settingsPage)));
    harness.root->AddChild(ClsPointer<ClsView>::FromUnowned(&data));
    data.SetSize(width, height, 0, 0, 0);
    data.SetUp();
    const ClsTabView::Tab& tab = data.tabView.TabAt(ClsDataView::settingsTab);
    // The settings tab's button is clicked at its centre.
    ClickView(*tab.button, tab.button->FinalWidth() / 2, tab.button->FinalHeight() / 2);
    Settle();
    // Each tab's content is a stack, so the audio page is pushed onto the tab's own stack, not the
    // fixture's.
    auto* tabStack = dynamic_cast<ClsStackView*>(tab.content.Object());
    ASSERT_NE(tabStack, nullptr);
    auto* links = dynamic_cast<ClsSettingsView*>(tabStack->TopPage());
    ASSERT_NE(links, nullptr);
    ClickRow(*FindRow<ClsTableRowView>(*links, ClsSettingsView::audioTag));
    Settle();
    auto* audio = dynamic_cast<ClsAudioSettingsView*>(tabStack->TopPage());
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(std::string(audio->Title().Text().CStr()), "Audio Settings");
    harness.root->RemoveChild(ClsPointer<ClsView>::FromUnowned(&data));
}

TEST_F(AudioSettingsTest, PagesWithNoSettingsStored)
{
    MakePlayer();
    OpenAudio();
    // Each page is compared against its golden render, made with nothing stored in the Settings
    // table.
    EXPECT_TRUE(MatchesGolden(harness.Render(), "screens/library/audio-settings"));
    OpenAdvanced();
    EXPECT_TRUE(MatchesGolden(harness.Render(), "screens/library/audio-advanced-settings"));
}
} // namespace
