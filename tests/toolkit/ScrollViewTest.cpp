/*
 * Tests the scroll view through a fixture that fills a 400 by 300 harness with one scroll view
 * holding a column of 40-pixel rows that log their clicks. Each test builds a fresh fixture, sets
 * the content height, then drives pointer, wheel and key events through the harness. It reads back
 * the scroll offset, the thumb, and the eased position of the content. ScrollOffset holds the
 * target as soon as an event is handled, while ContentY and Settle show where the animated content
 * has got to, so position checks advance the clock first. Key tests register a recorder below the
 * scroll view to see which keys it lets through.
 */
#include "toolkit/ScrollView.h"
#include "TestViews.h"
#include "toolkit/KeyboardManager.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int32_t viewWidth = 400;
constexpr int32_t viewHeight = 300;
constexpr int32_t rowHeight = 40;

// A keyboard target registered below the scroll view, as the playing
// screen's shortcuts are.
class KeyRecorder : public ClsKeyboardTarget
{
public:
    // Records every code and answers true, so each key that gets past the scroll view ends up in
    // codes.
    bool OnKey(int32_t code, bool, bool) override
    {
        codes.push_back(code);
        return true;
    }
    std::vector<int32_t> codes;
};

// A scroll view filling the harness, holding rows that log their clicks.
class ScrollFixture
{
public:
    explicit ScrollFixture(int32_t rows, KeyRecorder* below = nullptr) : harness(viewWidth, viewHeight)
    {
        // The recorder is registered before the scroll view joins the tree, so it sits below it
        // for the key tests.
        if (below != nullptr)
        {
            EXPECT_TRUE(ClsKeyboardManager::Get()->AddTarget(below, false));
        }
        harness.root->AddChild(scroll);
        scroll->SetSize(viewWidth, viewHeight, 0, 0, 0);
        for (int32_t row = 0; row < rows; ++row)
        {
            // Row n spans y from n times 40 to 39 pixels further, so a click's row is its content
            // y divided by 40, and its logged point is relative to the row.
            auto view = MakeProbe(("row" + std::to_string(row)).c_str(), &log, 0, row * rowHeight, viewWidth,
                                  rowHeight);
            view->claimsPress = true;
            // Alternate shades keep neighbouring rows apart in the rendered picture.
            view->green = row % 2 == 0 ? 60 : 140;
            scroll->AddContentView(view);
        }
        // Fifty rows give 2000 pixels, or 1700 to scroll in a 300-high view; five rows give 200
        // and fit.
        SetContentHeight(rows * rowHeight);
    }

    void SetContentHeight(int32_t height)
    {
        // The sizes are plain fields, so the layout must be redone by hand after each change.
        scroll->contentWidth = viewWidth;
        scroll->contentHeight = height;
        scroll->UpdateContentLayout();
    }

    // Lets every move end and builds, so that nothing is left dirty.
    void Settle()
    {
        harness.Advance(2000);
        harness.Build();
    }

    int32_t ContentY()
    {
        // Content() is const, but its animations have to be brought up to the harness clock before
        // y reflects the current frame. While scrolled, y is the negative of the offset.
        ClsView& content = const_cast<ClsView&>(scroll->Content());
        content.UpdateAnimations();
        return RoundedValue(content.y);
    }

    ViewHarness harness;
    ClsPointer<ClsScrollView> scroll = ClsPointer<ClsScrollView>::FromObject(new ClsScrollView());
    std::vector<std::string> log;
};

using Key = ClsKeyboardManager;

TEST(ScrollViewTest, ContentThatFitsHasNoTrackNorThumbAndLeavesPressesToTheRows)
{
    ScrollFixture fixture(5);
    EXPECT_FALSE(fixture.scroll->IsThumbShown());
    EXPECT_EQ(fixture.scroll->Content().FinalWidth(), viewWidth);
    // Without a track the dump holds no rectangle starting at x 382.
    EXPECT_EQ(fixture.harness.DumpTree().find("rect 382,0"), std::string::npos);
    // x 395 is where a track would sit, yet with none the press reaches row1 (y 40 to 79) at local
    // y 10.
    fixture.harness.Click(395, 50);
    EXPECT_EQ(fixture.scroll->ScrollOffset(), 0);
    EXPECT_EQ(fixture.log, std::vector<std::string>{"row1 click 395,10"});
}

TEST(ScrollViewTest, TallContentGetsTheTrackAndAThumbAtTheRightEdge)
{
    ScrollFixture fixture(50);
    EXPECT_TRUE(fixture.scroll->IsThumbShown());
    // The track takes its width off the content, which is laid out narrower.
    EXPECT_EQ(fixture.scroll->Content().FinalWidth(), viewWidth - ClsScrollView::trackWidth);
    fixture.scroll->SetScrollOffset(500);
    fixture.Settle();
    EXPECT_TRUE(MatchesGolden(fixture.harness.Render(), "toolkit/scroll-view"));
}

TEST(ScrollViewTest, ThumbIsAsTallAsTheVisibleShareButNeverBelowAHundredPixels)
{
    struct Case
    {
        int32_t contentHeight;
        int32_t thumbHeight;
    };
    // The visible share of 300 in 600 is half, giving 150; 300 of 1000 would give 90, which is
    // raised to 100.
    for (const Case& test : {Case{600, 150}, Case{1000, 100}, Case{100000, 100}})
    {
        SCOPED_TRACE(test.contentHeight);
        ScrollFixture fixture(0);
        fixture.SetContentHeight(test.contentHeight);
        EXPECT_EQ(fixture.scroll->Thumb().FinalHeight(), test.thumbHeight);
        EXPECT_EQ(fixture.scroll->Thumb().y.Target(), 0);
        // Asking past the end clamps the offset to content height less 300, and the thumb then
        // rests at the bottom, at 300 less its height.
        fixture.scroll->SetScrollOffset(test.contentHeight);
        fixture.Settle();
        EXPECT_EQ(fixture.scroll->ScrollOffset(), test.contentHeight - viewHeight);
        EXPECT_EQ(fixture.scroll->Thumb().y.value, viewHeight - test.thumbHeight);
        EXPECT_EQ(fixture.scroll->Thumb().x.value, viewWidth - ClsScrollView::thumbInset);
    }
}

TEST(ScrollViewTest, APressOnASettlingListStopsItAndSelectsNothing)
{
    ScrollFixture fixture(50);
    fixture.scroll->SetScrollOffset(1000);
    // After 100 ms the ease towards 1000 is under way but not done, which the two asserts confirm.
    fixture.harness.Advance(100);
    const int32_t movingY = fixture.ContentY();
    ASSERT_LT(movingY, 0);
    ASSERT_GT(movingY, -1000);
    // A press on moving content stops it where it stands and reaches no row; the offset matches
    // the shown position to within one pixel of rounding.
    fixture.harness.PointerDown(100, 150);
    fixture.harness.PointerUp(100, 150);
    EXPECT_TRUE(fixture.log.empty());
    const int32_t stopped = fixture.scroll->ScrollOffset();
    EXPECT_NEAR(stopped, -movingY, 1);
    fixture.Settle();
    EXPECT_EQ(fixture.ContentY(), -stopped);

    fixture.harness.Click(100, 150);
    // The row under y 150 once the content stands at the stopped offset.
    const int32_t row = (150 + stopped) / rowHeight;
    ASSERT_EQ(fixture.log.size(), 1u);
    EXPECT_EQ(fixture.log[0].substr(0, fixture.log[0].find(' ')), "row" + std::to_string(row));
}

TEST(ScrollViewTest, APressInTheTrackJumpsAndOneNearItOnlyShowsTheThumb)
{
    struct Case
    {
        int32_t x;
        int32_t y;
        int32_t offset;
        bool thumbShown;
    };
    // 2000 pixels of content in a view 300 high: 1700 to scroll.
    for (const Case& test : {Case{395, 150, 850, true}, Case{383, 299, 1694, true}, Case{395, 0, 0, true},
                             Case{370, 150, 0, true}, Case{349, 150, 0, false}})
    {
        SCOPED_TRACE(test.x);
        ScrollFixture fixture(50);
        // The thumb is hidden first, so each case shows whether the press alone brings it back.
        fixture.scroll->OnMessage(ClsScrollView::hideMessage, 0);
        ASSERT_FALSE(fixture.scroll->IsThumbShown());
        fixture.harness.PointerDown(test.x, test.y);
        // Presses in the track map their height onto the 1700 range: y 150 gives 850 and y 299
        // gives 1694 after truncation. The x 370 press only shows the thumb, and the x 349 press
        // does neither.
        EXPECT_EQ(fixture.scroll->ScrollOffset(), test.offset);
        EXPECT_EQ(fixture.scroll->IsThumbShown(), test.thumbShown);
        fixture.harness.PointerUp(test.x, test.y);
        fixture.Settle();
        EXPECT_EQ(fixture.ContentY(), -test.offset);
    }
}

TEST(ScrollViewTest, ADragBegunInTheThumbZoneMapsThePointerHeightOntoTheWholeRange)
{
    ScrollFixture fixture(50);
    // A press at x 380 near the edge jumps nothing but starts a thumb drag.
    fixture.harness.PointerDown(380, 10);
    EXPECT_EQ(fixture.scroll->ScrollOffset(), 0);
    fixture.harness.PointerMove(200, 150);
    // y 150 is half of 300, so half of 1700; y 900 is past the bottom and clamps to 1700.
    EXPECT_EQ(fixture.scroll->ScrollOffset(), 850);
    fixture.harness.PointerMove(200, 900);
    EXPECT_EQ(fixture.scroll->ScrollOffset(), 1700);
    // Thrown or not, the thumb stays where it was let go.
    fixture.harness.PointerUp(200, 100, 0, 5);
    // A release moving at 5 pixels per millisecond does not throw the thumb drag on.
    EXPECT_EQ(fixture.scroll->ScrollOffset(), 1700);
}

TEST(ScrollViewTest, AThrowCarriesTheContentOnOverASecond)
{
    struct Case
    {
        int32_t startOffset;
        int32_t thrownTo;
    };
    // The drag itself moves 100 pixels; the flick upwards at 2 pixels per
    // millisecond adds 400, within the 1700 there are.
    for (const Case& test : {Case{0, 500}, Case{1500, 1700}})
    {
        SCOPED_TRACE(test.startOffset);
        ScrollFixture fixture(50);
        fixture.scroll->SetScrollOffset(test.startOffset);
        fixture.Settle();
        // Dragging from y 200 up to 100 scrolls 100; the release at -2 then adds 400. From 1500
        // that would reach 2000, which clamps to 1700.
        fixture.harness.PointerDown(100, 200);
        fixture.harness.PointerMove(100, 100);
        EXPECT_EQ(fixture.scroll->ScrollOffset(), test.startOffset + 100);
        fixture.harness.PointerUp(100, 100, 0, -2);
        EXPECT_EQ(fixture.scroll->ScrollOffset(), test.thrownTo);
        // Half a second in, the content has not reached the target; at a full second it rests
        // there.
        fixture.harness.Advance(500);
        EXPECT_GT(fixture.ContentY(), -test.thrownTo);
        fixture.harness.Advance(500);
        EXPECT_EQ(fixture.ContentY(), -test.thrownTo);
        EXPECT_TRUE(fixture.log.empty());
    }
}

struct MoveCase
{
    int32_t startOffset;
    int32_t code;
    int32_t delta;
    int32_t offset;
};

// Keys (delta 0) and wheel turns on 1700 pixels to scroll: a move eases the
// content there and redraws; at the ends nothing changes, nothing redraws, and
// the key is still taken.
TEST(ScrollViewTest, KeysAndWheelMoveWithinTheRangeAndRedrawOnlyWhenTheyMove)
{
    // Up and down move one 40-pixel row, page keys move the 300-pixel view height, and home and
    // end go to 0 and 1700. A wheel delta of 120 scrolls back 120 and -120 scrolls on 120.
    const MoveCase cases[] = {
        {500, Key::keyUp, 0, 460},
        {500, Key::keyDown, 0, 540},
        {500, Key::keyPageUp, 0, 200},
        {500, Key::keyPageDown, 0, 800},
        {500, Key::keyHome, 0, 0},
        {500, Key::keyEnd, 0, 1700},
        {0, Key::keyUp, 0, 0},
        {0, Key::keyHome, 0, 0},
        {0, Key::keyPageUp, 0, 0},
        {1700, Key::keyDown, 0, 1700},
        {1700, Key::keyEnd, 0, 1700},
        {1700, Key::keyPageDown, 0, 1700},
        {500, 0, 120, 380},
        {0, 0, -120, 120},
        {0, 0, 120, 0},
        {1700, 0, -120, 1700},
    };
    for (const MoveCase& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.startOffset) + " key " + std::to_string(test.code) + " wheel " +
                     std::to_string(test.delta));
        KeyRecorder below;
        ScrollFixture fixture(50, &below);
        fixture.scroll->SetScrollOffset(test.startOffset);
        fixture.Settle();
        // Taken after settling, so any later rise comes from the key or wheel alone.
        const int32_t requests = fixture.harness.root->rebuildRequests;
        if (test.delta != 0)
            EXPECT_TRUE(fixture.harness.Wheel(100, 100, test.delta));
        else
            fixture.harness.Key(test.code);
        // Scroll keys are taken even at the ends, so none reaches the recorder.
        EXPECT_TRUE(below.codes.empty());
        EXPECT_EQ(fixture.scroll->ScrollOffset(), test.offset);
        // A rebuild is asked for exactly when the offset changes.
        EXPECT_EQ(fixture.harness.root->rebuildRequests != requests, test.offset != test.startOffset);
        fixture.Settle();
        EXPECT_EQ(fixture.ContentY(), -test.offset);
    }
}

TEST(ScrollViewTest, AListThatFitsPassesTheKeysOnToTheTargetsBelow)
{
    KeyRecorder below;
    // Five rows fit in the view, so all six scroll keys pass to the recorder in order and nothing
    // scrolls.
    ScrollFixture fixture(5, &below);
    const std::vector<int32_t> codes = {Key::keyUp,  Key::keyDown,   Key::keyHome,
                                        Key::keyEnd, Key::keyPageUp, Key::keyPageDown};
    for (const int32_t code : codes)
        fixture.harness.Key(code);
    EXPECT_EQ(below.codes, codes);
    EXPECT_EQ(fixture.scroll->ScrollOffset(), 0);
}

TEST(ScrollViewTest, OtherKeysAreLeftToTheTargetsBelow)
{
    KeyRecorder below;
    ScrollFixture fixture(50, &below);
    fixture.harness.Key(Key::keyLeft);
    fixture.harness.Key(Key::keyReturn);
    EXPECT_EQ(below.codes, (std::vector<int32_t>{Key::keyLeft, Key::keyReturn}));
}

TEST(ScrollViewTest, AResizeKeepsTheOffsetInRangeAtOnce)
{
    struct Case
    {
        int32_t newHeight;
        int32_t offset;
    };
    // From 1000 of 2000: still scrolling, or fitting.
    for (const Case& test : {Case{1500, 500}, Case{2500, 0}, Case{800, 1000}})
    {
        // From 1000 in 2000: a 1500 view leaves 500 to scroll and clamps there, a 2500 view fits
        // and returns to 0, and an 800 view leaves 1200 so 1000 stays.
        SCOPED_TRACE(test.newHeight);
        ScrollFixture fixture(50);
        fixture.scroll->SetScrollOffset(1000);
        fixture.Settle();
        fixture.scroll->SetSize(viewWidth, test.newHeight, 0, 0, 0);
        EXPECT_EQ(fixture.scroll->ScrollOffset(), test.offset);
        // The clamp moves the content at once rather than easing it.
        EXPECT_FALSE(fixture.scroll->Content().y.IsAnimating());
        EXPECT_EQ(fixture.scroll->Content().y.value, -test.offset);
    }
}

TEST(ScrollViewTest, ContentThatGrowsShowsTheThumbEvenAfterAShowWhileItFitted)
{
    ScrollFixture fixture(5);
    // A show while the content fits leaves the thumb hidden; growing to 2000 shows it as a child
    // of the scroll view, and shrinking to 200 removes it from the tree.
    fixture.scroll->OnMessage(ClsScrollView::showMessage, 0);
    EXPECT_FALSE(fixture.scroll->IsThumbShown());
    fixture.SetContentHeight(2000);
    EXPECT_TRUE(fixture.scroll->IsThumbShown());
    EXPECT_EQ(fixture.scroll->Thumb().Parent().Object(), fixture.scroll.Object());
    fixture.SetContentHeight(200);
    EXPECT_TRUE(fixture.scroll->Thumb().Parent().IsEmpty());
}

TEST(ScrollViewTest, TakesKeysOnlyWhileShownAndClearingDropsTheRows)
{
    ScrollFixture fixture(5);
    // The scroll view is registered with the keyboard manager while in the tree and dropped when
    // removed.
    EXPECT_TRUE(ClsKeyboardManager::Get()->IsRegistered(fixture.scroll.Object()));
    fixture.scroll->ClearContent();
    EXPECT_EQ(fixture.scroll->Content().children.count, 0u);
    fixture.harness.root->RemoveChild(fixture.scroll);
    EXPECT_FALSE(ClsKeyboardManager::Get()->IsRegistered(fixture.scroll.Object()));
}
} // namespace
