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
        EXPECT_TRUE(view->SetUp());
        return *view;
    }

    ClsTempFolder folder;
    std::unique_ptr<ViewHarness> harness;
    std::unique_ptr<ClsInternalView> view;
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
        EXPECT_TRUE(main.SetUp());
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
    EXPECT_TRUE(main.dataView.tabView.SelectTab(ClsDataView::playlistsTab));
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

TEST_F(InternalViewTest, ShowRightPageWhileThePlayingPageIsShownChangesNothing)
{
    MakeView(600, 400);
    const std::string before = harness->DumpTree();
    const int32_t rebuilds = harness->root->rebuildRequests;
    EXPECT_TRUE(ClsInternalView::Instance()->pager.ShowRightPage({}));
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
    EXPECT_TRUE(main.ShowKeyboardShortcuts());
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
    EXPECT_TRUE(main.ShowKeyboardShortcuts());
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
