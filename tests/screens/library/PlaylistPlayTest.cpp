#include "PlaylistScreensFixture.h"
#include "SettingsPageSupport.h"

#include "net/DataManager.h"
#include "platform/Folders.h"
#include "platform/PowerRequest.h"
#include "playback/ArrangementPlayer.h"
#include "playback/AudioPlayerUnitWave.h"
#include "playback/MultiPlayer.h"
#include "screens/library/DisplaySettingsView.h"
#include "screens/library/PlayingSettingsPages.h"
#include "screens/library/SettingsView.h"
#include "screens/operator/PlayingView.h"
#include "support/OfflineRender.h"
#include "support/SoundAnalysis.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"
#include "toolkit/TableEditRowView.h"
#include "tests/playback/MultiPlayerPacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace
{

class NoPowerRequest : public ClsPowerRequest
{
public:
    bool Set(std::string&) override { return true; }
    void Clear() override {}
};

constexpr double firstHertz = 440.0;
constexpr double secondHertz = 660.0;
constexpr uint64_t framesPerSecond = 44100;

// Play Playlist on the real arrangement player over a memory wave device:
// the test pulls the audio buffer by buffer, and the player ticks every
// second buffer as its timer would.
class PlaylistPlayTest : public PlaylistScreensTest
{
protected:
    void TearDown() override
    {
        view.reset();
        player.reset();
        audio.reset();
        PlaylistScreensTest::TearDown();
    }
    // Opens the first playlist with the playing screen on the test's player.
    ClsPlaylistView& OpenOnPlayer()
    {
        ClsPlaylistView& page = OpenPlaylist(0);
        MemoryOutput memory = CreateMemoryOutput();
        device = memory.device;
        audio = std::make_unique<ClsMultiPlayer>(std::move(memory.output));
        // Its own timer's ticks go to a loop nobody runs: the test ticks it.
        player = std::make_unique<ClsArrangementPlayer>(*audio, std::make_unique<NoPowerRequest>(), &unrunLoop);
        view->AttachToPlayer(*player);
        return page;
    }
    void StoreToneSongs()
    {
        Store({{.id = 1, .title = "Amazing", .downloaded = true, .toneHertz = firstHertz},
               {.id = 2, .title = "Blessed", .downloaded = true, .toneHertz = secondHertz}});
    }
    // Pulls buffers until done, at most limit of them.
    bool PullUntil(const std::function<bool()>& done, uint64_t limit = 400)
    {
        for (uint64_t count = 0; count < limit && !done(); ++count)
            if (!PlayPaced(*audio, *device, 1,
                           [&]
                           {
                               if (++played % 2 == 0) player->OnMessage(0, 0);
                           }))
                return false;
        harness->RunUntilIdle();
        return done();
    }
    bool Pull(uint64_t buffers)
    {
        const uint64_t until = played + buffers;
        return PullUntil([&] { return played >= until; }, buffers);
    }
    // The tone of the last quarter second heard.
    double HeardHertz()
    {
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        const size_t length = framesPerSecond / 4;
        if (left.size() < length) return 0.0;
        return DominantFrequency(std::vector<float>(left.end() - static_cast<int64_t>(length), left.end()));
    }
    // The display settings, opened from the playing page as an operator
    // would; null when another page came up.
    ClsDisplaySettingsView* OpenDisplaySettings()
    {
        InstallPlayingSettingsPages(view->playingView);
        Press(*view->pager.RightButton());
        Settle();
        Press(view->playingView.displaySettingsIcon);
        Settle();
        return dynamic_cast<ClsDisplaySettingsView*>(view->stackView.TopPage());
    }
    void PressRight()
    {
        Press(view->playingView.rightButton);
        harness->RunUntilIdle();
    }
    int64_t CurrentItem() const { return view->playingView.queueView.current.section; }

    ClsMessageLoop unrunLoop;
    ClsMemoryWaveDevice* device = nullptr;
    std::unique_ptr<ClsMultiPlayer> audio;
    std::unique_ptr<ClsArrangementPlayer> player;
    uint64_t played = 0;
};

TEST_F(PlaylistPlayTest, ASongAPictureAPauseAndASongPlayInTheirOrder)
{
    StoreToneSongs();
    StorePlaylist("Morning", {1001, -1, 0, 1002});
    ClsPlaylistView& page = OpenOnPlayer();
    const ClsColour3 defaultFrom = player->ShownColourFrom();
    const ClsColour3 defaultTo = player->ShownColourTo();
    PressRow(page, 0, 0);
    ASSERT_TRUE(view->pager.IsRightPageShown());
    ASSERT_EQ(view->playingView.queueView.QueueLength(), 4u);
    PressRight();
    ASSERT_TRUE(player->playing);
    // Into the first song's verse, after its intro.
    ASSERT_TRUE(Pull(30));
    EXPECT_EQ(CurrentItem(), 0);
    EXPECT_NEAR(HeardHertz(), firstHertz, 5.0);

    // The song ends, and its picture shows in place of the lyrics.
    ASSERT_TRUE(PullUntil([&] { return player->idle; }));
    EXPECT_EQ(CurrentItem(), 1);
    EXPECT_EQ(player->ShownColourFrom(), (ClsColour3{0x10, 0x20, 0x30}));
    EXPECT_EQ(player->ShownColourTo(), (ClsColour3{0x40, 0x50, 0x60}));

    // "Next": the pause, over the default background.
    PressRight();
    EXPECT_TRUE(player->idle);
    EXPECT_EQ(CurrentItem(), 2);
    EXPECT_EQ(player->ShownColourFrom(), defaultFrom);
    EXPECT_EQ(player->ShownColourTo(), defaultTo);

    // "Resume": the second song.
    PressRight();
    ASSERT_TRUE(player->playing);
    ASSERT_TRUE(Pull(30));
    EXPECT_EQ(CurrentItem(), 3);
    EXPECT_NEAR(HeardHertz(), secondHertz, 5.0);
    // The last song plays to its end, and the service stops.
    EXPECT_TRUE(PullUntil([&] { return !player->playing && !player->idle; }));
}

TEST_F(PlaylistPlayTest, PlayPlaylistWhileAPictureShowsAppendsAndReplacesOnceStopped)
{
    StorePlaylist("Morning", {-1, 0});
    ClsPlaylistView& page = OpenOnPlayer();
    PressRow(page, 0, 0);
    PressRight();
    ASSERT_TRUE(player->idle);
    ASSERT_EQ(CurrentItem(), 0);
    BackToLibrary();
    PressRow(page, 0, 0);
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 4u);
    // The picture keeps showing.
    EXPECT_TRUE(player->idle);
    EXPECT_EQ(CurrentItem(), 0);
    // "Stop" ends the service: the next Play Playlist starts a new queue.
    Press(view->playingView.leftButton);
    harness->RunUntilIdle();
    ASSERT_FALSE(player->idle || player->playing);
    BackToLibrary();
    PressRow(page, 0, 0);
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 2u);
}

TEST_F(PlaylistPlayTest, ASongWithoutItsAudioIsReportedAndTheRestPlays)
{
    StoreToneSongs();
    std::filesystem::remove(AudioFile({.id = 1}, "end.ogg"));
    StorePlaylist("Morning", {1001, 1002});
    ClsPlaylistView& page = OpenOnPlayer();
    PressRow(page, 0, 0);
    auto* message = dynamic_cast<ClsMessageView*>(view->ActiveModal());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message->Message().Text().CStr()),
              "Not all songs are available. Please download any again from the Lumivox store.");
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 0);
    ASSERT_EQ(view->playingView.queueView.QueueLength(), 1u);
    Press(message->OkButton());
    harness->RunUntilIdle();
    PressRight();
    ASSERT_TRUE(player->playing);
    ASSERT_TRUE(Pull(30));
    EXPECT_NEAR(HeardHertz(), secondHertz, 5.0);
}

// Play Playlist takes an "(Unavailable)" song, which the queue cannot play:
// the operator is told that it was left out, and the rest plays.
TEST_F(PlaylistPlayTest, AnUnavailableSongIsNamedAsLeftOutAndTheRestPlays)
{
    StoreToneSongs();
    ASSERT_TRUE(ClsDatabase::Instance().Execute(
        Text("INSERT INTO Users(id, email, password, salt, name, stripeID, maxClients) "
             "VALUES(8, 'b@example.org', '', '', 'Ben', '', 3)")));
    ASSERT_TRUE(ClsDatabase::Instance().Execute(Text("UPDATE Arrangements SET idUser = 8 WHERE id = 1001")));
    StorePlaylist("Morning", {1001, 1002});
    ClsPlaylistView& page = OpenOnPlayer();
    ASSERT_EQ(ShownTexts(page, 2), (std::vector<std::string>{"(Unavailable)", "Blessed"}));
    PressRow(page, 0, 0);
    auto* message = dynamic_cast<ClsMessageView*>(view->ActiveModal());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message->Title().Text().CStr()), "Songs Left Out");
    EXPECT_NE(std::string(message->Message().Text().CStr()).find("Arrangement 1001"), std::string::npos)
        << message->Message().Text().CStr();
    ASSERT_EQ(view->playingView.queueView.QueueLength(), 1u);
    Press(message->OkButton());
    harness->RunUntilIdle();
    PressRight();
    ASSERT_TRUE(player->playing);
    ASSERT_TRUE(Pull(30));
    EXPECT_NEAR(HeardHertz(), secondHertz, 5.0);
}

} // namespace

// While a song plays, the settings tab's diagnostics are refused with the
// reason, and the song goes on without a gap: no copy of the database or of
// the log is started.
TEST_F(PlaylistPlayTest, DiagnosticsAreRefusedWhileASongPlaysAndTheSoundGoesOn)
{
    StoreToneSongs();
    StorePlaylist("Morning", {1001});
    ClsPlaylistView& page = OpenOnPlayer();
    // As the program asks the player it plays on.
    ClsDataManagerHost host;
    host.playerBusy = [this] { return player->playing || player->idle; };
    ClsDataManager::SetHost(host);
    // The window's root holds the questions and messages, as in the program.
    ViewPointerState().dialogHost = harness->root;
    auto settings = ClsPointer<ClsSettingsView>::FromObject(new ClsSettingsView());
    settings->SetUp();
    // Where the program puts it: the page of the settings tab.
    auto* settingsStack =
        dynamic_cast<ClsStackView*>(view->dataView.tabView.TabAt(ClsDataView::settingsTab).content.Object());
    ASSERT_NE(settingsStack, nullptr);
    ASSERT_TRUE(settingsStack->PushImmediate(settings));
    PressRow(page, 0, 0);
    PressRight();
    ASSERT_TRUE(player->playing);
    ASSERT_TRUE(Pull(20));
    // Back to the library, to its settings tab.
    Press(*view->pager.LeftButton());
    Settle();
    ShowTab(ClsDataView::settingsTab);
    ASSERT_TRUE(Pull(10));
    const uint64_t askedAt = device->Recording().size() / 2;

    ClsTableRowView* row = nullptr;
    for (uint64_t section = 0; section < settings->SectionCount(); ++section)
        for (uint64_t index = 0; index < settings->GetRowCount(int64_t(section)); ++index)
        {
            ClsPointer<ClsTableRowView> found;
            if (settings->GetRow(int64_t(section), int64_t(index), found) &&
                found->tag == ClsSettingsView::diagnosticsTag)
                row = found.Object();
        }
    ASSERT_NE(row, nullptr);
    settings->ScrollRowIntoView(row);
    Settle();
    Press(*row);
    harness->RunUntilIdle();
    auto* question = dynamic_cast<ClsQuestionView*>(harness->root->ActiveModal());
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(Pull(5));
    int32_t yes = -1;
    for (int32_t index = 0; index < question->ButtonCount(); ++index)
        if (std::string(question->Button(index).Caption().Text().CStr()) == "Yes") yes = index;
    ASSERT_GE(yes, 0);
    Press(question->Button(yes));
    harness->RunUntilIdle();
    ASSERT_TRUE(Pull(20));

    auto* message = dynamic_cast<ClsMessageView*>(harness->root->ActiveModal());
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->Title().Text().CStr(), "Diagnostics");
    EXPECT_FALSE(settings->IsBusy());
    EXPECT_TRUE(player->playing);
    EXPECT_FALSE(std::filesystem::exists(DataFolder() + "diagnostics/client.db.zip"));
    // Every 10 ms from before the question to after the answer keeps most
    // of the tone's level.
    const std::vector<float> left = Channel(device->Recording(), 2, 0);
    ASSERT_GT(left.size(), askedAt + framesPerSecond / 2);
    const std::vector<float> heard(left.begin() + int64_t(askedAt - framesPerSecond / 4), left.end());
    const std::vector<double> envelope = RmsEnvelope(heard, framesPerSecond / 100);
    ASSERT_FALSE(envelope.empty());
    const double typical = envelope.front();
    EXPECT_GT(typical, 0.01);
    for (size_t index = 0; index < envelope.size(); ++index)
        EXPECT_GT(envelope[index], typical * 0.5) << index;
    ViewPointerState().dialogHost.Clear();
    ClsDataManager::SetHost(ClsDataManagerHost());
}

// The licence number typed on the display settings page, which the playing
// page opens, stands in the credits of the playing page's lyrics once the
// song is past its intro.
TEST_F(PlaylistPlayTest, TheCcliNumberTypedOnTheDisplayPageShowsInTheCreditsWhilePlaying)
{
    StoreToneSongs();
    StorePlaylist("Morning", {1001});
    ClsPlaylistView& page = OpenOnPlayer();
    ClsDisplaySettingsView* display = OpenDisplaySettings();
    ASSERT_NE(display, nullptr);
    auto* ccli = FindRow<ClsTableEditRowView>(*display, ClsDisplaySettingsView::ccliTag);
    ASSERT_NE(ccli, nullptr);
    display->ScrollRowIntoView(ccli);
    Settle();
    Press(ccli->Edit());
    harness->Type("7654321");
    // "Done" at once, inside the edit's delay.
    Press(view->stackView.HeaderButton());
    Settle();
    ASSERT_EQ(view->stackView.TopPage(), &view->pager);

    Press(*view->pager.LeftButton());
    Settle();
    PressRow(page, 0, 0);
    PressRight();
    ASSERT_TRUE(player->playing);
    // Past the intro, whose credits name the song.
    ASSERT_TRUE(Pull(30));
    harness->RunUntilIdle();
    const auto& credits = view->playingView.lyricsPreview.Credits();
    ASSERT_NE(credits.tail, nullptr);
    EXPECT_STREQ(credits.tail->value->Text().Text().CStr(), "\n\n\nCCLI: #7654321");
}

// Show chords turned on from the playing page's display settings reaches
// both lyric views of the operator's window, the preview beside the panel
// and the playing page's, for the song that plays next.
TEST_F(PlaylistPlayTest, ShowChordsTurnedOnShowsChordsOnBothOperatorLyricViews)
{
    StoreToneSongs();
    StorePlaylist("Morning", {1001});
    ClsPlaylistView& page = OpenOnPlayer();
    ClsDisplaySettingsView* display = OpenDisplaySettings();
    ASSERT_NE(display, nullptr);
    auto* chords = FindRow<ClsTableToggleRowView>(*display, ClsDisplaySettingsView::chordsTag);
    ASSERT_NE(chords, nullptr);
    // The right half of the toggle: "On".
    Press(chords->Toggle(), 0.75);
    Settle();
    ASSERT_EQ(chords->Toggle().Selected(), 1);
    Press(view->stackView.HeaderButton());
    Settle();

    Press(*view->pager.LeftButton());
    Settle();
    PressRow(page, 0, 0);
    PressRight();
    ASSERT_TRUE(player->playing);
    ASSERT_TRUE(Pull(30));
    for (const ClsLyricsView* lyrics : {&view->lyricsPreview, &view->playingView.lyricsPreview})
    {
        ASSERT_NE(lyrics->Lyrics().tail, nullptr);
        EXPECT_TRUE(lyrics->Lyrics().tail->value->chordsVisible);
    }
}
