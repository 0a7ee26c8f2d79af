// The program's own players behind the application object's close
// question: the arrangement player made as the program makes it, playing a
// song of generated tones through SDL's silent audio driver.

#include "app/CoreControl.h"
#include "app/PlayerHooks.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/Log.h"
#include "library/DatabaseUpgrade.h"
#include "net/DataManager.h"
#include "platform/ContentFolder.h"
#include "platform/Folders.h"
#include "platform/TempFolder.h"
#include "platform/UiFolder.h"
#include "playback/ArrangementPlayer.h"
#include "playback/MultiPlayer.h"
#include "tests/platform/ScopedEnvironment.h"
#include "tests/playback/ArrangementTestSupport.h"
#include "tests/playback/AudioEncoder.h"
#include "tests/support/PlaybackNotices.h"
#include "toolkit/MessageView.h"
#include "toolkit/Theme.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace
{

constexpr uint64_t rate = 44100;
constexpr const char* refusal = "Please stop playback before closing.";

class CloseWhilePlayingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetDataFolder(folder.Path());
        SetContentFolder(folder.Path());
        SetUpTheme();
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        ClsLog::Open(logPath.c_str(), false);
        std::filesystem::create_directories(folder.Path() + "audio/Song");
        const std::pair<const char*, double> tones[] = {
            {"intro.ogg", 220}, {"verse.ogg", 440}, {"verse-vocals.ogg", 330}, {"chorus.ogg", 550}, {"end.ogg", 880}};
        for (const auto& [file, hertz] : tones)
            ASSERT_TRUE(WriteVorbisFile(folder.Path() + "audio/Song/" + file, MakeTones({hertz, hertz}, 44100, 2 * rate)));
        ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText((folder.Path() + "client.db").c_str()), 1000));
        ClsString error;
        ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
        ConnectPlayers(application);
    }
    void TearDown() override
    {
        // The program's own order: the players first, then the stores.
        application.deletePlayers();
        EXPECT_EQ(ClsArrangementPlayer::ExistingInstance(), nullptr);
        ClsMessageView::ReleaseShared();
        ClsDataManager::DestroyInstance();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        ClsLog::Close();
        SetUiFontFolder("");
        SetDataFolder("");
        SetContentFolder("");
    }

    size_t Refusals() const
    {
        const std::string log = ReadWholeFile(logPath);
        size_t count = 0;
        for (size_t at = log.find(refusal); at != std::string::npos; at = log.find(refusal, at + 1))
            ++count;
        return count;
    }

    // No sound card here: SDL's silent driver paces the output.
    ClsScopedEnvironment audioDriver{"SDL_AUDIODRIVER", "dummy"};
    ClsTempFolder folder;
    std::string logPath = folder.Path() + "test.log";
    ClsCoreControl application;
};

TEST_F(CloseWhilePlayingTest, ClosingIsRefusedOnlyWhileTheSongPlays)
{
    EXPECT_TRUE(application.CanClose()) << "no player made yet";
    ClsArrangementPlayer& player = *ClsArrangementPlayer::Instance();
    EXPECT_TRUE(application.CanClose()) << "stopped";

    const ClsPointer<ClsSong> song = BuildSong(DefaultSong());
    const ClsPointer<ClsArrangement> arrangement = BuildArrangement(song, {100, 101, 102});
    ASSERT_TRUE(player.SetNext(arrangement, EntryOf(arrangement, 100), SectionOf(song, 100), ClsString(), {}, {}));
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(player.playing);
    // The song sounds: the output's clock moves on, told by each buffer the
    // output queues.
    ASSERT_TRUE(OutputNotices().WaitUntil([] { return ClsMultiPlayer::Instance()->Position() > 0; },
                                          std::chrono::steady_clock::now() + std::chrono::seconds(15)));
    EXPECT_FALSE(application.CanClose()) << "playing";
    EXPECT_EQ(Refusals(), 1u);

    // A picture or a pause between songs: nothing is lost by closing.
    player.EnterIdle();
    EXPECT_TRUE(application.CanClose()) << "idle";
    ASSERT_TRUE(player.Play());
    EXPECT_FALSE(application.CanClose()) << "playing again";
    player.Stop(true);
    EXPECT_TRUE(application.CanClose()) << "stopped";
    EXPECT_EQ(Refusals(), 2u);
}

} // namespace
