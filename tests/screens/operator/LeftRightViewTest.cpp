#include "screens/operator/LeftRightView.h"

#include "platform/UiFolder.h"
#include "support/ViewHarness.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t pagerWidth = 800;
constexpr int32_t pagerHeight = 600;

// A pager filling a window, set up as the operator's window sets it up: the
// program starts on the right page.
class PagerFixture
{
public:
    PagerFixture()
    {
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        harness.root->AddChild(pager);
        pager->SetSize(pagerWidth, pagerHeight, 0, 0, 0);
        pager->Init();
        ClsColour black;
        black.ApplyHsv(0);
        EXPECT_TRUE(pager->SetLeftPage(left, ClsString::FromText("Songs"), Theme().accent));
        EXPECT_TRUE(pager->SetRightPage(right, ClsString::FromText("Playing"), black));
    }

    // Moves the clock on and delivers one slide tick.
    void Tick(uint64_t milliseconds)
    {
        harness.Advance(milliseconds);
        pager->OnMessage(0, 0);
    }

    // The pager's children, bottom first, by name.
    std::vector<std::string> Children() const
    {
        std::vector<std::string> names;
        for (const auto* node = pager->children.head; node; node = node->next)
        {
            const ClsView* child = node->value.Object();
            if (child == nullptr) continue;
            if (child == left.Object())
                names.push_back("left page");
            else if (child == right.Object())
                names.push_back("right page");
            else if (child == pager->LeftButton().Object())
                names.push_back("left button");
            else if (child == pager->RightButton().Object())
                names.push_back("right button");
            else
                names.push_back("?");
        }
        return names;
    }

    static int32_t X(ClsView& view)
    {
        view.UpdateAnimations();
        return RoundedValue(view.x);
    }

    ViewHarness harness{pagerWidth, pagerHeight};
    ClsPointer<ClsLeftRightView> pager = ClsPointer<ClsLeftRightView>::FromObject(new ClsLeftRightView());
    ClsPointer<ClsView> left = ClsPointer<ClsView>::FromObject(new ClsView());
    ClsPointer<ClsView> right = ClsPointer<ClsView>::FromObject(new ClsView());
};

using Names = std::vector<std::string>;

TEST(LeftRightViewTest, StartsOnTheRightPageWithTheButtonToTheLeftPage)
{
    PagerFixture fixture;
    ClsLeftRightView& pager = *fixture.pager;
    EXPECT_TRUE(pager.IsRightPageShown());
    EXPECT_EQ(fixture.Children(), (Names{"right page", "left button"}));
    EXPECT_EQ(PagerFixture::X(*fixture.right), 0);
    EXPECT_EQ(PagerFixture::X(*fixture.left), -pagerWidth / 2);
    EXPECT_EQ(fixture.left->FinalWidth(), pagerWidth);
    EXPECT_EQ(fixture.left->FinalHeight(), pagerHeight);

    const ClsButtonView& toLeft = *pager.LeftButton();
    EXPECT_STREQ(toLeft.Caption().Text().CStr(), "Songs");
    EXPECT_EQ(RoundedValue(toLeft.x), 4);
    EXPECT_EQ(RoundedValue(toLeft.y), 4);
    EXPECT_EQ(toLeft.FinalWidth(), 92);
    EXPECT_EQ(toLeft.FinalHeight(), 32);
    EXPECT_EQ(toLeft.alpha.value, 1.0);
    const ClsButtonView& toRight = *pager.RightButton();
    EXPECT_STREQ(toRight.Caption().Text().CStr(), "Playing");
    EXPECT_EQ(RoundedValue(toRight.x), pagerWidth - 96);
    EXPECT_EQ(toRight.alpha.value, 0.0);
    EXPECT_FALSE(pager.IsSliding());
}

// What a Show may change: the children, the pages' and buttons' targets,
// their queued moves and the timer.
std::string State(PagerFixture& fixture)
{
    std::string state;
    for (const std::string& name : fixture.Children())
        state += name + ", ";
    ClsLeftRightView& pager = *fixture.pager;
    for (ClsView* view :
         {fixture.left.Object(), fixture.right.Object(), static_cast<ClsView*>(pager.LeftButton().Object()),
          static_cast<ClsView*>(pager.RightButton().Object())})
        state += std::to_string(view->x.Target()) + " " + std::to_string(view->alpha.Target()) + " " +
                 std::to_string(view->x.segments.count + view->alpha.segments.count) + "; ";
    return state + (pager.IsSliding() ? "sliding" : "at rest");
}

TEST(LeftRightViewTest, AShowForThePageAlreadyShownChangesNothing)
{
    {
        SCOPED_TRACE("at rest on the right page");
        PagerFixture fixture;
        const std::string before = State(fixture);
        fixture.pager->ShowRightPage({});
        EXPECT_EQ(State(fixture), before);
        EXPECT_FALSE(fixture.pager->IsSliding());
    }
    {
        SCOPED_TRACE("half way to the left page");
        PagerFixture fixture;
        fixture.pager->ShowLeftPage({});
        fixture.Tick(200);
        const std::string before = State(fixture);
        fixture.pager->ShowLeftPage({});
        EXPECT_EQ(State(fixture), before);
    }
}

TEST(LeftRightViewTest, OnlyTheShownPageAndItsButtonStayAttachedAfterASlide)
{
    PagerFixture fixture;
    ClsLeftRightView& pager = *fixture.pager;
    // The library's button on the playing page starts the slide.
    EXPECT_TRUE(fixture.harness.Click(20, 20));
    EXPECT_FALSE(pager.IsRightPageShown());
    EXPECT_TRUE(pager.IsSliding());
    int32_t lastX = -pagerWidth / 2;
    for (int tick = 1; tick <= 3; ++tick)
    {
        fixture.Tick(100);
        EXPECT_EQ(fixture.Children(), (Names{"left page", "right page", "left button", "right button"}));
        const int32_t leftX = PagerFixture::X(*fixture.left);
        EXPECT_GT(leftX, lastX);
        EXPECT_LT(leftX, 0);
        lastX = leftX;
    }
    fixture.Tick(100);
    EXPECT_EQ(fixture.Children(), (Names{"left page", "right button"}));
    EXPECT_FALSE(pager.IsSliding());
    EXPECT_EQ(PagerFixture::X(*fixture.left), 0);
    EXPECT_EQ(PagerFixture::X(*fixture.right), pagerWidth);
    EXPECT_EQ(pager.RightButton()->alpha.Target(), 1.0);

    // And back, with the playing page's button at the top right.
    EXPECT_TRUE(fixture.harness.Click(pagerWidth - 20, 20));
    EXPECT_TRUE(pager.IsRightPageShown());
    fixture.Tick(200);
    // The playing page slides in over everything, the button that led to it too.
    EXPECT_EQ(fixture.Children(), (Names{"left page", "right button", "right page", "left button"}));
    fixture.Tick(200);
    EXPECT_EQ(fixture.Children(), (Names{"right page", "left button"}));
    EXPECT_EQ(PagerFixture::X(*fixture.left), -pagerWidth / 2);
    EXPECT_EQ(PagerFixture::X(*fixture.right), 0);
}

TEST(LeftRightViewTest, AReverseInMidSlideRetargetsBothPagesAtOnce)
{
    PagerFixture fixture;
    ClsLeftRightView& pager = *fixture.pager;
    pager.ShowLeftPage({});
    fixture.Tick(200);
    const int32_t turnedAt = PagerFixture::X(*fixture.left);
    pager.ShowRightPage({});
    EXPECT_EQ(fixture.left->x.Target(), -pagerWidth / 2);
    EXPECT_EQ(fixture.right->x.Target(), 0);
    EXPECT_EQ(pager.LeftButton()->alpha.Target(), 1.0);
    EXPECT_EQ(pager.RightButton()->alpha.Target(), 0.0);
    // The reverse takes its full time from the turn: at the first slide's
    // end the left page is still moving back.
    fixture.Tick(200);
    EXPECT_TRUE(pager.IsSliding());
    EXPECT_EQ(fixture.Children(), (Names{"left page", "right page", "left button", "right button"}));
    EXPECT_LT(PagerFixture::X(*fixture.left), turnedAt + 1);
    fixture.Tick(200);
    EXPECT_FALSE(pager.IsSliding());
    EXPECT_EQ(fixture.Children(), (Names{"right page", "left button"}));
    EXPECT_EQ(PagerFixture::X(*fixture.left), -pagerWidth / 2);
    EXPECT_EQ(PagerFixture::X(*fixture.right), 0);
}

TEST(LeftRightViewTest, AResizeDuringASlidePlacesThePagesWhereTheyEnd)
{
    PagerFixture fixture;
    ClsLeftRightView& pager = *fixture.pager;
    pager.ShowLeftPage({});
    fixture.Tick(100);
    pager.SetSize(1000, 500, 0, 0, 0);
    EXPECT_FALSE(fixture.left->x.IsAnimating());
    EXPECT_FALSE(fixture.right->x.IsAnimating());
    EXPECT_EQ(PagerFixture::X(*fixture.left), 0);
    EXPECT_EQ(PagerFixture::X(*fixture.right), 1000);
    EXPECT_EQ(fixture.right->FinalWidth(), 1000);
    EXPECT_EQ(fixture.right->FinalHeight(), 500);
    EXPECT_EQ(RoundedValue(pager.RightButton()->x), 1000 - 96);
    fixture.Tick(100);
    EXPECT_FALSE(pager.IsSliding());
    EXPECT_EQ(fixture.Children(), (Names{"left page", "right button"}));
}

// The real timer's ticks, posted from its thread to the core loop, end the
// slide; the timer is stopped from inside its own tick.
// A page set in place of another takes its place in the tree too.
TEST(LeftRightViewTest, AReplacedPageLeavesTheTree)
{
    PagerFixture fixture;
    const auto other = ClsPointer<ClsView>::FromObject(new ClsView());
    EXPECT_TRUE(fixture.pager->SetRightPage(other, ClsString::FromText("Playing"), Theme().accent));
    EXPECT_EQ(fixture.right->Parent().Object(), nullptr);
    EXPECT_EQ(other->Parent().Object(), fixture.pager.Object());
    EXPECT_EQ(other->FinalWidth(), pagerWidth);
    EXPECT_EQ(fixture.Children(), (Names{"?", "left button"}));
}

TEST(LeftRightViewTest, TheSlideTimerEndsTheSlideInItsOwnTick)
{
    PagerFixture fixture;
    ClsLeftRightView& pager = *fixture.pager;
    pager.ShowLeftPage({});
    fixture.harness.Advance(400);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pager.IsSliding() && std::chrono::steady_clock::now() < deadline)
    {
        fixture.harness.RunUntilIdle();
        std::this_thread::yield();
    }
    EXPECT_FALSE(pager.IsSliding());
    EXPECT_EQ(fixture.Children(), (Names{"left page", "right button"}));
}

TEST(LeftRightViewTest, PagesNeedInitAndAPage)
{
    ViewHarness harness(400, 300);
    ClsLeftRightView pager;
    const auto page = ClsPointer<ClsView>::FromObject(new ClsView());
    EXPECT_FALSE(pager.SetLeftPage(page, ClsString::FromText("Songs"), Theme().accent));
    pager.Init();
    EXPECT_FALSE(pager.SetRightPage({}, ClsString::FromText("Playing"), Theme().accent));
    // A Show with a page missing has nothing to slide.
    EXPECT_TRUE(pager.SetRightPage(page, ClsString::FromText("Playing"), Theme().accent));
    pager.ShowLeftPage({});
    EXPECT_TRUE(pager.IsRightPageShown());
    EXPECT_FALSE(pager.IsSliding());
}

// The window rebuilds its picture only when the tree asks: the tick that
// takes the old page out must ask, or half of it stays on screen.
TEST(LeftRightViewTest, TheLastTickOfASlideAsksForANewPicture)
{
    for (const bool toLeft : {true, false})
    {
        SCOPED_TRACE(toLeft);
        PagerFixture fixture;
        if (!toLeft)
        {
            fixture.pager->ShowLeftPage({});
            fixture.Tick(400);
        }
        if (toLeft)
            fixture.pager->ShowLeftPage({});
        else
            fixture.pager->ShowRightPage({});
        fixture.Tick(200);
        // As a window does mid-slide: the build clears the marks.
        fixture.harness.Build();
        const int32_t before = fixture.harness.root->rebuildRequests;
        fixture.Tick(200);
        ASSERT_FALSE(fixture.pager->IsSliding());
        EXPECT_GT(fixture.harness.root->rebuildRequests, before);
    }
}
} // namespace
