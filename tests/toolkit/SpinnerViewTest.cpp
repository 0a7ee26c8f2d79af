/*
 * Tests the spinner's drawing straight onto a surface and through its view. ClsSpinnerDraw is
 * built with a centre, a start tick from a ManualClock and the theme accent. The fixture's Render
 * fills the surface black first, so a dot's blue byte gives its alpha. DotX and DotY place dot k
 * on a radius-30 circle 0.4 radians behind the leading angle, truncating as the expected pixels
 * require. The view tests check what the view hands to the build list and compare one rendered
 * frame with a golden image.
 */
#include "toolkit/SpinnerView.h"
#include "support/DrawingHarness.h"
#include "support/ManualClock.h"
#include "support/ViewHarness.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// One spinner drawn alone over black on a 100 by 100 surface, centred.
class SpinnerDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTheme();
        // The theme must be set up before its accent colour is read.
        spinner = std::make_unique<ClsSpinnerDraw>(centre, centre, clock.Now(), Theme().accent);
        ASSERT_TRUE(surface.Create(100, 100));
    }

    void Render(uint8_t alpha, ClsRect& dirty, int32_t& nextFrameMs)
    {
        surface.FillRect(0, 0, 100, 100, 0, 0, 0, 255);
        spinner->Render(surface, alpha, surface.Bounds(), dirty, nextFrameMs);
    }
    // The blue byte of a dot is its alpha over black, the accent being
    // full blue.
    uint8_t BlueAt(int32_t x, int32_t y) const { return surface.DevicePixel(x, y)[2]; }
    int32_t DotX(int32_t k, double angle) const
    {
        // The cast truncates toward zero, matching the pixel the dot is tested at.
        return centre + static_cast<int32_t>(30 * std::cos(angle - 0.4 * k));
    }
    int32_t DotY(int32_t k, double angle) const
    {
        return centre + static_cast<int32_t>(30 * std::sin(angle - 0.4 * k));
    }

    static constexpr int32_t centre = 50;
    ManualClock clock;
    ClsSurface surface;
    std::unique_ptr<ClsSpinnerDraw> spinner;
};

TEST_F(SpinnerDrawTest, EachDotIsTwentyFiveFainterThanTheOneAheadAndThoseAtZeroAreNotDrawn)
{
    const struct
    {
        uint8_t alpha;
        std::vector<int32_t> dots;
    } cases[] = {{255, {255, 230, 205, 180, 155, 130, 105, 80, 55, 30}}, {128, {128, 103, 78, 53, 28, 3, 0, 0, 0, 0}}};
    for (const auto& test : cases)
    {
        ClsRect dirty;
        int32_t next = 0;
        Render(test.alpha, dirty, next);
        for (int32_t k = 0; k < ClsSpinnerDraw::dotCount; ++k)
            EXPECT_NEAR(BlueAt(DotX(k, 0), DotY(k, 0)), test.dots[size_t(k)], 1)
                << "dot " << k << " at alpha " << int(test.alpha);
    }
}

TEST_F(SpinnerDrawTest, TheLeadingDotTurnsTenRadiansASecondFromTheStartTick)
{
    ClsRect dirty;
    int32_t next = 0;
    Render(255, dirty, next);
    EXPECT_EQ(BlueAt(centre + 30, centre), 255);
    // 157 ms at ten radians a second is 1.57 radians, a quarter turn, so the leading dot moves
    // from the right of the centre to below it.
    clock.Advance(157);
    Render(255, dirty, next);
    // 30 sin(1.57) truncates to 29.
    EXPECT_EQ(BlueAt(centre, centre + 29), 255);
    for (int32_t k = 1; k < ClsSpinnerDraw::dotCount; ++k)
        EXPECT_NEAR(BlueAt(DotX(k, 1.57), DotY(k, 1.57)), 255 - 25 * k, 1) << "dot " << k;
}

TEST_F(SpinnerDrawTest, EveryFrameAsksForTheNextAndRepaintsOnlyTheSquareTheDotsTurnIn)
{
    ClsRect dirty;
    int32_t next = 0;
    Render(255, dirty, next);
    // The expected next-frame value is -1, and the dirty square runs 34 pixels either side of the
    // centre.
    EXPECT_EQ(next, -1);
    EXPECT_EQ(dirty.left, centre - 34);
    EXPECT_EQ(dirty.top, centre - 34);
    EXPECT_EQ(dirty.right, centre + 34);
    EXPECT_EQ(dirty.bottom, centre + 34);
}

TEST(SpinnerViewTest, TheViewCentresItsDotsFourPixelsUpAndLeftOfTheMiddleAndLayoutRedraws)
{
    ViewHarness harness(120, 120);
    auto view = ClsPointer<ClsSpinnerView>::FromObject(new ClsSpinnerView());
    // The start tick is passed to the draw as it is.
    view->startTick = 1234;
    ASSERT_TRUE(harness.root->AddChild(view));
    harness.Build();
    const int32_t before = harness.root->rebuildRequests;
    view->SetSize(100, 80, 0, 0, 0);
    // A resize asks for exactly one rebuild.
    EXPECT_EQ(harness.root->rebuildRequests, before + 1);
    auto list = harness.Build();
    // The view's node is the last but one in the list, and its first draw is the dots.
    const auto* node = dynamic_cast<const ClsViewDraw*>(list->draws.tail->prev->value.get());
    ASSERT_NE(node, nullptr);
    const auto* dots = dynamic_cast<const ClsSpinnerDraw*>(node->draws.head->value.get());
    ASSERT_NE(dots, nullptr);
    // A 100 by 80 view puts the dots at (48, 38).
    EXPECT_EQ(dots->centreX, 48);
    EXPECT_EQ(dots->centreY, 38);
    EXPECT_EQ(dots->startTick, 1234u);
}

TEST(SpinnerViewTest, HalfATurnIn)
{
    ViewHarness harness(100, 100);
    auto view = ClsPointer<ClsSpinnerView>::FromObject(new ClsSpinnerView());
    view->SetSize(100, 100, 0, 0, 0);
    view->startTick = TickCountMs();
    ASSERT_TRUE(harness.root->AddChild(view));
    // 314 ms at ten radians a second is about pi radians, half a turn.
    harness.Advance(314);
    EXPECT_TRUE(MatchesGolden(harness.Render(), "toolkit/spinner"));
}
} // namespace
