/*
 * Tests the segmented toggle view. Init's default On and Off segments are checked, and label
 * widths are shown to set the scale and marker edges. Clicks are traced to segments and to the
 * callback. SetSelected is shown to glide without calling back, empty labels to leave the marker
 * alone, and the rendered look to match a golden image. The fixture puts a 200 by 40 toggle at the
 * origin, calls Init, wires it to a recording target and adds it to a 300 by 100 harness root.
 */
#include "toolkit/ToggleView.h"
#include "ButtonTestSupport.h"
#include "ControlTestSupport.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

namespace
{
class ToggleViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        toggle->SetPosition(0, 0, 0, 0, 0);
        toggle->SetSize(200, 40, 0, 0, 0);
        toggle->Init();
        toggle->SetCallback(target, RecordingTarget::Record);
        ASSERT_TRUE(harness.root->AddChild(toggle));
    }

    // Members are built in declaration order, so the fonts exist before the harness and the
    // toggle.
    UiFonts fonts;
    ViewHarness harness{300, 100};
    ClsPointer<ClsToggleView> toggle = ClsPointer<ClsToggleView>::FromObject(new ClsToggleView());
    ClsPointer<RecordingTarget> target = MakeTarget();
};

TEST_F(ToggleViewTest, InitGivesOnAndOffWithOffSelected)
{
    // Init yields exactly two segments with Off, index 1, selected and the marker already at rest.
    ASSERT_EQ(toggle->SegmentCount(), 2u);
    EXPECT_EQ(toggle->SegmentAt(0).label.Text(), ClsString::FromText("On"));
    EXPECT_EQ(toggle->SegmentAt(1).label.Text(), ClsString::FromText("Off"));
    EXPECT_EQ(toggle->Selected(), 1);
    EXPECT_FALSE(toggle->MarkerLeft().IsAnimating());
}

// Labels of 20 and 30 pixels total 50, and 200 / 50 gives a scale of 4. Segment 0 spans 0 to 80
// and segment 1 spans 80 to 200, and the markers sit 2 pixels inside each: 2 to 78, then 82 to
// 198.
TEST_F(ToggleViewTest, LabelsOfTwentyAndThirtyOnTwoHundredPixelsGiveScaleFourAndTheirMarkers)
{
    ClsFont font;
    font.Acquire(ThemeFontPath(Theme().regularFont), ClsToggleView::fontSize);
    const ClsString narrow = LabelOfWidth(font, 20);
    const ClsString wide = LabelOfWidth(font, 30);
    // LabelOfWidth must hit the exact widths, or the expected edges below would not follow.
    ASSERT_EQ(font.GetTextWidth(narrow), 20);
    ASSERT_EQ(font.GetTextWidth(wide), 30);
    toggle->SetSegment(0, narrow, Theme().accent);
    toggle->SetSegment(1, wide, Theme().accent);
    EXPECT_DOUBLE_EQ(toggle->Scale(), 4);
    const struct
    {
        int64_t index;
        double left, right;
    } cases[] = {{0, 2, 78}, {1, 82, 198}};
    for (const auto& test : cases)
    {
        toggle->SetSelected(test.index);
        harness.Advance(ClsToggleView::markerMoveMs);
        ClsAnimatedValue left = toggle->MarkerLeft();
        ClsAnimatedValue right = toggle->MarkerRight();
        // Updating copies reads the settled value after the glide without touching the toggle's
        // own values.
        left.Update();
        right.Update();
        EXPECT_EQ(left.value, test.left);
        EXPECT_EQ(right.value, test.right);
    }
}

TEST_F(ToggleViewTest, AClickSelectsTheSegmentUnderItAndFiresEvenWhenItWasSelected)
{
    // onEnd is the first pixel of segment 1, so onEnd - 1 is the last pixel of On.
    const int32_t onEnd = static_cast<int32_t>(toggle->SegmentAt(0).label.Width() * toggle->Scale());
    EXPECT_TRUE(harness.Click(onEnd - 1, 20));
    EXPECT_EQ(toggle->Selected(), 0);
    EXPECT_TRUE(toggle->MarkerLeft().IsAnimating());
    EXPECT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(target->lastSender, toggle.Object());
    harness.Advance(ClsToggleView::markerMoveMs);
    // Segment 0 is already selected here, yet the callback still fires, taking the count to 2.
    EXPECT_TRUE(harness.Click(5, 20));
    EXPECT_EQ(toggle->Selected(), 0);
    EXPECT_EQ(target->calls.size(), 2u);
    EXPECT_TRUE(harness.Click(onEnd, 20));
    EXPECT_EQ(toggle->Selected(), 1);
    // The callback's answer is the click's.
    target->result = false;
    EXPECT_FALSE(toggle->OnClick(5, 20));
    // Past the last segment nothing happens.
    EXPECT_TRUE(toggle->OnClick(200, 20));
    // Harness clicks make three calls and the direct OnClick a fourth; the click at x 200 lies
    // past the last segment and adds none.
    EXPECT_EQ(target->calls.size(), 4u);
}

TEST_F(ToggleViewTest, SettingTheSelectionGlidesWithoutCallbackAndTheSameIndexDoesNothing)
{
    // The tree is built first so that rebuildRequests counts from a settled state. Reselecting
    // index 1 asks for nothing; index 0 asks for one rebuild.
    harness.Build();
    const int32_t before = harness.root->rebuildRequests;
    toggle->SetSelected(1);
    EXPECT_EQ(harness.root->rebuildRequests, before);
    EXPECT_FALSE(toggle->MarkerLeft().IsAnimating());
    toggle->SetSelected(0);
    EXPECT_TRUE(toggle->MarkerLeft().IsAnimating());
    EXPECT_EQ(harness.root->rebuildRequests, before + 1);
    EXPECT_TRUE(target->calls.empty());
}

TEST_F(ToggleViewTest, EmptyLabelsLeaveTheMarkerWhereItWas)
{
    // With both labels empty, a resize must not move the marker, and a click still reports
    // handled.
    toggle->SetSegment(0, ClsString(), Theme().accent);
    toggle->SetSegment(1, ClsString(), Theme().accent);
    const double left = toggle->MarkerLeft().value;
    toggle->SetSize(150, 40, 0, 0, 0);
    EXPECT_EQ(toggle->MarkerLeft().value, left);
    EXPECT_TRUE(toggle->OnClick(10, 10));
}

TEST(ToggleViewDrawTest, OnOffAndThreeColouredSegments)
{
    UiFonts fonts;
    ViewHarness harness(300, 100);
    ASSERT_TRUE(harness.root->AddChild(RowBackdrop(300, 100)));
    auto onOff = ClsPointer<ClsToggleView>::FromObject(new ClsToggleView());
    auto three = ClsPointer<ClsToggleView>::FromObject(new ClsToggleView());
    onOff->SetPosition(10, 8, 0, 0, 0);
    onOff->SetSize(160, 34, 0, 0, 0);
    three->SetPosition(10, 56, 0, 0, 0);
    three->SetSize(280, 34, 0, 0, 0);
    onOff->Init();
    three->Init();
    three->SetSegment(0, ClsString::FromText("Main"), Theme().listGreen);
    three->SetSegment(1, ClsString::FromText("Acoustic"), Theme().listRed);
    three->SetSegment(2, ClsString::FromText("Both"), Theme().listYellow);
    three->SetSelected(2);
    ASSERT_TRUE(harness.root->AddChild(onOff));
    ASSERT_TRUE(harness.root->AddChild(three));
    // Advancing by the glide time lets the markers settle before the render is compared.
    harness.Advance(ClsToggleView::markerMoveMs);
    EXPECT_TRUE(MatchesGolden(harness.Render(), "toolkit/toggles"));
}
} // namespace
