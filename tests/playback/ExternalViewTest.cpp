/*
 * Tests the external window's root view on a live arrangement player: zoom and its black border
 * bands, logo placement and fading, the stored monitor and full-screen choices, the show-screen
 * setting across play and stop, play records, and one golden image. Each test stores settings with
 * SetSetting before MakeExternal, because the view reads them during SetUp. Playback runs through
 * Next, Play and Stop(true) on the fixture's arrangement. Animations move only when
 * harness->Advance is called; an animated value then takes its new value on Update.
 */
#include "playback/ExternalView.h"
#include "graphics/ShapeDraw.h"
#include "tests/playback/ArrangementTestSupport.h"
#include "tests/playback/LyricTestSupport.h"
#include "tests/playback/LyricsViewTestSupport.h"
#include "tests/support/DrawingHarness.h"
#include "tests/support/ViewHarness.h"
#include "toolkit/DisplayPlacement.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The external window's root view, set up as start-up does, on a player of
// the recording multi-track player; the clock moves by hand.
class ExternalViewTest : public ArrangementPlayerTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first; MakePlayer needs its state.
        ArrangementPlayerTest::SetUp();
        harness = std::make_unique<ViewHarness>(64, 64);
        MakePlayer();
    }
    void TearDown() override
    {
        // Torn down in reverse order of set-up; the view has to go before the player because SetUp
        // registers it as the player's externalView.
        external.reset();
        harness.reset();
        ArrangementPlayerTest::TearDown();
    }
    void MakeExternal(int32_t width, int32_t height)
    {
        // A fresh view each call, so a loop over cases sees the settings stored in that iteration;
        // reset drops the previous view, which unregisters it from the player.
        external = std::make_unique<ClsExternalView>();
        external->SetUp(*player);
        external->SetSize(width, height, 0, ClsAnimatedValue::easeExponentialOut, 1.2);
    }
    std::vector<ClsRect> Bands()
    {
        // Draws the view into a fresh node and keeps only its rectangle draws, which are the
        // border bands. Each band must be opaque black: opacity 255 and red, green and blue
        // summing to 0. Left and right are animated values and are truncated to int32_t; top and
        // bottom are plain.
        ClsViewDraw node(ClsAnimatedValue(1), ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(0),
                         ClsAnimatedValue(0));
        EXPECT_TRUE(external->Draw(&node));
        std::vector<ClsRect> bands;
        for (const auto* entry = node.draws.head; entry; entry = entry->next)
            if (const auto* rect = dynamic_cast<const ClsRectDraw*>(entry->value.get()))
            {
                EXPECT_EQ(rect->opacity.value, 255.0);
                EXPECT_EQ(rect->colour.red.value + rect->colour.green.value + rect->colour.blue.value, 0.0);
                bands.push_back({static_cast<int32_t>(rect->left.value), rect->top,
                                 static_cast<int32_t>(rect->right.value), rect->bottom});
            }
        return bands;
    }

    // Points the font folder at the build tree for the fixture's lifetime, so the lyric views can
    // load their fonts.
    UiFontFolderScope fonts;
    std::unique_ptr<ViewHarness> harness;
    std::unique_ptr<ClsExternalView> external;
};
} // namespace

// At zoom 0.9 the 1920 x 1080 lyric area becomes 1728 x 972, centred with margins of (1920 - 1728)
// / 2 = 96 and (1080 - 972) / 2 = 54. Four bands cover that border. The 100 x 100 logo keeps 15
// pixels from the lyric area's lower-left corner: 0 + 15 at zoom 1, and 96 + 15 = 111 across, 1026
// - 15 = 1011 at the bottom at zoom 0.9.
TEST_F(ExternalViewTest, TheZoomPlacesTheLyricsAndTheLogoAndMasksTheBorder)
{
    const struct
    {
        double zoom;
        ClsRect lyrics;
        ClsRect logo;
        std::vector<ClsRect> bands;
    } cases[] = {
        {1.0, {0, 0, 1920, 1080}, {15, 965, 115, 1065}, {}},
        {0.9,
         {96, 54, 96 + 1728, 54 + 972},
         {111, 911, 211, 1011},
         {{0, 0, 1920, 54}, {0, 54, 96, 1026}, {1824, 54, 1920, 1026}, {0, 1026, 1920, 1080}}},
    };
    for (const auto& c : cases)
    {
        SetSetting("zoom", ClsVariant::FromReal(c.zoom));
        MakeExternal(1920, 1080);
        EXPECT_EQ(external->zoom, c.zoom);
        EXPECT_EQ(Area(external->Lyrics()), c.lyrics) << c.zoom;
        EXPECT_EQ(Area(external->Logo()), c.logo) << c.zoom;
        EXPECT_EQ(Bands(), c.bands) << c.zoom;
    }
    // The logo is drawn above the lyrics, without its panel.
    ASSERT_EQ(external->children.count, 2);
    EXPECT_EQ(external->children.head->value.Object(), &external->Lyrics());
    EXPECT_EQ(external->children.tail->value.Object(), &external->Logo());
    EXPECT_FALSE(external->Logo().showBackground);
}

// With showLyrics at 0, a lyric set and given 1000 ms to fade in still has opacity 0. The mouse
// cursor over the window is hidden. The external brightness reaches the single background.
TEST_F(ExternalViewTest, StartUpAppliesTheExternalLyricSettings)
{
    SetSetting("showLyrics", ClsVariant::FromInt(0));
    SetSetting("brightnessExternal", ClsVariant::FromReal(0.25));
    MakeExternal(1920, 1080);
    ClsLyricsView& lyrics = external->Lyrics();
    EXPECT_EQ(lyrics.Player(), player.get());
    ASSERT_EQ(lyrics.Backgrounds().count, 1);
    EXPECT_EQ(lyrics.Backgrounds().head->value->Brightness(), 0.25);
    lyrics.OnLyricChanged(Text("Hidden"));
    harness->Advance(1000);
    EXPECT_EQ(TextOpacity(*external, "Hidden"), 0.0);
    int32_t cursor = -1;
    EXPECT_TRUE(external->DispatchGetCursor(500, 500, &cursor));
    EXPECT_EQ(cursor, ClsView::cursorHidden);
}

// The external window covers its monitor exactly unless the setting says
// otherwise: at its default 1 a 1280 x 720 monitor gets a 1280 x 720 window
// in full screen, not one inset by a margin.
TEST_F(ExternalViewTest, StartUpPutsTheWindowInFullScreenByDefault)
{
    // The second monitor sits at x 1920 with 1280 x 720; the window is expected to cover it
    // exactly.
    const std::vector<ClsMonitor> monitors = {{0, 0, 1920, 1080, true}, {1920, 0, 1280, 720, false}};
    // -1 stores nothing and comes first, so the default is read before the loop stores a value; 0
    // only checks the flag, since that placement is not full screen.
    for (const int32_t stored : {-1, 1, 0})
    {
        SCOPED_TRACE(stored);
        if (stored >= 0) SetSetting("monitorFullScreen", ClsVariant::FromInt(stored));
        MakeExternal(1280, 720);
        EXPECT_EQ(external->fullScreen.load(), stored != 0);
        const ClsWindowPlacement placement = PlaceDisplayWindow(
            monitors, true, true, external->monitorSelection.load(), external->fullScreen.load());
        if (stored == 0) continue;
        EXPECT_EQ(placement.style, ClsWindowPlacement::Style::FullScreen);
        EXPECT_EQ(placement.x, 1920);
        EXPECT_EQ(placement.y, 0);
        EXPECT_EQ(placement.width, 1280);
        EXPECT_EQ(placement.height, 720);
    }
}

// Play sets the logo's target alpha to 0. Halfway through the 1000 ms it is strictly between 0 and
// 1, and at the end it is 0. Stop(true) sets the target back to 1.
TEST_F(ExternalViewTest, TheLogoShowsOnlyWhileThePlayerIsStopped)
{
    MakeExternal(1920, 1080);
    ClsLogoView& logo = external->Logo();
    EXPECT_EQ(player->externalView, external.get());
    EXPECT_EQ(logo.alpha.value, 1.0);
    ASSERT_TRUE(Next(arrangement, 100));
    ASSERT_TRUE(player->Play());
    EXPECT_EQ(logo.alpha.Target(), 0.0);
    harness->Advance(500);
    logo.alpha.Update();
    EXPECT_GT(logo.alpha.value, 0.0);
    EXPECT_LT(logo.alpha.value, 1.0);
    harness->Advance(500);
    logo.alpha.Update();
    EXPECT_EQ(logo.alpha.value, 0.0);
    player->Stop(true);
    EXPECT_EQ(logo.alpha.Target(), 1.0);
    // The view goes before the player: the player forgets its logo.
    external.reset();
    EXPECT_EQ(player->externalView, nullptr);
    // One display stays registered with the player after the view is gone.
    EXPECT_EQ(player->displays.count, 1);
}

// While playing, the window is shown whatever the setting is; after the stop it follows
// showExternalAlways.
TEST_F(ExternalViewTest, AStopHidesTheWindowThatShowsOnlyWhilePlaying)
{
    const struct
    {
        int32_t showExternalAlways;
        bool shownAfterStop;
    } cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases)
    {
        SetSetting("showExternalAlways", ClsVariant::FromInt(c.showExternalAlways));
        MakeExternal(1920, 1080);
        ASSERT_TRUE(Next(arrangement, 100));
        ASSERT_TRUE(player->Play());
        EXPECT_TRUE(external->showExternalAlways.load());
        player->Stop(true);
        EXPECT_EQ(external->showExternalAlways.load(), c.shownAfterStop) << c.showExternalAlways;
    }
}

// The window is first placed after the set-up: it goes where the stored
// choice says, also a monitor that is not there yet.
TEST_F(ExternalViewTest, TheSetUpTakesTheStoredMonitorAndWindowType)
{
    const struct
    {
        int32_t monitor;
        int32_t fullScreen;
    } cases[] = {{3, 0}, {7, 1}};
    for (const auto& c : cases)
    {
        SetSetting("monitorSelection", ClsVariant::FromInt(c.monitor));
        SetSetting("monitorFullScreen", ClsVariant::FromInt(c.fullScreen));
        MakeExternal(1920, 1080);
        EXPECT_EQ(external->monitorSelection.load(), c.monitor);
        EXPECT_EQ(external->fullScreen.load(), c.fullScreen != 0);
    }
}

// "Show screen" changed while a song plays leaves the window as it is; the
// stop brings the window in line with the setting, whichever way it went.
TEST_F(ExternalViewTest, AStopAppliesTheShowScreenChoiceMadeWhilePlaying)
{
    for (const int32_t chosen : {1, 0})
    {
        SCOPED_TRACE(chosen);
        // The stored setting starts as the opposite of the choice, and the view's flag is forced
        // to match that old state before play.
        SetSetting("showExternalAlways", ClsVariant::FromInt(1 - chosen));
        MakeExternal(1920, 1080);
        external->showExternalAlways = chosen == 0;
        ASSERT_TRUE(Next(arrangement, 100));
        ASSERT_TRUE(player->Play());
        // The setting changes during playback; the flag is checked only after the stop.
        SetSetting("showExternalAlways", ClsVariant::FromInt(chosen));
        player->Stop(true);
        EXPECT_EQ(external->showExternalAlways.load(), chosen != 0);
    }
}

// Each play stores one row in Plays, so two iterations give two rows, and only the shown run has
// externalScreen = 1.
TEST_F(ExternalViewTest, ThePlayRecordSaysWhetherTheExternalWindowShowed)
{
    ASSERT_NO_FATAL_FAILURE(LogInWithStoredSong());
    for (const bool shown : {false, true})
    {
        MakeExternal(1920, 1080);
        external->SetShown(shown);
        ASSERT_TRUE(Next(arrangement, 100));
        ASSERT_TRUE(player->Play());
        player->Stop(true);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Plays WHERE externalScreen = 1"), shown ? 1 : 0) << shown;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Plays"), 2);
    LogOut();
}

// What the projector shows while stopped, zoomed to 0.9: the page and the
// next line over the gradient, the word mark at the lower left.
TEST_F(ExternalViewTest, LooksAsExpectedZoomedWhileStopped)
{
    SetSetting("zoom", ClsVariant::FromReal(0.9));
    // Renders at 960 x 540 with zoom 0.9, after 2000 ms of animation, against a stored golden
    // image.
    MakeExternal(960, 540);
    ClsLyricsView& lyrics = external->Lyrics();
    lyrics.OnBackgroundChanged(ClsString(), {20, 40, 110}, {120, 20, 80});
    lyrics.OnLyricChanged(Text("Amazing grace, how sweet the sound\nThat saved a wretch like me"));
    lyrics.OnNextLyricChanged(Text("I once was lost, but now am found"));
    harness->Advance(2000);
    lyrics.OnMessage(0, 0);
    ClsSurface surface;
    RenderView(*external, surface);
    EXPECT_TRUE(MatchesGolden(surface, "playback/external-zoom-0.9"));
}
