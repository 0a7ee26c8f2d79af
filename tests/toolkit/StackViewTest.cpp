/*
 * Tests the stack view's pushes, pops and slide animations on an 800 by 600 stack whose bottom
 * page is placed at once. Pages are RecordingPage objects that log into the fixture's shared
 * vector which page closed over them, so tests can check the order in which each opener is told.
 * Tick moves the harness clock and then sends the stack message 0 as one animation tick. At brings
 * a page's animations up to the clock before reading its rounded position. Whether a page is still
 * a child of the stack shows when a covered or popped page has left the tree.
 */
#include "toolkit/StackView.h"
#include "ButtonTestSupport.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t stackWidth = 800;
constexpr int32_t stackHeight = 600;

// A page that writes the pages closed over it into a shared log.
class RecordingPage : public ClsStackableView
{
public:
    RecordingPage(std::string newName, std::vector<std::string>* newLog)
        : name(std::move(newName)), log(newLog)
    {
    }

    // Called on a page when the page above it closes; it logs the pair, then returns whatever the
    // base class answers.
    bool OnPageClosed(ClsPointer<ClsView> page) override
    {
        // A closed page that is not a RecordingPage is logged as "?".
        const auto* closed = dynamic_cast<RecordingPage*>(page.Object());
        log->push_back(name + " told " + (closed ? closed->name : "?"));
        return ClsStackableView::OnPageClosed(std::move(page));
    }

    std::string name;
    std::vector<std::string>* log;
};

struct Position
{
    int32_t x;
    int32_t y;
    bool operator==(const Position&) const = default;
};

// gtest uses this to print positions in failure messages.
void PrintTo(const Position& position, std::ostream* out)
{
    *out << '(' << position.x << ", " << position.y << ')';
}

class StackFixture
{
public:
    StackFixture()
    {
        harness.root->AddChild(stack);
        stack->SetSize(stackWidth, stackHeight, 0, 0, 0);
        stack->InitHeaderButton();
        EXPECT_TRUE(stack->PushImmediate(first));
    }

    ClsPointer<RecordingPage> Page(const char* name)
    {
        return ClsPointer<RecordingPage>::FromObject(new RecordingPage(name, &log));
    }

    // The second page is pushed with the first as its opener.
    bool PushSecond() { return stack->Push(second, first); }

    // Moves the clock on and delivers one animation tick.
    void Tick(uint64_t milliseconds)
    {
        harness.Advance(milliseconds);
        stack->OnMessage(0, 0);
    }

    static Position At(ClsView& page)
    {
        page.UpdateAnimations();
        // Rounding turns eased fractional positions into whole pixels for comparison.
        return {RoundedValue(page.x), RoundedValue(page.y)};
    }

    bool IsChild(const ClsView& page) const { return page.Parent().Object() == stack.Object(); }

    std::string HeaderCaption() const { return stack->HeaderButton().Caption().Text().CStr(); }
    // The header button rides on the top page, so its parent is that page, or null while only the
    // bottom page is stacked.
    ClsView* HeaderPage() const { return stack->HeaderButton().Parent().Object(); }

    UiFonts fonts;
    ViewHarness harness{stackWidth, stackHeight};
    ClsPointer<ClsStackView> stack = ClsPointer<ClsStackView>::FromObject(new ClsStackView());
    std::vector<std::string> log;
    ClsPointer<RecordingPage> first = Page("first");
    ClsPointer<RecordingPage> second = Page("second");
};

TEST(StackViewTest, TheFirstPageRestsAtOnceWithoutAHeader)
{
    StackFixture fixture;
    EXPECT_EQ(StackFixture::At(*fixture.first), (Position{0, 0}));
    EXPECT_EQ(fixture.first->FinalWidth(), stackWidth);
    EXPECT_EQ(fixture.first->FinalHeight(), stackHeight);
    EXPECT_EQ(fixture.HeaderPage(), nullptr);
}

TEST(StackViewTest, APushSlidesInAndAModalPushRisesThenThePageBelowLeavesTheTree)
{
    struct Case
    {
        bool modal;
        const char* caption;
        Position top[3];
        Position below[3];
    };
    // At 0, 200 and 400 ms; half way in time an eased move has covered 68%.
    const Case cases[] = {
        {false, "Back", {{800, 0}, {257, 0}, {0, 0}}, {{0, 0}, {-272, 0}, {-400, 0}}},
        {true, "Done", {{0, 600}, {0, 193}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.caption);
        StackFixture fixture;
        // A push slides in from x 800, with the page below moving to -400; at 200 ms the eased
        // move has covered 68%, giving 257 and -272. A modal push rises from y 600 to 193 at 200
        // ms while the page below stays put.
        ASSERT_TRUE(test.modal ? fixture.stack->PushModal(fixture.second, fixture.first)
                               : fixture.PushSecond());
        EXPECT_EQ(fixture.HeaderCaption(), test.caption);
        // The modal header reads "Done" and has no icon.
        EXPECT_EQ(fixture.stack->HeaderButton().Icon().Text().IsEmpty(), test.modal);
        EXPECT_EQ(fixture.HeaderPage(), fixture.second.Object());
        for (int32_t step = 0; step < 3; ++step)
        {
            SCOPED_TRACE(step);
            EXPECT_EQ(StackFixture::At(*fixture.second), test.top[step]);
            EXPECT_EQ(StackFixture::At(*fixture.first), test.below[step]);
            // The last step ticks 0 ms, so positions are read again once the 400 ms slide has
            // ended.
            fixture.Tick(step < 2 ? 200 : 0);
            // The covered page stays a child through the first 200 ms and leaves the tree when the
            // slide ends.
            EXPECT_EQ(fixture.IsChild(*fixture.first), step < 1);
        }
        EXPECT_TRUE(fixture.IsChild(*fixture.second));
        EXPECT_FALSE(fixture.stack->IsTicking());
        EXPECT_TRUE(fixture.log.empty());
    }
}

TEST(StackViewTest, APopDuringAPushSlidesOutFromWhereThePageIsAndPutsThePageBelowBack)
{
    StackFixture fixture;
    ASSERT_TRUE(fixture.PushSecond());
    fixture.Tick(200);
    // A pop 200 ms into the push slides the second page out from its current x of 257 and makes
    // the first page top at once.
    fixture.stack->Pop(fixture.stack);
    EXPECT_EQ(StackFixture::At(*fixture.second), (Position{257, 0}));
    EXPECT_EQ(fixture.log, std::vector<std::string>{"first told second"});
    EXPECT_EQ(fixture.stack->TopPage(), fixture.first.Object());
    EXPECT_EQ(fixture.HeaderPage(), nullptr);
    // The page below goes back under the one sliding out.
    ASSERT_EQ(fixture.stack->children.count, 2u);
    // The first page is put back at the head of the children, under the page sliding out.
    EXPECT_EQ(fixture.stack->children.head->value.Object(), fixture.first.Object());
    fixture.Tick(200);
    EXPECT_GT(StackFixture::At(*fixture.second).x, 257);
    EXPECT_TRUE(fixture.IsChild(*fixture.second));
    // 600 ms after the pop the page has reached 800 and has been taken out of the tree.
    fixture.Tick(400);
    EXPECT_EQ(StackFixture::At(*fixture.second), (Position{800, 0}));
    EXPECT_EQ(StackFixture::At(*fixture.first), (Position{0, 0}));
    EXPECT_FALSE(fixture.IsChild(*fixture.second));
    EXPECT_EQ(fixture.stack->SlidingOutCount(), 0u);
    EXPECT_FALSE(fixture.stack->IsTicking());
}

TEST(StackViewTest, PopToPopsEveryPageAboveAndTellsEachOpener)
{
    struct Case
    {
        bool stacked;
        bool result;
    };
    for (const Case& test : {Case{true, true}, Case{false, false}})
    {
        SCOPED_TRACE(test.stacked);
        StackFixture fixture;
        auto third = fixture.Page("third");
        auto fourth = fixture.Page("fourth");
        ASSERT_TRUE(fixture.PushSecond());
        ASSERT_TRUE(fixture.stack->Push(third, fixture.second));
        ASSERT_TRUE(fixture.stack->PushModal(fourth, third));
        EXPECT_EQ(fixture.HeaderCaption(), "Done");
        // Either way the stack is left with one page, and each opener hears of the page above it
        // from the top down; only a page that is on the stack makes PopTo answer true.
        EXPECT_EQ(fixture.stack->PopTo(test.stacked ? fixture.first : fixture.Page("stranger")), test.result);
        EXPECT_EQ(fixture.stack->PageCount(), 1u);
        EXPECT_EQ(fixture.log,
                  (std::vector<std::string>{"third told fourth", "second told third", "first told second"}));
        // 1000 ms is enough for every slide-out to end, leaving only the first page as a child.
        fixture.Tick(1000);
        EXPECT_EQ(fixture.stack->SlidingOutCount(), 0u);
        EXPECT_EQ(fixture.stack->children.count, 1u);
    }
}

TEST(StackViewTest, APagePushedAgainWhileStillSlidingOutStays)
{
    StackFixture fixture;
    ASSERT_TRUE(fixture.PushSecond());
    fixture.Tick(400);
    fixture.stack->Pop(fixture.stack);
    fixture.Tick(100);
    // Pushing the page again 100 ms into its slide-out takes it off the sliding-out list.
    ASSERT_TRUE(fixture.PushSecond());
    EXPECT_EQ(fixture.stack->SlidingOutCount(), 0u);
    // After the push completes, the first page is covered again and leaves the tree, and the
    // second is the last child, on top.
    fixture.Tick(400);
    fixture.Tick(100);
    EXPECT_TRUE(fixture.IsChild(*fixture.second));
    EXPECT_FALSE(fixture.IsChild(*fixture.first));
    EXPECT_EQ(fixture.stack->TopPage(), fixture.second.Object());
    EXPECT_EQ(StackFixture::At(*fixture.second), (Position{0, 0}));
    EXPECT_EQ(fixture.HeaderPage(), fixture.second.Object());
    ASSERT_NE(fixture.stack->children.tail, nullptr);
    EXPECT_EQ(fixture.stack->children.tail->value.Object(), fixture.second.Object());
}

TEST(StackViewTest, PushesOfNothingOrOfAStackedPageChangeNothing)
{
    StackFixture fixture;
    ASSERT_TRUE(fixture.PushSecond());
    fixture.Tick(400);
    // The top page, a page already lower in the stack, and an empty pointer.
    for (const auto& page : {fixture.second, fixture.first, ClsPointer<RecordingPage>()})
    {
        EXPECT_FALSE(fixture.stack->Push(page, fixture.second));
        EXPECT_EQ(fixture.stack->PageCount(), 2u);
        EXPECT_EQ(fixture.stack->TopPage(), fixture.second.Object());
        EXPECT_EQ(StackFixture::At(*fixture.second), (Position{0, 0}));
        EXPECT_EQ(fixture.HeaderPage(), fixture.second.Object());
    }
}

TEST(StackViewTest, APopOfTheBottomPageOnlyClearsTheFocus)
{
    StackFixture fixture;
    // Popping the only page leaves it where it is and tells no one; it only clears the focus.
    ViewPointerState().focusedView = fixture.first;
    fixture.stack->Pop(fixture.stack);
    EXPECT_TRUE(ViewPointerState().focusedView.IsEmpty());
    EXPECT_EQ(fixture.stack->TopPage(), fixture.first.Object());
    EXPECT_EQ(StackFixture::At(*fixture.first), (Position{0, 0}));
    EXPECT_TRUE(fixture.log.empty());
}

TEST(StackViewTest, TheBackButtonPopsTheTopPage)
{
    StackFixture fixture;
    ASSERT_TRUE(fixture.PushSecond());
    fixture.Tick(400);
    // (30, 20) is on the header button in the top-left corner.
    fixture.harness.Click(30, 20);
    EXPECT_EQ(fixture.stack->TopPage(), fixture.first.Object());
    EXPECT_EQ(fixture.log, std::vector<std::string>{"first told second"});
}

TEST(StackViewTest, TheHeaderSitsInTheTopLeftCornerOfTheTopPage)
{
    struct Case
    {
        bool modal;
        const char* golden;
    };
    for (const Case& test : {Case{false, "toolkit/stack-back"}, Case{true, "toolkit/stack-done"}})
    {
        SCOPED_TRACE(test.golden);
        StackFixture fixture;
        // A smaller layout gives the golden image a small picture.
        fixture.harness.Layout(240, 120);
        ASSERT_TRUE(test.modal ? fixture.stack->PushModal(fixture.second, fixture.first) : fixture.PushSecond());
        fixture.Tick(400);
        EXPECT_TRUE(MatchesGolden(fixture.harness.Render(), test.golden));
    }
}

TEST(StackViewTest, AResizeResizesEveryPageWithoutMovingIt)
{
    StackFixture fixture;
    ASSERT_TRUE(fixture.PushSecond());
    fixture.Tick(400);
    fixture.stack->Pop(fixture.stack);
    // The pop leaves the second page sliding out; the resize gives both pages the new size but
    // keeps their x targets, 800 and 0.
    fixture.stack->SetSize(1000, 500, 0, 0, 0);
    for (ClsView* page :
         {static_cast<ClsView*>(fixture.first.Object()), static_cast<ClsView*>(fixture.second.Object())})
    {
        EXPECT_EQ(page->FinalWidth(), 1000);
        EXPECT_EQ(page->FinalHeight(), 500);
    }
    EXPECT_EQ(fixture.second->x.Target(), stackWidth);
    EXPECT_EQ(fixture.first->x.Target(), 0);
}

// The timer's own tick stops it once everything rests; the stop must not wait
// on the tick that is running.
TEST(StackViewTest, TheTimerStopsItselfInItsOwnTick)
{
    StackFixture fixture;
    ASSERT_TRUE(fixture.PushSecond());
    EXPECT_TRUE(fixture.stack->IsTicking());
    fixture.harness.Advance(400);
    // The deadline turns a timer that never stops into a failure rather than a hang, and yielding
    // lets other threads run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fixture.stack->IsTicking() && std::chrono::steady_clock::now() < deadline)
    {
        fixture.harness.RunUntilIdle();
        std::this_thread::yield();
    }
    EXPECT_FALSE(fixture.stack->IsTicking());
    EXPECT_FALSE(fixture.IsChild(*fixture.first));
}

// The window rebuilds its picture only when the tree asks: the tick that
// takes the covered or popped page out must ask, or half of it stays on screen.
TEST(StackViewTest, TheLastTickOfASlideAsksForANewPicture)
{
    for (const bool pop : {false, true})
    {
        SCOPED_TRACE(pop);
        StackFixture fixture;
        ASSERT_TRUE(fixture.PushSecond());
        if (pop)
        {
            fixture.Tick(400);
            fixture.stack->Pop(fixture.stack);
        }
        fixture.Tick(200);
        // As a window does mid-slide: the build clears the marks.
        fixture.harness.Build();
        // Taken after the build, so a rise can only come from the closing tick.
        const int32_t before = fixture.harness.root->rebuildRequests;
        // This brings the slide to 600 ms, past its end.
        fixture.Tick(400);
        ASSERT_FALSE(fixture.stack->IsTicking());
        EXPECT_GT(fixture.harness.root->rebuildRequests, before);
    }
}
} // namespace
