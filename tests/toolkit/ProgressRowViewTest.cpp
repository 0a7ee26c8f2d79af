/*
 * Tests the progress row's bar, whose right edge is the progress times the row's width and either
 * stands still or grows linearly to the full width over the given duration. BarNow copies the bar
 * and updates only the copy, so reading it never advances the row's own value. The fixture moves
 * time forward through the harness.
 */
#include "toolkit/ProgressRowView.h"
#include "ButtonTestSupport.h"
#include "graphics/ShapeDraw.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

namespace
{
// The bar's right edge as the display list draws it now.
double BarNow(const ClsProgressRowView& row)
{
    ClsAnimatedValue bar = row.Bar();
    bar.Update();
    return bar.value;
}

class ProgressRowTest : public testing::Test
{
protected:
    UiFonts fonts;
    ViewHarness harness{900, 100};
    ClsPointer<ClsProgressRowView> row = ClsPointer<ClsProgressRowView>::FromObject(new ClsProgressRowView());
};

TEST_F(ProgressRowTest, BeforeTheFirstLayoutAWholeProgressIsAHundredPixels)
{
    // Before any width is set, the bar scales against 100 pixels: progress 0 gives 0 and progress
    // 1 gives 100.
    row->SetProgress(0, 0, 1);
    EXPECT_EQ(BarNow(*row), 0);
    row->SetProgress(1, 0, 0);
    EXPECT_EQ(BarNow(*row), 100);
}

TEST_F(ProgressRowTest, WithoutADurationTheBarStandsAndWithOneItGrowsLinearly)
{
    row->SetText(ClsString::FromText("Amazing Grace"));
    row->SetWidth(400);
    // Half of 400 is 200, and with a duration of 0 the bar is still at 200 a second later.
    row->SetProgress(0.5, 0, 1);
    EXPECT_EQ(BarNow(*row), 200);
    harness.Advance(1000);
    EXPECT_EQ(BarNow(*row), 200);

    // Over 1000 ms the bar grows from 200 to the full 400: after 250 ms it is at 200 + 200 × 0.25
    // = 250.
    row->SetProgress(0.5, 1000, 1);
    EXPECT_EQ(BarNow(*row), 200);
    harness.Advance(250);
    EXPECT_DOUBLE_EQ(BarNow(*row), 250);
    harness.Advance(750);
    EXPECT_EQ(BarNow(*row), 400);
}

TEST_F(ProgressRowTest, ResizingMidwayScalesTheBarAndTheEndOfItsGrowth)
{
    row->SetText(ClsString::FromText("Amazing Grace"));
    row->SetWidth(400);
    row->SetProgress(0.5, 1000, 1);
    harness.Advance(500);
    EXPECT_DOUBLE_EQ(BarNow(*row), 300);
    // Halfway through it is at 300; doubling the width doubles both the current edge (600) and the
    // target (800), which the bar reaches after the remaining 500 ms.
    row->SetWidth(800);
    EXPECT_DOUBLE_EQ(BarNow(*row), 600);
    EXPECT_EQ(row->Bar().Target(), 800);
    harness.Advance(500);
    EXPECT_EQ(BarNow(*row), 800);
}

TEST_F(ProgressRowTest, TheBarIsAFaintRectangleThatAsksForFramesOnlyEveryHundredMilliseconds)
{
    ASSERT_TRUE(harness.root->AddChild(row));
    row->SetWidth(400);
    row->SetProgress(0, 1000, 1);
    auto list = harness.Build();
    // The row's node is the first entry of the list; among its rectangles, the bar is the one
    // whose right edge is animating.
    const auto* node = dynamic_cast<const ClsViewDraw*>(list->draws.head->value.get());
    ASSERT_NE(node, nullptr);
    const ClsRectDraw* bar = nullptr;
    for (const auto* entry = node->draws.head; entry; entry = entry->next)
    {
        const auto* rect = dynamic_cast<const ClsRectDraw*>(entry->value.get());
        if (rect != nullptr && rect->right.IsAnimating()) bar = rect;
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->frameDelay, ClsProgressRowView::barFrameMs);
    EXPECT_EQ(ValueByte(bar->opacity), ClsProgressRowView::barAlpha);
    EXPECT_EQ(bar->bottom, row->FinalHeight());
}
} // namespace
