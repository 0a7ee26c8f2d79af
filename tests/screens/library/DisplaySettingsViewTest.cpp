/*
 * Tests the display settings page and its advanced subpage against real players, an external view
 * and a two-monitor display, checking each control's stored setting and its effect on the players
 * and views. The fixture builds objects in a set order: MakePlayers creates the multi-player, then
 * the arrangement player over it, then the external view, then the display that places it.
 * MakeMainView, when used, adds the operator's window attached to that player. OpenDisplay pushes
 * the page, On finds a row by tag on whichever page is on top, and TearDown destroys everything in
 * reverse order.
 */
#include "screens/library/DisplaySettingsView.h"

#include "SettingsPageSupport.h"
#include "platform/PowerRequest.h"
#include "playback/ArrangementPlayer.h"
#include "playback/ExternalView.h"
#include "playback/MultiPlayer.h"
#include "screens/operator/InternalView.h"
#include "support/DrawingHarness.h"
#include "support/OfflineRender.h"
#include "toolkit/Display.h"
#include "toolkit/DisplayPlacement.h"
#include "toolkit/EditView.h"
#include "toolkit/Application.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/MessageView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Set always returns true and Clear does nothing; MakePlayers hands one to the arrangement player.
class NoPowerRequest : public ClsPowerRequest
{
public:
    bool Set(std::string&) override { return true; }
    void Clear() override {}
};

// The external window on two test monitors side by side: it places itself
// as the window layer would whenever its view's settings change.
class TwoMonitorDisplay : public ClsDisplay
{
public:
    // Places the window at once, so placement holds a result before any setting changes; each of
    // the three change hooks places it again.
    explicit TwoMonitorDisplay(ClsExternalView& view) : view(view) { Place(); }
    int32_t GetMonitorCount() override { return int32_t(monitors.size()); }
    void OnMonitorChanged() override { Place(); }
    void OnFullScreenChanged() override { Place(); }
    void OnShowAlwaysChanged() override { Place(); }
    void Present(const ClsSurface&, const ClsRect&) override {}
    void Place()
    {
        // Reads the view's show-always, monitor selection and full-screen values at each call, so
        // placement follows the latest of them.
        placement = PlaceDisplayWindow(monitors, true, view.showExternalAlways.load(), view.monitorSelection.load(),
                                       view.fullScreen.load());
    }

    // A 1920x1080 monitor at the origin and a 1280x720 monitor to its right at x=1920, which is
    // where the placement test expects the external window.
    std::vector<ClsMonitor> monitors{{0, 0, 1920, 1080, true}, {1920, 0, 1280, 720, false}};
    ClsWindowPlacement placement;
    // Held by reference, not owned; TearDown frees the display before the external view.
    ClsExternalView& view;
};

class DisplaySettingsTest : public SettingsPageTest
{
protected:
    // Runs in reverse of construction. The stack and page go first. The operator's window is
    // removed from the root and idle work drained before it is freed. The display is unhooked from
    // the external view before either is freed. The arrangement player, which holds a reference to
    // the multi-player, goes before it.
    void TearDown() override
    {
        DropStack();
        page = {};
        if (main)
        {
            harness.root->RemoveChild(ClsPointer<ClsView>::FromUnowned(main.get()));
            harness.RunUntilIdle();
            main.reset();
        }
        if (external) external->SetDisplay(nullptr);
        display.reset();
        external.reset();
        arrangementPlayer.reset();
        audio.reset();
        SettingsPageTest::TearDown();
    }
    // The players and the external view as start-up makes them, after the
    // settings they read.
    void MakePlayers()
    {
        MemoryOutput memory = CreateMemoryOutput();
        audio = std::make_unique<ClsMultiPlayer>(std::move(memory.output));
        arrangementPlayer = std::make_unique<ClsArrangementPlayer>(*audio, std::make_unique<NoPowerRequest>(),
                                                                   &ClsApplication::Current()->CoreLoop());
        external = std::make_unique<ClsExternalView>();
        external->SetUp(*arrangementPlayer);
        external->SetSize(1280, 720, 0, 0, 0);
        // Created after the view is set up and sized, since its constructor places the window from
        // the view's settings.
        display = std::make_unique<TwoMonitorDisplay>(*external);
        external->SetDisplay(display.get());
    }
    // The operator's window under the settings' stack, attached to the
    // player as start-up attaches it, after the settings it reads.
    void MakeMainView()
    {
        // Clears any dialog host a test left set before the operator's window is built.
        ViewPointerState().dialogHost = {};
        main = std::make_unique<ClsInternalView>();
        harness.root->AddChild(ClsPointer<ClsView>::FromUnowned(main.get()));
        main->SetSize(width, height, 0, 0, 0);
        main->SetUp();
        main->AttachToPlayer(*arrangementPlayer);
        NewStack();
    }
    // The brightness of the newest background of a lyric view; -1 without one.
    static double ShownBrightness(const ClsLyricsView& lyrics)
    {
        // The tail of Backgrounds is the newest entry; with none the result is -1, which no
        // brightness check expects.
        return lyrics.Backgrounds().tail != nullptr ? lyrics.Backgrounds().tail->value->Brightness() : -1;
    }
    void OpenDisplay()
    {
        // Built on the fixture's arrangement player, so MakePlayers must run first.
        page = ClsPointer<ClsDisplaySettingsView>::FromObject(new ClsDisplaySettingsView(arrangementPlayer.get()));
        Open(page);
    }
    template <class Row> Row& On(int32_t tag)
    {
        // Searches whichever page is on top, so after OpenAdvanced it finds the advanced page's
        // rows; a top page that is not a sectioned table gives no row.
        auto* table = dynamic_cast<ClsSectionedTableView*>(stack->TopPage());
        Row* row = table != nullptr ? FindRow<Row>(*table, tag) : nullptr;
        // A missing row records a failure naming the tag.
        EXPECT_NE(row, nullptr) << "tag " << tag;
        return *row;
    }
    void OpenAdvanced()
    {
        // Clicking the advanced row pushes the subpage; Settle lets the push finish before its
        // type is checked.
        ClickRow(On<ClsTableRowView>(ClsDisplaySettingsView::advancedTag));
        Settle();
        ASSERT_NE(dynamic_cast<ClsDisplayAdvancedSettingsView*>(stack->TopPage()), nullptr);
    }
    void Back()
    {
        ClickView(stack->HeaderButton(), 10, 10);
        Settle();
    }
    static std::string Label(const ClsToggleView& toggle, uint64_t segment)
    {
        // Gives a segment's label as std::string so it compares with literals.
        return toggle.SegmentAt(segment).label.Text().CStr();
    }

    std::unique_ptr<ClsMultiPlayer> audio;
    std::unique_ptr<ClsArrangementPlayer> arrangementPlayer;
    std::unique_ptr<ClsExternalView> external;
    std::unique_ptr<TwoMonitorDisplay> display;
    std::unique_ptr<ClsInternalView> main;
    ClsPointer<ClsDisplaySettingsView> page;
};

TEST_F(DisplaySettingsTest, ChoosingTheSecondMonitorStoresItAndPlacesTheExternalWindowThere)
{
    MakePlayers();
    OpenDisplay();
    ClsTableToggleRowView& choice = On<ClsTableToggleRowView>(ClsDisplaySettingsView::monitorTag);
    // Off, Auto and one segment per test monitor, so the segment index is the stored value:
    // segment 3, the second monitor, stores 3.
    ASSERT_EQ(choice.Toggle().SegmentCount(), 4u);
    EXPECT_EQ(Label(choice.Toggle(), 0), "Off");
    EXPECT_EQ(Label(choice.Toggle(), 1), "Auto");
    EXPECT_EQ(Label(choice.Toggle(), 2), "  1  ");
    EXPECT_EQ(Label(choice.Toggle(), 3), "  2  ");
    ClickSegment(choice, 3);
    EXPECT_EQ(Int("monitorSelection"), 3);
    EXPECT_EQ(external->monitorSelection.load(), 3);
    // Full screen on the second monitor puts the window at that monitor's x of 1920.
    EXPECT_EQ(display->placement.style, ClsWindowPlacement::Style::FullScreen);
    EXPECT_EQ(display->placement.x, 1920);
    // Window type segment 0 turns full screen off; the windowed window then sits externalInset
    // inside the same monitor.
    ClickSegment(On<ClsTableToggleRowView>(ClsDisplaySettingsView::windowTypeTag), 0);
    EXPECT_EQ(Int("monitorFullScreen"), 0);
    EXPECT_EQ(display->placement.style, ClsWindowPlacement::Style::Windowed);
    EXPECT_EQ(display->placement.x, 1920 + externalInset);
}

// A projector that is off at start-up keeps its place: the toggle points at
// the last monitor found, and the stored choice stays.
TEST_F(DisplaySettingsTest, AMonitorChoiceBeyondTheMonitorsFoundIsKept)
{
    // 5 lies beyond the four segments Off, Auto, 1 and 2.
    Set("monitorSelection", ClsVariant::FromInt(5));
    MakePlayers();
    OpenDisplay();
    // The toggle shows the last segment, 3, for the out-of-range choice.
    EXPECT_EQ(On<ClsTableToggleRowView>(ClsDisplaySettingsView::monitorTag).Toggle().Selected(), 3);
    // A chords change and a data-changed rebuild of the page both leave the stored 5 untouched,
    // while the chords value itself is stored.
    ClickSegment(On<ClsTableToggleRowView>(ClsDisplaySettingsView::chordsTag), 1);
    ClsDataManager::Instance()->NotifyDataChanged();
    harness.RunUntilIdle();
    EXPECT_EQ(Int("monitorSelection"), 5);
    EXPECT_EQ(Int("showChordsInternal"), 1);
}

// The operator's window dims its background as stored when it starts, and
// follows the slider at once: the preview beside the panel and the playing
// page's alike.
TEST_F(DisplaySettingsTest, BackgroundBrightnessDimsBothLyricViewsOfTheOperatorsWindowAtStartAndAtOnce)
{
    // Stored before the operator's window exists, so it has to be read at start-up.
    Set("brightnessInternal", ClsVariant::FromReal(0.25));
    MakePlayers();
    MakeMainView();
    EXPECT_DOUBLE_EQ(ShownBrightness(main->lyricsPreview), 0.25);
    EXPECT_DOUBLE_EQ(ShownBrightness(main->playingView.lyricsPreview), 0.25);
    OpenDisplay();
    // Drags the slider from 0.25 to 0.75; the stored value must be within 0.02 of 0.75.
    DragSlider(On<ClsTableSliderRowView>(ClsDisplaySettingsView::brightnessTag), 0.25, 0.75);
    const double stored = Real("brightnessInternal");
    EXPECT_NEAR(stored, 0.75, 0.02);
    // Both operator lyric views carry exactly the stored value with no wait.
    EXPECT_DOUBLE_EQ(ShownBrightness(main->lyricsPreview), stored);
    EXPECT_DOUBLE_EQ(ShownBrightness(main->playingView.lyricsPreview), stored);
    // The external display keeps its own.
    EXPECT_DOUBLE_EQ(ShownBrightness(external->Lyrics()), 1.0);
}

TEST_F(DisplaySettingsTest, TheAdvancedPageAppliesChordsZoomAndSmoothChangesToTheExternalView)
{
    MakePlayers();
    OpenDisplay();
    OpenAdvanced();
    ClickSegment(On<ClsTableToggleRowView>(ClsDisplayAdvancedSettingsView::chordsTag), 1);
    EXPECT_EQ(Int("showChordsExternal"), 1);
    // Segment 0 stores 0 and sets the external lyrics' fade to 0 ms; segment 2 sets smoothFadeMs.
    ClickSegment(On<ClsTableToggleRowView>(ClsDisplayAdvancedSettingsView::smoothTag), 0);
    EXPECT_EQ(Int("smoothChanges"), 0);
    EXPECT_EQ(external->Lyrics().FadeTimeMs(), 0);
    ClickSegment(On<ClsTableToggleRowView>(ClsDisplayAdvancedSettingsView::smoothTag), 2);
    EXPECT_EQ(external->Lyrics().FadeTimeMs(), ClsLyricsView::smoothFadeMs);
    // Dragging from 0.5 to -0.2 stores zoom 0.9, and the external lyrics shrink by it: 1280*0.9 =
    // 1152 wide and 720*0.9 = 648 high.
    DragSlider(On<ClsTableSliderRowView>(ClsDisplayAdvancedSettingsView::zoomTag), 0.5, -0.2);
    EXPECT_DOUBLE_EQ(Real("zoom"), 0.9);
    EXPECT_DOUBLE_EQ(external->zoom, 0.9);
    EXPECT_EQ(external->Lyrics().FinalWidth(), 1152);
    EXPECT_EQ(external->Lyrics().FinalHeight(), 648);
}

TEST_F(DisplaySettingsTest, ShowScreenChangedWhilePlayingLeavesTheWindowUntilTheStop)
{
    MakePlayers();
    OpenDisplay();
    OpenAdvanced();
    // Marks the player as playing directly, with no audio pulled.
    arrangementPlayer->playing = true;
    // Turning show-screen off while playing stores 0 at once but leaves the view's flag true. Stop
    // then applies it, and the placement becomes Hidden.
    ClickSegment(On<ClsTableToggleRowView>(ClsDisplayAdvancedSettingsView::showScreenTag), 0);
    EXPECT_EQ(Int("showExternalAlways"), 0);
    EXPECT_TRUE(external->showExternalAlways.load());
    arrangementPlayer->Stop(true);
    EXPECT_FALSE(external->showExternalAlways.load());
    EXPECT_EQ(display->placement.style, ClsWindowPlacement::Style::Hidden);
    // With the player stopped, turning it back on applies at once.
    ClickSegment(On<ClsTableToggleRowView>(ClsDisplayAdvancedSettingsView::showScreenTag), 1);
    EXPECT_TRUE(external->showExternalAlways.load());
    EXPECT_NE(display->placement.style, ClsWindowPlacement::Style::Hidden);
}

TEST_F(DisplaySettingsTest, TheCcliNumberIsStoredAfterItsDelayBeforeARebuildAndWhenThePageCloses)
{
    MakePlayers();
    OpenDisplay();
    // Kept as a pointer because a rebuild replaces the row, which must then be looked up again.
    auto* ccli = &On<ClsTableEditRowView>(ClsDisplaySettingsView::ccliTag);
    // After the delay.
    ClickView(ccli->Edit(), 20, 10);
    harness.Type("1234");
    harness.RunUntilIdle();
    // Typing alone stores nothing before the delay ends.
    EXPECT_EQ(TextSetting("ccliNumber"), "<absent>");
    harness.Advance(ClsDisplaySettingsView::ccliDelayMs);
    // What the delay timer's thread posts, whenever it gets to it.
    ccli->Edit().OnMessage(0, 0);
    EXPECT_EQ(TextSetting("ccliNumber"), "1234");
    // A data-changed notice inside the delay.
    harness.Type("5");
    ClsDataManager::Instance()->NotifyDataChanged();
    harness.RunUntilIdle();
    EXPECT_EQ(TextSetting("ccliNumber"), "12345");
    EXPECT_EQ(std::string(On<ClsTableEditRowView>(ClsDisplaySettingsView::ccliTag).Edit().GetText().CStr()), "12345");
    // The page closes inside the delay.
    ccli = &On<ClsTableEditRowView>(ClsDisplaySettingsView::ccliTag);
    ClickView(ccli->Edit(), 20, 10);
    harness.Key(ClsKeyboardManager::keyEnd);
    harness.Type("6");
    // Replacing the stack and dropping the page closes it, which stores the pending 123456 without
    // waiting for the delay.
    NewStack();
    page = {};
    EXPECT_EQ(TextSetting("ccliNumber"), "123456");
    // Read back after a restart of the program's settings.
    ClsSettings::Destroy();
    OpenDisplay();
    EXPECT_EQ(std::string(On<ClsTableEditRowView>(ClsDisplaySettingsView::ccliTag).Edit().GetText().CStr()), "123456");
}

TEST_F(DisplaySettingsTest, AChosenBackgroundIsStoredPackedAndShownByThePlayer)
{
    MakePlayers();
    OpenDisplay();
    // Each colour is packed one byte per channel, red highest and the low byte zero: {255,0,0}
    // becomes 0xFF000000 and {0,128,255} becomes 0x0080FF00.
    ASSERT_TRUE(page->OnBackgroundChosen({}, {}, {255, 0, 0}, {0, 128, 255}));
    EXPECT_EQ(Int("colourFrom", 0), int32_t(0xFF000000u));
    EXPECT_EQ(Int("colourTo", 0), 0x0080FF00);
    EXPECT_EQ(arrangementPlayer->ShownColourFrom(), (ClsColour3{255, 0, 0}));
    EXPECT_EQ(arrangementPlayer->ShownColourTo(), (ClsColour3{0, 128, 255}));
}

TEST_F(DisplaySettingsTest, PagesWithNoSettingsStored)
{
    MakePlayers();
    OpenDisplay();
    // Compares renders of both pages, with nothing stored, against saved golden images.
    EXPECT_TRUE(MatchesGolden(harness.Render(), "screens/library/display-settings"));
    OpenAdvanced();
    EXPECT_TRUE(MatchesGolden(harness.Render(), "screens/library/display-advanced-settings"));
}

// A setting the database refuses to store is told on screen at each change,
// and the stored value stays as it was.
TEST_F(DisplaySettingsTest, BrightnessAndShowLyricsThatCannotBeStoredAreTold)
{
    // Messages open on the harness root, where ActiveModal is checked.
    ViewPointerState().dialogHost = harness.root;
    MakePlayers();
    OpenDisplay();
    // The trigger aborts every insert into Settings, so each change below fails with the trigger's
    // text.
    ASSERT_TRUE(ClsDatabase::Instance().Execute(
        ClsString::FromText("CREATE TRIGGER Refused BEFORE INSERT ON Settings BEGIN SELECT RAISE(ABORT, "
                            "'the disk is full'); END")));
    struct Case
    {
        const char* key;
        std::function<void()> change;
    };
    // The external brightness case opens the advanced page itself, so it comes last, after the two
    // cases on the main page.
    const Case cases[] = {
        {"brightnessInternal",
         [&] { DragSlider(On<ClsTableSliderRowView>(ClsDisplaySettingsView::brightnessTag), 1.0, 0.3); }},
        {"showLyrics", [&] { ClickSegment(On<ClsTableToggleRowView>(ClsDisplaySettingsView::lyricsTag), 0); }},
        {"brightnessExternal",
         [&]
         {
             OpenAdvanced();
             DragSlider(On<ClsTableSliderRowView>(ClsDisplayAdvancedSettingsView::brightnessTag), 1.0, 0.4);
         }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.key);
        test.change();
        harness.RunUntilIdle();
        auto* message = dynamic_cast<ClsMessageView*>(harness.root->ActiveModal());
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(message->Title().Text().CStr(), "Error");
        EXPECT_STREQ(message->Message().Text().CStr(), "Failed to save the setting: the disk is full");
        // Dismisses the message so the next case sees only its own.
        ClickView(message->OkButton(), 10, 10);
        Settle();
        EXPECT_EQ(harness.root->ActiveModal(), nullptr);
        // The key must still read -99, as before the refused change.
        EXPECT_EQ(Real(test.key), -99) << "stored";
    }
    // Releases the shared message view and clears the dialog host so later tests start without
    // either.
    ClsMessageView::ReleaseShared();
    ViewPointerState().dialogHost = {};
}
} // namespace
