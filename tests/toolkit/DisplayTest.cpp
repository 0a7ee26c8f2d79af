#include "DisplayTestSupport.h"
#include "toolkit/FileDialogFlag.h"
#include "toolkit/KeyboardManager.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace
{
// Messages queue on the core loop of an application object whose thread
// does not run: the test hands them to the display one at a time, as the
// core thread would.
class DisplayTest : public testing::Test
{
protected:
    void SetUp() override { display.Attach(&view, false); }

    void RunCore()
    {
        while (application.CoreLoop().QueuedCount() != 0) application.CoreLoop().DispatchOne();
    }

    ClsApplication application;
    PatternView view;
    TestDisplay display;
};

TEST_F(DisplayTest, AResizeBurstPostsOneMessageAndAnOldListIsDropped)
{
    ASSERT_TRUE(display.OnResize(100, 80));
    RunCore();
    // The list for 100 x 80 waits; the window grows three times meanwhile.
    for (const auto& [width, height] : {std::pair{150, 90}, std::pair{180, 100}, std::pair{200, 120}})
        ASSERT_TRUE(display.OnResize(width, height));
    EXPECT_EQ(application.CoreLoop().QueuedCount(), 1u);
    EXPECT_EQ(display.RenderFrame(), 0);
    EXPECT_EQ(display.Presents(), 0u);

    RunCore();
    EXPECT_EQ(view.FinalWidth(), 200);
    EXPECT_EQ(view.FinalHeight(), 120);
    display.RenderFrame();
    ASSERT_EQ(display.Presents(), 1u);
    EXPECT_EQ(display.lastRect, (ClsRect{0, 0, 200, 120}));
    EXPECT_EQ(display.firstPixel, (std::vector<uint8_t>{200, 40, 10, 255}));
}

// A 201 x 120 window on a desktop of scale 2: the views get 101 x 60 view
// units, rounded up so that the frame's 202 device pixels cover the window,
// and a view that asked the scale before hears that it changed.
TEST_F(DisplayTest, TheDesktopScaleGivesViewUnitsAndAFrameOfDevicePixels)
{
    ASSERT_TRUE(display.OnResize(100, 80));
    RunCore();
    EXPECT_EQ(view.GetScale(), 1);
    ASSERT_TRUE(display.OnResize(201, 120, 2));
    RunCore();
    EXPECT_EQ(view.FinalWidth(), 101);
    EXPECT_EQ(view.FinalHeight(), 60);
    EXPECT_EQ(view.GetScale(), 2);
    EXPECT_EQ(view.scaleChanges, 1);
    display.RenderFrame();
    EXPECT_EQ(display.lastRect, (ClsRect{0, 0, 101, 60}));
    EXPECT_EQ(display.lastScale, 2);
    ASSERT_TRUE(display.OnResize(202, 122, 2));
    RunCore();
    EXPECT_EQ(view.scaleChanges, 1) << "only a change of scale is told";
}

TEST_F(DisplayTest, MovesCoalesceAndTheCursorFollowsTheLatest)
{
    ASSERT_TRUE(display.OnResize(100, 80));
    RunCore();
    for (int32_t x = 10; x <= 50; x += 10)
        ASSERT_TRUE(display.OnMouseMove(x, 20, static_cast<uint32_t>(x)));
    EXPECT_EQ(application.CoreLoop().QueuedCount(), 1u);
    RunCore();
    EXPECT_EQ(view.cursorX, 50);
    EXPECT_EQ(view.cursorY, 20);
    EXPECT_EQ(display.CursorKind(), ClsView::cursorHand);
}

TEST_F(DisplayTest, ReleaseVelocityIsSmoothedOverTheMoves)
{
    struct Step
    {
        int32_t x;
        uint32_t time;
    };
    // After the press: the first move is taken as it is (1 px/ms); then 2
    // px/ms smoothed 1/4 old, 3/4 new; a move at the same time keeps it;
    // the release at 1 px/ms smooths once more.
    ASSERT_TRUE(display.OnMouseDown(0, 0, 1000));
    for (const Step& step : {Step{10, 1010}, Step{30, 1020}, Step{40, 1020}})
        ASSERT_TRUE(display.OnMouseMove(step.x, 0, step.time));
    ASSERT_TRUE(display.OnMouseUp(50, 0, 1030));
    RunCore();
    EXPECT_FLOAT_EQ(display.lastRelease.vx, 0.25f * 1.75f + 0.75f * 1.0f);
    EXPECT_FLOAT_EQ(display.lastRelease.vy, 0.0f);
    EXPECT_EQ(display.lastRelease.x, 50);
}

TEST_F(DisplayTest, AResizeDuringTheFileDialogIsKeptAndPointerInputDropped)
{
    SetFileDialogOpen(true);
    EXPECT_TRUE(display.OnResize(320, 200));
    EXPECT_FALSE(display.OnMouseDown(5, 5, 1));
    EXPECT_EQ(application.CoreLoop().QueuedCount(), 1u);
    SetFileDialogOpen(false);
    RunCore();
    EXPECT_EQ(view.FinalWidth(), 320);
    display.RenderFrame();
    EXPECT_EQ(display.lastRect, (ClsRect{0, 0, 320, 200}));
}

TEST_F(DisplayTest, EachDisplayKeepsItsOwnRebuildRequest)
{
    PatternView otherView;
    TestDisplay other;
    other.Attach(&otherView, false);
    ASSERT_TRUE(other.OnResize(60, 40));
    ASSERT_TRUE(display.OnResize(100, 80));
    RunCore();
    display.RenderFrame();
    other.RenderFrame();
    const size_t shown = display.Presents();
    const size_t otherShown = other.Presents();

    // While this display rebuilds, the other display's view asks to be
    // drawn again, and this one once more.
    int redraws = 0;
    view.onDraw = [&]
    {
        if (redraws++ != 0) return;
        other.Rebuild();
        display.Rebuild();
    };
    const int drawsBefore = view.draws;
    ASSERT_TRUE(display.Rebuild());
    EXPECT_EQ(view.draws - drawsBefore, 2);
    display.RenderFrame();
    other.RenderFrame();
    EXPECT_EQ(display.Presents(), shown + 1);
    EXPECT_EQ(other.Presents(), otherShown + 1);
}

TEST_F(DisplayTest, AnUnansweredCloseQuestionCountsAsRefusedAndFramesKeepShowing)
{
    ManualClock clock;
    display.advancePerServe = 250;
    EXPECT_FALSE(display.AskCanClose());
    EXPECT_GE(display.served, static_cast<int>(ClsDisplay::coreAnswerMs / 250));
    EXPECT_TRUE(display.AskText(ClsKeyboardManager::commandCopy).empty());
    // The core thread answers late, into a reply nobody waits for.
    RunCore();
}
} // namespace
