#include "screens/operator/InternalView.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/Log.h"
#include "foundation/Variant.h"
#include "platform/ContentFolder.h"
#include "platform/EventLoop.h"
#include "platform/Folders.h"
#include "platform/TempFolder.h"
#include "platform/UiFolder.h"
#include "playback/AudioProblemQuestion.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "toolkit/Application.h"
#include "toolkit/Display.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
std::string Caption(const ClsButtonView& button)
{
    return button.Caption().Text().CStr();
}

// The main view in a window of the harness, with a database of the test's
// own for the settings it reads and writes.
class InternalViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        ASSERT_TRUE(
            ClsDatabase::Instance().Open(ClsString::FromText((folder.Path() + "client.db").c_str()), 1000));
    }
    void TearDown() override
    {
        view.reset();
        harness.reset();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
    }

    // After the harness, which starts with no dialog host.
    ClsInternalView& MakeView(int32_t width, int32_t height)
    {
        view.reset();
        harness.reset();
        harness = std::make_unique<ViewHarness>(width, height);
        view = std::make_unique<ClsInternalView>();
        harness->root->AddChild(ClsPointer<ClsView>::FromUnowned(view.get()));
        view->SetSize(width, height, 0, 0, 0);
        view->SetUp();
        return *view;
    }

    // Moves the pointer outside the panel, as the operator reaches for the
    // Hide button, and lets its fade end.
    void BringHideButton()
    {
        EXPECT_FALSE(harness->PointerMove(700, 300));
        harness->Advance(ClsInternalView::hideFadeMs);
    }
    // Clicks the middle of a view, wherever it stands in the window.
    bool ClickOn(const ClsView& target)
    {
        int32_t x = target.FinalWidth() / 2;
        int32_t y = target.FinalHeight() / 2;
        for (const ClsView* walk = &target; walk != nullptr && walk != harness->root.Object();
             walk = walk->parent.Object())
        {
            x += static_cast<int32_t>(walk->x.Target());
            y += static_cast<int32_t>(walk->y.Target());
        }
        return harness->Click(x, y);
    }
    // The rest timer's tick, as its thread posts it to the core loop.
    void RestTimerTicks()
    {
        ASSERT_TRUE(view->HideControlsTimer().IsRunning());
        ASSERT_TRUE(ClsApplication::Current()->CoreLoop().Post(&view->HideControlsTimer(), 0, 0));
        harness->RunUntilIdle();
    }
    ClsQuestionView* Dialog() { return dynamic_cast<ClsQuestionView*>(view->ActiveModal()); }
    static bool IsChild(const ClsView& child, const ClsView& parent)
    {
        return child.Parent().Object() == &parent;
    }
    static std::string Place(const ClsView& child)
    {
        return std::to_string(RoundedValue(child.x)) + "," + std::to_string(RoundedValue(child.y)) + " " +
               std::to_string(child.FinalWidth()) + "x" + std::to_string(child.FinalHeight());
    }

    ClsTempFolder folder;
    std::unique_ptr<ViewHarness> harness;
    std::unique_ptr<ClsInternalView> view;
};

// A display that only counts the changes of full screen it is told of, and
// what the view asked for then.
class FullScreenDisplay : public ClsDisplay
{
public:
    void OnFullScreenChanged() override { told.push_back(view->fullScreen.load()); }
    void Present(const ClsSurface&, const ClsRect&) override {}

    ClsDisplayView* view = nullptr;
    std::vector<bool> told;
};

TEST_F(InternalViewTest, TheMainViewIsTheInstanceAndTheDialogHostWhileItLives)
{
    EXPECT_EQ(ClsInternalView::Instance(), nullptr);
    {
        ClsInternalView main;
        EXPECT_EQ(ClsInternalView::Instance(), &main);
        EXPECT_EQ(ViewPointerState().dialogHost.Object(), &main);
        // A reset of the toolkit's state is mended by the set-up.
        ViewPointerState().dialogHost.Clear();
        main.SetUp();
        EXPECT_EQ(ViewPointerState().dialogHost.Object(), &main);
    }
    EXPECT_EQ(ClsInternalView::Instance(), nullptr);
    EXPECT_TRUE(ViewPointerState().dialogHost.IsEmpty());
}

TEST_F(InternalViewTest, SetUpStacksThePagerWithTheLibraryOnTheLeftAndPlayingOnTheRight)
{
    ClsInternalView& main = MakeView(1000, 600);
    EXPECT_EQ(main.stackView.PageCount(), 1u);
    EXPECT_EQ(main.stackView.TopPage(), &main.pager);
    EXPECT_EQ(main.pager.LeftPage().Object(), &main.dataView);
    EXPECT_EQ(main.pager.RightPage().Object(), &main.playingView);
    EXPECT_TRUE(main.pager.IsRightPageShown());
    EXPECT_EQ(main.playingView.Parent().Object(), &main.pager);
    EXPECT_EQ(Caption(*main.pager.LeftButton()), "Songs");
    EXPECT_EQ(Caption(*main.pager.RightButton()), "Playing");

    const ClsTabView& tabs = main.dataView.tabView;
    ASSERT_EQ(tabs.TabCount(), 4u);
    const char* captions[] = {"Songs", "Arrangements", "Playlists", "Settings"};
    for (uint64_t index = 0; index < 4; ++index)
    {
        EXPECT_STREQ(tabs.TabAt(index).button->Caption().Text().CStr(), captions[index]);
        EXPECT_GT(tabs.TabAt(index).button->Icon().right, 0) << captions[index];
    }
    EXPECT_TRUE(tabs.TabAt(0).button->selected);
    main.dataView.tabView.SelectTab(ClsDataView::playlistsTab);
    EXPECT_EQ(tabs.TabAt(ClsDataView::playlistsTab).content->Parent().Object(), &main.dataView.tabView);
}

TEST_F(InternalViewTest, TheLibraryPanelKeepsItsWidthFrom701Pixels)
{
    struct Case
    {
        int32_t windowWidth;
        int32_t panelWidth;
    };
    ClsInternalView& main = MakeView(1000, 600);
    for (const Case& c : {Case{700, 700}, Case{701, 400}, Case{1000, 400}, Case{320, 320}})
    {
        main.SetSize(c.windowWidth, 500, 0, 0, 0);
        EXPECT_EQ(main.stackView.FinalWidth(), c.panelWidth) << c.windowWidth;
        EXPECT_EQ(main.pager.FinalWidth(), c.panelWidth) << c.windowWidth;
        EXPECT_EQ(main.dataView.FinalHeight(), 500) << c.windowWidth;
    }
}

// From 701 pixels the lyric preview fills the rest of the window beside the
// panel; below, only the panel is there.
TEST_F(InternalViewTest, TheLyricPreviewStandsBesideThePanelFrom701Pixels)
{
    struct Case
    {
        int32_t windowWidth;
        bool preview;
    };
    ClsInternalView& main = MakeView(1000, 600);
    for (const Case& c : {Case{700, false}, Case{701, true}, Case{1000, true}, Case{320, false}})
    {
        SCOPED_TRACE(c.windowWidth);
        ASSERT_TRUE(harness->Layout(c.windowWidth, 500));
        main.SetSize(c.windowWidth, 500, 0, 0, 0);
        BringHideButton();
        EXPECT_EQ(IsChild(main.lyricsPreview, main), c.preview);
        EXPECT_EQ(IsChild(main.hideButton, main), c.preview);
        EXPECT_TRUE(IsChild(main.stackView, main));
        if (c.preview)
        {
            EXPECT_EQ(Place(main.lyricsPreview), "400,0 " + std::to_string(c.windowWidth - 400) + "x500");
            EXPECT_EQ(Place(main.hideButton), "405,5 80x30");
        }
        EXPECT_EQ(main.lyricsPreview.Player(), nullptr) << "attached only by the program";
    }
}

// A dialog's shade covers the window: a move outside the panel does not
// bring the Hide button over it; once the dialog is answered, it does.
TEST_F(InternalViewTest, TheHideButtonStaysAwayWhileADialogIsShown)
{
    ClsInternalView& main = MakeView(1000, 600);
    ClsMessageView::Show("Error", "Failed to reach the server.");
    harness->RunUntilIdle();
    ASSERT_NE(main.ActiveModal(), nullptr);
    EXPECT_FALSE(harness->PointerMove(800, 100));
    harness->Advance(ClsInternalView::hideFadeMs);
    EXPECT_FALSE(IsChild(main.hideButton, main));
    EXPECT_FALSE(main.HideControlsTimer().IsRunning());
    main.DismissModal();
    EXPECT_FALSE(harness->PointerMove(800, 120));
    EXPECT_TRUE(IsChild(main.hideButton, main));
    ClsMessageView::ReleaseShared();
}

// The Hide button comes with a move outside the panel, never over it; it
// fades in over 400 ms, fades out once the pointer rested 2000 ms, and
// leaves the window 2000 ms after that.
TEST_F(InternalViewTest, TheHideButtonComesOutsideThePanelAndGoesAfterThePointerRests)
{
    ClsInternalView& main = MakeView(1000, 600);
    ClsButtonView& hide = main.hideButton;
    EXPECT_FALSE(IsChild(hide, main));
    EXPECT_FALSE(harness->PointerMove(399, 300));
    EXPECT_FALSE(IsChild(hide, main));
    EXPECT_FALSE(main.HideControlsTimer().IsRunning());

    EXPECT_FALSE(harness->PointerMove(400, 300));
    ASSERT_TRUE(IsChild(hide, main));
    EXPECT_STREQ(hide.Caption().Text().CStr(), "Hide");
    EXPECT_EQ(main.children.tail->value.Object(), &hide) << "on top";
    EXPECT_TRUE(main.HideControlsTimer().IsRunning());
    EXPECT_EQ(main.HideControlsTimer().IntervalMs(), ClsInternalView::restMs);
    harness->Advance(200);
    hide.UpdateAnimations();
    EXPECT_GT(hide.alpha.value, 0.0);
    EXPECT_LT(hide.alpha.value, 1.0);
    harness->Advance(200);
    hide.UpdateAnimations();
    EXPECT_EQ(hide.alpha.value, 1.0);

    // Rested: the fade out, and 2000 ms later the button goes.
    RestTimerTicks();
    EXPECT_EQ(hide.alpha.Target(), 0.0);
    EXPECT_TRUE(IsChild(hide, main));
    EXPECT_EQ(main.HideControlsTimer().IntervalMs(), ClsInternalView::restMs);
    harness->Advance(ClsInternalView::hideFadeMs);
    hide.UpdateAnimations();
    EXPECT_EQ(hide.alpha.value, 0.0);
    RestTimerTicks();
    EXPECT_FALSE(IsChild(hide, main));
    EXPECT_FALSE(main.HideControlsTimer().IsRunning());

    // A move while it fades out brings it back and counts the rest afresh.
    BringHideButton();
    RestTimerTicks();
    EXPECT_FALSE(harness->PointerMove(800, 100));
    EXPECT_EQ(hide.alpha.Target(), 1.0);
    RestTimerTicks();
    EXPECT_TRUE(IsChild(hide, main)) << "the first tick after a move only fades";
    EXPECT_EQ(hide.alpha.Target(), 0.0);
    // A move over the panel neither brings it back nor counts the rest afresh.
    EXPECT_FALSE(harness->PointerMove(100, 300));
    EXPECT_EQ(hide.alpha.Target(), 0.0);
    RestTimerTicks();
    EXPECT_FALSE(IsChild(hide, main));

    // With the panel folded, a move anywhere brings it.
    ClsVariant never = ClsVariant::FromInt(0);
    ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText("showKeyboardShortcuts"), never));
    BringHideButton();
    ASSERT_TRUE(ClickOn(hide));
    RestTimerTicks();
    RestTimerTicks();
    ASSERT_FALSE(IsChild(hide, main));
    EXPECT_FALSE(harness->PointerMove(100, 300));
    EXPECT_TRUE(IsChild(hide, main));
    EXPECT_EQ(hide.alpha.Target(), 1.0);
}

// Every fold of the panel shows the shortcuts until the operator chose
// "Don't Show Again"; the folded panel leaves the whole window to the
// preview and a small button that unfolds it.
TEST_F(InternalViewTest, HidingThePanelShowsTheShortcutsEachTimeUntilDontShowAgain)
{
    ClsInternalView& main = MakeView(1000, 600);
    const char* answers[] = {"OK", "Don't Show Again", nullptr};
    for (const char* answer : answers)
    {
        SCOPED_TRACE(answer ? answer : "(none)");
        BringHideButton();
        ASSERT_TRUE(ClickOn(main.hideButton));
        EXPECT_FALSE(main.LeftPanelShown());
        EXPECT_FALSE(IsChild(main.stackView, main));
        EXPECT_EQ(Place(main.lyricsPreview), "0,0 1000x600");
        EXPECT_EQ(Place(main.hideButton), "5,5 30x30");
        EXPECT_STREQ(main.hideButton.Caption().Text().CStr(), "");
        ClsQuestionView* shortcuts = Dialog();
        if (answer == nullptr)
        {
            EXPECT_EQ(shortcuts, nullptr);
        }
        else
        {
            ASSERT_NE(shortcuts, nullptr);
            harness->Advance(ClsView::shadeFadeMs);
            EXPECT_STREQ(shortcuts->Title().Text().CStr(), "Shortcuts");
            ASSERT_EQ(shortcuts->ButtonCount(), 2);
            ASSERT_EQ(Caption(shortcuts->Button(1)), "Don't Show Again");
            ASSERT_TRUE(ClickOn(shortcuts->Button(std::string(answer) == "OK" ? 0 : 1)));
            EXPECT_EQ(Dialog(), nullptr);
        }
        // Unfolded again by the same button.
        harness->Advance(ClsView::shadeFadeMs);
        BringHideButton();
        ASSERT_TRUE(ClickOn(main.hideButton));
        EXPECT_TRUE(main.LeftPanelShown());
        EXPECT_TRUE(IsChild(main.stackView, main));
        EXPECT_EQ(Place(main.lyricsPreview), "400,0 600x600");
        EXPECT_EQ(Place(main.hideButton), "405,5 80x30");
        EXPECT_EQ(Dialog(), nullptr);
    }
}

// A window narrowed under 701 pixels while the panel is folded shows the
// panel again rather than nothing at all.
TEST_F(InternalViewTest, ANarrowedWindowBringsBackAFoldedPanel)
{
    ClsInternalView& main = MakeView(1000, 600);
    ClsVariant never = ClsVariant::FromInt(0);
    ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText("showKeyboardShortcuts"), never));
    BringHideButton();
    ASSERT_TRUE(ClickOn(main.hideButton));
    ASSERT_FALSE(IsChild(main.stackView, main));
    ASSERT_TRUE(harness->Layout(700, 600));
    main.SetSize(700, 600, 0, 0, 0);
    EXPECT_TRUE(IsChild(main.stackView, main));
    EXPECT_TRUE(main.LeftPanelShown());
    EXPECT_EQ(Place(main.stackView), "0,0 700x600");
    EXPECT_FALSE(IsChild(main.lyricsPreview, main));
    EXPECT_FALSE(IsChild(main.hideButton, main));
    // Wide again, as it was before the fold.
    main.SetSize(1000, 600, 0, 0, 0);
    EXPECT_EQ(Place(main.stackView), "0,0 400x600");
    EXPECT_EQ(Place(main.lyricsPreview), "400,0 600x600");
    BringHideButton();
    EXPECT_STREQ(main.hideButton.Caption().Text().CStr(), "Hide");
}

// F11 toggles full screen with or without Shift and Ctrl; the display, when
// there is one, is told each time.
TEST_F(InternalViewTest, F11TogglesFullScreenWhateverTheModifiers)
{
    ClsInternalView& main = MakeView(1000, 600);
    EXPECT_FALSE(main.fullScreen.load());
    harness->Key(ClsKeyboardManager::keyF11);
    EXPECT_TRUE(main.fullScreen.load()) << "without a display only the flag";
    harness->Key(ClsKeyboardManager::keyHome, true, true);
    EXPECT_TRUE(main.fullScreen.load());

    FullScreenDisplay display;
    display.view = &main;
    main.SetDisplay(&display);
    harness->Key(ClsKeyboardManager::keyF11, true, false);
    harness->Key(ClsKeyboardManager::keyF11, false, true);
    harness->Key(ClsKeyboardManager::keyF11, true, true);
    main.SetDisplay(nullptr);
    EXPECT_EQ(display.told, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(main.fullScreen.load());
}

TEST_F(InternalViewTest, ShowRightPageWhileThePlayingPageIsShownChangesNothing)
{
    MakeView(600, 400);
    const std::string before = harness->DumpTree();
    const int32_t rebuilds = harness->root->rebuildRequests;
    ClsInternalView::Instance()->pager.ShowRightPage({});
    EXPECT_FALSE(ClsInternalView::Instance()->pager.IsSliding());
    EXPECT_EQ(harness->root->rebuildRequests, rebuilds);
    EXPECT_EQ(harness->DumpTree(), before);
}

TEST_F(InternalViewTest, ThePagerInMidSlide)
{
    ClsInternalView& main = MakeView(600, 400);
    // The "Songs" button at the playing page's top left.
    EXPECT_TRUE(harness->Click(40, 20));
    EXPECT_TRUE(main.pager.IsSliding());
    harness->Advance(200);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/pager-mid-slide"));
}

ClsQuestionView& Shortcuts(ClsInternalView& main)
{
    main.ShowKeyboardShortcuts();
    EXPECT_EQ(main.modalChildren.count, 1u);
    return static_cast<ClsQuestionView&>(*main.ActiveModal());
}

TEST_F(InternalViewTest, AfterDontShowAgainTheShortcutsDialogOffersOnlyOk)
{
    ClsInternalView& main = MakeView(1000, 700);
    {
        ClsQuestionView& question = Shortcuts(main);
        EXPECT_STREQ(question.Title().Text().CStr(), "Shortcuts");
        const std::string message = question.Message().Text().CStr();
        EXPECT_EQ(message.rfind("Enter or Space - Start song or move to next slide\n", 0), 0u) << message;
        EXPECT_EQ(message.substr(message.size() - 26), "\n\nF11 - Toggle Full Screen");
        EXPECT_LE(question.FinalWidth(), ClsInternalView::shortcutsWidth + 2 * ClsDialogView::margin);
        EXPECT_GT(question.FinalWidth(), 300 + 2 * ClsDialogView::margin);
        ASSERT_EQ(question.ButtonCount(), 2);
        EXPECT_EQ(Caption(question.Button(0)), "OK");
        EXPECT_EQ(Caption(question.Button(1)), "Don't Show Again");
        // "OK" stores nothing: the next dialog offers the choice again.
        EXPECT_TRUE(question.Button(0).OnClick(0, 0));
        EXPECT_EQ(main.ActiveModal(), nullptr);
    }
    ClsQuestionView& again = Shortcuts(main);
    ASSERT_EQ(again.ButtonCount(), 2);
    EXPECT_TRUE(again.Button(1).OnClick(0, 0));
    EXPECT_EQ(main.ActiveModal(), nullptr);
    int32_t show = 99;
    ASSERT_TRUE(ClsSettings::Instance().GetInt(ClsString::FromText("showKeyboardShortcuts"), show));
    EXPECT_EQ(show, 0);

    ClsQuestionView& later = Shortcuts(main);
    ASSERT_EQ(later.ButtonCount(), 1);
    EXPECT_EQ(Caption(later.Button(0)), "OK");
}

// Left-aligned lines, 450 pixels at the most, over the shaded window.
TEST_F(InternalViewTest, TheShortcutsDialogAsShown)
{
    ClsInternalView& main = MakeView(640, 480);
    main.ShowKeyboardShortcuts();
    harness->Advance(ClsView::shadeFadeMs);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/keyboard-shortcuts"));
}

// The players ask the main view, which puts the question on itself; each
// button stores its answer where the engine and the settings read it.
TEST_F(InternalViewTest, TheAudioProblemQuestionStoresTheOperatorsAnswer)
{
    struct Case
    {
        int32_t button;
        int32_t pitchChoice, ignore;
    };
    for (const Case& c : {Case{0, -1, 0}, Case{1, 0, 0}, Case{2, 0, 1}})
    {
        SCOPED_TRACE(c.button);
        ClsInternalView& main = MakeView(1000, 700);
        for (const char* key : {"pitchChoice", "changeAudioIgnore"})
        {
            ClsVariant zero = ClsVariant::FromInt(0);
            ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key), zero));
        }
        ASSERT_EQ(AudioProblemAsker(), &main);
        AudioProblemAsker()->AskAudioProblem();
        ASSERT_EQ(main.modalChildren.count, 1u);
        auto& question = static_cast<ClsQuestionView&>(*main.ActiveModal());
        EXPECT_STREQ(question.Title().Text().CStr(), audioProblemTitle);
        EXPECT_STREQ(question.Message().Text().CStr(), AudioProblemMessage().CStr());
        ASSERT_EQ(question.ButtonCount(), 3);
        for (int32_t index = 0; index < 3; ++index)
            EXPECT_EQ(Caption(question.Button(index)), audioProblemButtons[index]);
        EXPECT_TRUE(question.Button(c.button).OnClick(0, 0));
        EXPECT_EQ(main.ActiveModal(), nullptr);
        int32_t pitchChoice = 99, ignore = 99;
        ASSERT_TRUE(ClsSettings::Instance().GetInt(ClsString::FromText("pitchChoice"), pitchChoice));
        ASSERT_TRUE(ClsSettings::Instance().GetInt(ClsString::FromText("changeAudioIgnore"), ignore));
        EXPECT_EQ(pitchChoice, c.pitchChoice);
        EXPECT_EQ(ignore, c.ignore);
    }
    view.reset();
    EXPECT_EQ(AudioProblemAsker(), nullptr);
}

} // namespace
