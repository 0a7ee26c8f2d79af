/*
 * Tests a lyrics view's layout, how its pages, next lines, credits and backgrounds come and go,
 * its cross-fade and removal timer, transposition and chords, and how its lifetime is tied to the
 * player's. The fixture builds the player through the base class, then a harness, then one view
 * filling the harness's root. Each test calls the view's change handlers directly, as the player
 * would, and moves the clock by hand. Tick stands in for the removal timer's post, so a test
 * controls exactly when old pages are dropped.
 */
#include "library/ChordNotation.h"
#include "playback/LyricsView.h"
#include "tests/playback/ArrangementTestSupport.h"
#include "tests/playback/LyricTestSupport.h"
#include "tests/playback/LyricsViewTestSupport.h"
#include "tests/playback/MultiPlayerPacing.h"
#include "tests/platform/ScopedEnvironment.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{
// A lyrics view filling a 1920 x 1080 window without one, beside a player on
// the recording multi-track player; the clock moves by hand.
class LyricsViewTest : public ArrangementPlayerTest
{
protected:
    void SetUp() override
    {
        // The base class must set up first; the harness must exist before MakeView, which adds the
        // view to the harness's root.
        ArrangementPlayerTest::SetUp();
        harness = std::make_unique<ViewHarness>(1920, 1080);
        MakePlayer();
        view = MakeView();
    }
    void TearDown() override
    {
        // Before the harness's core loop goes, which their removal timers
        // post to.
        for (const auto* node = harness->root->children.head; node; node = node->next)
            if (!node->value.IsEmpty()) harness->root->RemoveChild(node->value);
        // The view was removed from the root above; this drops the fixture's own reference before
        // the harness goes.
        view.Release();
        harness.reset();
        // Last, so no view still attached to the player outlives the base class's teardown.
        ArrangementPlayerTest::TearDown();
    }
    ClsPointer<ClsLyricsView> MakeView()
    {
        // Each call adds another child to the root, and the earlier views stay there until
        // TearDown removes them all.
        auto made = ClsPointer<ClsLyricsView>::FromObject(new ClsLyricsView());
        harness->root->AddChild(made);
        made->SetSize(1920, 1080, 0, ClsAnimatedValue::easeExponentialOut, 1.2);
        return made;
    }
    // The removal timer's tick, as its thread would post it.
    void Tick() { view->OnMessage(0, 0); }

    UiFontFolderScope fonts;
    std::unique_ptr<ViewHarness> harness;
    ClsPointer<ClsLyricsView> view;
};
} // namespace

TEST_F(LyricsViewTest, PlacesItsPartsOnA1920x1080View)
{
    const ClsLyricsGeometry& geometry = view->Geometry();
    EXPECT_EQ(geometry.margin, 27);
    EXPECT_EQ(geometry.indent, 384);
    EXPECT_EQ(geometry.unit, 48);
    EXPECT_EQ(geometry.nextLineHeight, 72);
    ASSERT_TRUE(view->AttachToPlayer(*player, false));
    view->OnLyricChanged(Text("Amazing grace"));
    view->OnNextLyricChanged(Text("How sweet the sound"));
    view->OnCreditsChanged(Text("Title\nWriter"));
    // A background exists even though no background change was sent.
    ASSERT_EQ(view->Lyrics().count, 1);
    ASSERT_EQ(view->NextLines().count, 1);
    ASSERT_EQ(view->Credits().count, 1);
    ASSERT_EQ(view->Backgrounds().count, 1);
    // The width, 1866, is 1920 less two margins of 27, and 27 + 981 = 1008.
    EXPECT_EQ(Area(*view->Lyrics().head->value), (ClsRect{27, 27, 27 + 1866, 27 + 981}));
    // The next line starts at margin plus indent (27 + 384 = 411) and ends at the right margin
    // (411 + 1482 = 1893 = 1920 - 27). Its bottom, 981 + 72 = 1053, sits on the bottom margin.
    EXPECT_EQ(Area(*view->NextLines().head->value), (ClsRect{411, 981, 411 + 1482, 981 + 72}));
    // The credits also end at 1053 (765 + 288).
    EXPECT_EQ(Area(*view->Credits().head->value), (ClsRect{27, 765, 27 + 1536, 765 + 288}));
    EXPECT_EQ(Area(*view->Backgrounds().head->value), (ClsRect{0, 0, 1920, 1080}));
    // The next line's size equals the geometry's unit.
    EXPECT_EQ(view->NextLines().head->value->Size(), 48);
    // The background lies under the texts.
    EXPECT_TRUE(view->children.head->value == view->Backgrounds().head->value);
}

TEST_F(LyricsViewTest, TheSameLyricTwiceMakesOneChildAndAnEmptyOneFadesItOut)
{
    ASSERT_TRUE(view->AttachToPlayer(*player, false));
    view->OnLyricChanged(Text("Line"));
    // A repeat of the shown lyric adds no second child.
    view->OnLyricChanged(Text("Line"));
    EXPECT_EQ(view->Lyrics().count, 1);
    // An empty lyric does not drop the page at once: it only marks the page as removing.
    view->OnLyricChanged(ClsString());
    ASSERT_EQ(view->Lyrics().count, 1);
    EXPECT_TRUE(view->Lyrics().head->value->removing);
    // A view that is not live has a fade time of 0, so a single tick with no clock movement is
    // enough to remove it.
    Tick();
    EXPECT_EQ(view->Lyrics().count, 0);
    EXPECT_EQ(TextOpacity(*view, "Line"), 0.0);
}

TEST_F(LyricsViewTest, OnlyLiveViewsCrossFadeAsTheSettingSays)
{
    // The nullopt case must come first: SetSetting is called only when a value is given, so each
    // later case leaves its value in place for the next.
    const struct
    {
        std::optional<int32_t> smoothChanges;
        bool live;
        int32_t fadeMs;
    } cases[] = {{std::nullopt, true, 0}, {0, true, 0}, {1, true, 750}, {2, true, 750},
                 {3, true, 0},            {2, false, 0}};
    for (const auto& c : cases)
    {
        if (c.smoothChanges) SetSetting("smoothChanges", ClsVariant::FromInt(*c.smoothChanges));
        view = MakeView();
        ASSERT_TRUE(view->AttachToPlayer(*player, c.live));
        EXPECT_EQ(view->FadeTimeMs(), c.fadeMs) << c.smoothChanges.value_or(-1) << ' ' << c.live;
        int32_t cursor = -1;
        EXPECT_TRUE(view->GetCursor(10, 10, &cursor));
        // A live view hides the cursor; any other view shows the arrow.
        EXPECT_EQ(cursor, c.live ? ClsView::cursorHidden : ClsView::cursorArrow);
    }
}

TEST_F(LyricsViewTest, AFadeKeepsBothPagesFor750MsThenTheTimerRemovesTheOldAndStops)
{
    SetSetting("smoothChanges", ClsVariant::FromInt(2));
    ASSERT_TRUE(view->AttachToPlayer(*player, true));
    view->OnLyricChanged(Text("First"));
    // The first page's 750 ms fade-in is over, so this tick finds nothing left and stops the
    // timer.
    harness->Advance(750);
    Tick();
    EXPECT_FALSE(view->RemovalTimerRunning());
    view->OnLyricChanged(Text("Second"));
    EXPECT_TRUE(view->RemovalTimerRunning());
    harness->Advance(375);
    // At 375 ms, half of 750, the old page is half faded out and the new one half faded in.
    EXPECT_NEAR(TextOpacity(*view, "First"), 0.5, 0.01);
    EXPECT_NEAR(TextOpacity(*view, "Second"), 0.5, 0.01);
    harness->Advance(325);
    Tick();
    // At 700 ms the fade is not done, so the tick keeps both pages and the timer goes on.
    EXPECT_EQ(view->Lyrics().count, 2);
    EXPECT_TRUE(view->RemovalTimerRunning());
    harness->Advance(100);
    // At 800 ms, past the 750 ms fade, the tick drops the old page and, with nothing left to
    // remove, stops.
    Tick();
    ASSERT_EQ(view->Lyrics().count, 1);
    EXPECT_FALSE(view->Lyrics().head->value->removing);
    EXPECT_EQ(TextOpacity(*view, "Second"), 1.0);
    EXPECT_FALSE(view->RemovalTimerRunning());
}

// The tick arrives through the core loop from the timer's own thread, and
// stopping the timer there neither hangs nor keeps it from starting again.
TEST_F(LyricsViewTest, TheRemovalTimerStopsInItsOwnTickAndStartsAgain)
{
    ASSERT_TRUE(view->AttachToPlayer(*player, false));
    for (const char* text : {"One", "Two", "Three"})
    {
        view->OnLyricChanged(Text(text));
        ASSERT_TRUE(view->RemovalTimerRunning());
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                // Running the loop delivers the timer thread's posted tick, which removes the
                // previous page and stops the timer.
                harness->RunUntilIdle();
                return !view->RemovalTimerRunning();
            }))
            << text;
        EXPECT_EQ(view->Lyrics().count, 1) << text;
    }
}

// Between changes the removal timer's thread waits idle: a change then only
// sets it ticking again, instead of starting a thread each time.
TEST_F(LyricsViewTest, TheRemovalTimersThreadStaysBetweenChanges)
{
    ASSERT_TRUE(view->AttachToPlayer(*player, false));
    for (const char* text : {"One", "Two"})
    {
        view->OnLyricChanged(Text(text));
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                harness->RunUntilIdle();
                return !view->RemovalTimerRunning();
            }))
            << text;
        // The thread outlives the stopped timer.
        EXPECT_TRUE(view->RemovalThreadAlive()) << text;
    }
}

TEST_F(LyricsViewTest, HiddenLyricsFadeOutAndStayUntilTheNextChange)
{
    SetSetting("smoothChanges", ClsVariant::FromInt(1));
    ASSERT_TRUE(view->AttachToPlayer(*player, true));
    view->OnLyricChanged(Text("Verse"));
    view->OnNextLyricChanged(Text("Next"));
    view->OnCreditsChanged(Text("Credits"));
    harness->Advance(300);
    // Hidden 300 ms into the fade-in.
    view->SetLyricsVisible(false);
    harness->Advance(750);
    for (int32_t tick = 0; tick < 3; ++tick)
        Tick();
    // Hidden pages are not removed by ticks; they stay until the next change.
    EXPECT_EQ(view->Lyrics().count, 1);
    EXPECT_EQ(view->NextLines().count, 1);
    EXPECT_EQ(TextOpacity(*view, "Verse"), 0.0);
    EXPECT_EQ(TextOpacity(*view, "Next"), 0.0);
    // Hiding the lyrics does not affect the credits.
    EXPECT_EQ(TextOpacity(*view, "Credits"), 1.0);
    // A new page comes in hidden too.
    view->OnLyricChanged(Text("Chorus"));
    harness->Advance(750);
    EXPECT_EQ(TextOpacity(*view, "Chorus"), 0.0);
    view->SetLyricsVisible(true);
    harness->Advance(750);
    EXPECT_EQ(TextOpacity(*view, "Chorus"), 1.0);
}

TEST_F(LyricsViewTest, TheKeyTransposesTheNewestPageOnly)
{
    ASSERT_TRUE(view->AttachToPlayer(*player, false));
    view->SetChordsVisible(true);
    view->OnLyricChanged(Text("[%B]Old"));
    // Without a tick the old page stays at the head and the newest is at the tail.
    view->OnLyricChanged(Text("[%B]New"));
    const struct
    {
        const char* key;
        int32_t pitchChange;
        int32_t capoPosition;
        int32_t transposition;
        const char* soundingKey;
    } cases[] = {{"G", 2, 2, 0, "G"}, {"F", 2, 0, 2, "G"}, {"D", 0, 1, -1, "C#"}};
    for (const auto& c : cases)
    {
        view->OnKeyChanged(Text(c.key), c.pitchChange, c.capoPosition);
        EXPECT_EQ(view->Transposition(), c.transposition) << c.key;
        EXPECT_EQ(view->Sharps(), KeyUsesSharps(Text(c.soundingKey))) << c.key;
        EXPECT_EQ(view->Lyrics().tail->value->transposition, c.transposition) << c.key;
        EXPECT_EQ(view->Lyrics().tail->value->sharps, view->Sharps()) << c.key;
        EXPECT_EQ(view->Lyrics().head->value->transposition, 0) << c.key;
    }
}

TEST_F(LyricsViewTest, ShowingChordsRemakesThePageAtTheCommonSize)
{
    ASSERT_TRUE(view->AttachToPlayer(*player, false));
    ClsList<ClsString> pages;
    pages.Append(Text("[%B]Short"));
    pages.Append(Text("[%6]A much longer line of the same song that sets the size"));
    // The common font size is derived from all the song's pages, so the longer line sets it.
    view->OnPagesChanged(pages);
    const int32_t withoutChords = view->CommonFontSize();
    view->OnLyricChanged(Text("[%B]Short"));
    EXPECT_EQ(view->Lyrics().tail->value->LyricFont().PixelSize(), withoutChords);
    // No chord text is drawn while chords are hidden.
    EXPECT_EQ(TextOpacity(*view, "G"), 0.0);
    view->SetChordsVisible(true);
    // Showing chords builds a new page at the tail and marks the old one as removing.
    ASSERT_EQ(view->Lyrics().count, 2);
    EXPECT_TRUE(view->Lyrics().head->value->removing);
    EXPECT_TRUE(view->Lyrics().tail->value->chordsVisible);
    EXPECT_EQ(view->Lyrics().tail->value->LyricFont().PixelSize(), view->CommonFontSize());
    EXPECT_GT(TextOpacity(*view, "G"), 0.0);
}

TEST_F(LyricsViewTest, ANewBackgroundGoesUnderTheOldWhichFadesAway)
{
    SetSetting("smoothChanges", ClsVariant::FromInt(2));
    ASSERT_TRUE(view->AttachToPlayer(*player, true));
    view->OnLyricChanged(Text("Words"));
    ASSERT_EQ(view->Backgrounds().count, 1);
    const ClsColour3 from{10, 20, 30};
    const ClsColour3 to{40, 50, 60};
    // The same gradient again still makes a child: the player sends changes only.
    view->OnBackgroundChanged(ClsString(), from, to);
    view->OnBackgroundChanged(ClsString(), from, to);
    view->SetBackgroundBrightness(0.5);
    // Three backgrounds: the initial one plus one for each change, since the view does not compare
    // a change with the current one.
    ASSERT_EQ(view->Backgrounds().count, 3);
    ClsPointer<ClsView> order[3];
    int32_t k = 0;
    // Skips empty nodes and takes the first three children, bottom first.
    for (const auto* node = view->children.head; node && k < 3; node = node->next)
        if (!node->value.IsEmpty()) order[k++] = node->value;
    // Newest at the bottom, the oldest fading out on top of it.
    EXPECT_TRUE(order[0] == view->Backgrounds().tail->value);
    EXPECT_TRUE(order[2] == view->Backgrounds().head->value);
    for (const auto* node = view->Backgrounds().head; node; node = node->next)
        EXPECT_EQ(node->value->Brightness(), 0.5);
    EXPECT_EQ(view->Backgrounds().tail->value->alpha.Target(), 1.0);
    harness->Advance(800);
    Tick();
    // After 800 ms, past the 750 ms fade, one tick leaves only the newest background.
    ASSERT_EQ(view->Backgrounds().count, 1);
    EXPECT_EQ(view->Backgrounds().head->value->Mode(), ClsBackgroundView::modeGradient);
}

// The player and the views may go in either order; neither keeps a pointer
// to the one that went.
TEST_F(LyricsViewTest, NeitherThePlayerNorAViewKeepsAPointerToOneThatWent)
{
    ASSERT_TRUE(view->AttachToPlayer(*player, false));
    ClsPointer<ClsLyricsView> other = MakeView();
    ASSERT_TRUE(other->AttachToPlayer(*player, false));
    // The player has one display besides the two views.
    ASSERT_EQ(player->displays.count, 3);
    harness->root->RemoveChild(view);
    view.Release();
    EXPECT_EQ(player->displays.count, 2);
    // Stopping tells every display that is left.
    player->Stop(true);
    EXPECT_EQ(other->Player(), player.get());
    player.reset();
    // Destroying the player clears the pointer in each view left.
    EXPECT_EQ(other->Player(), nullptr);
    other->OnLyricChanged(Text("Still shows"));
    // A detached view still shows the lyrics it is given.
    EXPECT_EQ(TextOpacity(*other, "Still shows"), 1.0);
    harness->root->RemoveChild(other);
    other.Release();
}

// The process-wide player goes with the first view that goes, as the
// application's views go at shutdown; the views left behind forget it.
TEST_F(LyricsViewTest, TheFirstViewToGoTakesTheProcessPlayerAndTheOthersForgetIt)
{
    // SDL's dummy driver lets the process-wide player open without an audio device.
    const ClsScopedEnvironment audioDriver("SDL_AUDIODRIVER", "dummy");
    ClsPointer<ClsLyricsView> other = MakeView();
    // With no player given, the view attaches to the process-wide player, and both views share it.
    ASSERT_TRUE(view->AttachToPlayer(false));
    ASSERT_TRUE(other->AttachToPlayer(false));
    ClsArrangementPlayer* shared = view->Player();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(other->Player(), shared);
    EXPECT_EQ(shared->displays.count, 2);
    harness->root->RemoveChild(view);
    view.Release();
    EXPECT_EQ(other->Player(), nullptr);
    harness->root->RemoveChild(other);
    other.Release();
    // Removes the process-wide multi-player so it does not outlive this test.
    ClsMultiPlayer::DeleteInstance();
}
