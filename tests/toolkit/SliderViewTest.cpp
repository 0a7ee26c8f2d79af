/*
 * Tests the slider's mapping between pointer x, value and thumb centre, the reports it makes to
 * its owner, and how often an owner using ClaimStore writes. The fixture places a 255-wide slider
 * at (10, 10) with a RecordingTarget callback, so harness x is 10 more than the slider's own x. By
 * the expected numbers, a press maps onto a 229-pixel span starting 13 pixels in, while the thumb
 * centre runs from 16 to 238. Drags go either through the harness or straight through ClaimDrag,
 * OnDrag and OnDragEnd.
 */
#include "toolkit/SliderView.h"
#include "ButtonTestSupport.h"
#include "ControlTestSupport.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A 255 by 40 slider at (10, 10), the size a 400-pixel row gives it, whose
// callback records every report.
class SliderViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        slider->SetPosition(10, 10, 0, 0, 0);
        slider->SetSize(255, 40, 0, 0, 0);
        slider->SetCallback(target, RecordingTarget::Record);
        ASSERT_TRUE(harness.root->AddChild(slider));
    }

    ViewHarness harness{400, 100};
    ClsPointer<ClsSliderView> slider = ClsPointer<ClsSliderView>::FromObject(new ClsSliderView());
    ClsPointer<RecordingTarget> target = MakeTarget();
};

TEST_F(SliderViewTest, TheThumbCentreRunsFromSixteenToSeventeenShortOfTheRightEdge)
{
    // The slider has no value until one is set, and SetValue makes no report.
    EXPECT_FALSE(slider->HasValue());
    const struct
    {
        double min, max, value;
        int32_t centre;
    } cases[] = {{0, 1, 0, 16}, {0, 1, 1, 238}, {0, 1, 0.5, 127}, {-3, 3, 0, 127}, {1, 5, 5, 238}};
    for (const auto& test : cases)
    {
        slider->SetRange(test.min, test.max);
        slider->SetValue(test.value);
        EXPECT_EQ(slider->ThumbPosition().value, test.centre) << test.min << ".." << test.max << " at " << test.value;
    }
    EXPECT_TRUE(slider->HasValue());
    EXPECT_TRUE(target->calls.empty());
}

TEST_F(SliderViewTest, APressJumpsTheValueUnderThePointerClampedToTheRange)
{
    const struct
    {
        int32_t x;
        double value;
    } cases[] = {{13, 0}, {0, 0}, {-40, 0}, {255 - 13, 1}, {254, 1}, {13 + 229 / 2, 0.5 - 0.5 / 229}};
    for (const auto& test : cases)
    {
        EXPECT_TRUE(slider->ClaimDrag(test.x, 20));
        EXPECT_DOUBLE_EQ(slider->Value(), test.value) << "at x " << test.x;
        // Each press is ended, so the next ClaimDrag starts a fresh drag.
        slider->OnDragEnd(test.x, 20, 0, 0);
    }
    EXPECT_TRUE(slider->HasValue());
    // Dragged far past either end, the value stays in the range.
    slider->SetRange(-3, 3);
    ASSERT_TRUE(slider->ClaimDrag(100, 20));
    slider->OnDrag(-500, 20, -600, 0);
    EXPECT_EQ(slider->Value(), -3);
    slider->OnDrag(5000, 20, 4900, 0);
    EXPECT_EQ(slider->Value(), 3);
}

TEST_F(SliderViewTest, TheOwnerHearsThePressEveryDragStepAndTheReleaseAndItsAnswerClaimsTheDrag)
{
    // Harness x 60 is slider x 50; the press reports once and starts adjusting.
    harness.PointerDown(60, 30);
    EXPECT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(target->lastSender, slider.Object());
    EXPECT_TRUE(slider->IsAdjusting());
    harness.PointerMove(62, 30);
    harness.PointerMove(200, 30);
    harness.PointerUp(200, 30);
    // One report each for the press, the two moves and the release.
    EXPECT_EQ(target->calls.size(), 4u);
    EXPECT_FALSE(slider->IsAdjusting());
    // The release at harness x 200 is slider x 190, 177 pixels into the 229-pixel span.
    EXPECT_DOUBLE_EQ(slider->Value(), (190.0 - 13) / 229);

    // An owner that refuses the press leaves the drag to others.
    target->result = false;
    // The owner's false answer to the press report makes ClaimDrag refuse and leaves the slider
    // idle.
    EXPECT_FALSE(slider->ClaimDrag(40, 20));
    EXPECT_FALSE(slider->IsAdjusting());
}

TEST_F(SliderViewTest, WithoutARangeOrRoomForTheThumbThePressIsRefusedAndNothingDividesByZero)
{
    slider->SetValue(0.25);
    const double before = slider->Value();
    const struct
    {
        double min, max;
        int32_t width;
    } cases[] = {{0.5, 0.5, 255}, {1, 0, 255}, {0, 1, 26}, {0, 1, 20}};
    for (const auto& test : cases)
    {
        slider->SetRange(test.min, test.max);
        slider->SetSize(test.width, 40, 0, 0, 0);
        EXPECT_FALSE(slider->ClaimDrag(13, 20)) << test.min << ".." << test.max << " width " << test.width;
        // OnDrag still answers true but keeps the value.
        EXPECT_TRUE(slider->OnDrag(200, 20, 0, 0));
        EXPECT_EQ(slider->Value(), before);
        EXPECT_TRUE(std::isfinite(slider->ThumbPosition().value));
    }
    EXPECT_TRUE(target->calls.empty());
    // A harness press on the refused slider is not claimed and reports nothing.
    EXPECT_FALSE(harness.PointerDown(20, 30));
    EXPECT_TRUE(target->calls.empty());
}

// A drag of one second with the pointer reporting every millisecond, as a
// fast mouse does. Writing at every report would write 1,002 times; the
// owner that asks ClaimStore writes at most once per 100 ms and always at
// the release, with the final value.
TEST_F(SliderViewTest, ADragWritesAtMostEveryHundredMillisecondsAndAlwaysTheLastValueAtTheRelease)
{
    int32_t reports = 0;
    int32_t writes = 0;
    double written = -1;
    target->during = [&](RecordingTarget&, const ClsPointer<ClsView>&)
    {
        ++reports;
        if (!slider->ClaimStore()) return;
        ++writes;
        written = slider->Value();
    };
    harness.PointerDown(23, 30);
    for (int32_t step = 1; step <= 1000; ++step)
    {
        harness.Advance(1);
        // step modulo 229 keeps the pointer over the span, wrapping back to its start.
        harness.PointerMove(23 + step % 229, 30);
    }
    // One pixel past the last move, so the release brings a value not yet written.
    harness.PointerUp(23 + 1000 % 229 + 1, 30);
    // The press, 1000 moves and the release.
    EXPECT_EQ(reports, 1002);
    // Twelve writes for 1002 reports across one second.
    EXPECT_EQ(writes, 12);
    EXPECT_DOUBLE_EQ(written, slider->Value());
    // A change made outside a drag is written at once.
    EXPECT_TRUE(slider->ClaimStore());
    EXPECT_TRUE(slider->ClaimStore());
}

TEST(SliderViewDrawTest, TrackAndThumbOverTheDarkBackground)
{
    ViewHarness harness(300, 60);
    ASSERT_TRUE(harness.root->AddChild(RowBackdrop(300, 60)));
    auto unset = ClsPointer<ClsSliderView>::FromObject(new ClsSliderView());
    auto set = ClsPointer<ClsSliderView>::FromObject(new ClsSliderView());
    unset->SetPosition(10, 5, 0, 0, 0);
    set->SetPosition(10, 30, 0, 0, 0);
    for (ClsSliderView* slider : {unset.Object(), set.Object()})
        slider->SetSize(280, 24, 0, 0, 0);
    // One slider is left without a value so the golden image shows both looks.
    set->SetValue(0.3);
    ASSERT_TRUE(harness.root->AddChild(unset));
    ASSERT_TRUE(harness.root->AddChild(set));
    EXPECT_TRUE(MatchesGolden(harness.Render(), "toolkit/sliders"));
}
} // namespace
