/*
 * Checks ClsColour's conversions between HSV and its three animated red, green and blue channels,
 * the lightness helpers ShiftValue and Darken, and channel animation when ApplyHsv is given a
 * duration. Channel values are read straight after ApplyHsv(0), so a zero duration sets them at
 * once.
 */
#include "graphics/Colour.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace
{
// Builds a colour from hue in degrees and saturation and value from 0 to 1, then applies it with
// no animation.
ClsColour Hsv(float hue, float saturation, float value)
{
    ClsColour colour;
    colour.hue = hue;
    colour.saturation = saturation;
    colour.value = value;
    colour.ApplyHsv(0);
    return colour;
}
} // namespace

TEST(ColourTest, ApplyHsvGivesTheChannels)
{
    struct Case
    {
        float hue, saturation, value;
        double red, green, blue;
    };
    // Channels are truncated, not rounded. For hue 210, saturation 0.7 and value 1, red is 255 ×
    // 0.3 = 76.5, giving 76, and green is 255 × (1 - 0.7 × 0.5) = 165.75, giving 165. Likewise
    // 330° gives blue 127.5, which becomes 127.
    const Case cases[] = {
        {210, 0.7f, 1.0f, 76, 165, 255}, {210, 0.0f, 1.0f, 255, 255, 255},
        {210, 0.1f, 0.1f, 22, 24, 25},   {0, 1, 1, 255, 0, 0},
        {120, 1, 1, 0, 255, 0},          {330, 1, 1, 255, 0, 127},
    };
    for (const Case& c : cases)
    {
        const ClsColour colour = Hsv(c.hue, c.saturation, c.value);
        EXPECT_EQ(colour.red.value, c.red) << c.hue;
        EXPECT_EQ(colour.green.value, c.green) << c.hue;
        EXPECT_EQ(colour.blue.value, c.blue) << c.hue;
        // Applying HSV marks the colour as defined.
        EXPECT_EQ(colour.defined, 1);
    }
}

TEST(ColourTest, RgbRoundTripsThroughHsvAndGreyKeepsItsHue)
{
    ClsColour colour;
    colour.FromRgb(76, 165, 255);
    EXPECT_NEAR(colour.hue, 210, 0.5);
    EXPECT_NEAR(colour.saturation, 0.70, 0.01);
    EXPECT_FLOAT_EQ(colour.value, 1.0f);
    // An input of 300 comes out as a red of 44. A grey has no hue of its own, so hue keeps its
    // earlier 210 while saturation drops to 0.
    colour.FromRgb(300, 300, 300);
    EXPECT_EQ(colour.red.value, 44);
    EXPECT_NEAR(colour.hue, 210, 0.5);
    EXPECT_EQ(colour.saturation, 0);
}

TEST(ColourTest, ShiftValueMovesAwayFromTheMiddle)
{
    struct Case
    {
        float value, expected;
    };
    // Values at or above 0.5 move down by the amount and values below move up: 0.3 gives 0.5, 0.9
    // gives 0.7, and 0.5 gives 0.3.
    for (const Case c :
         {Case{0.3f, 0.5f}, Case{0.9f, 0.7f}, Case{0.95f, 0.75f}, Case{0.1f, 0.3f}, Case{0.5f, 0.3f}})
    {
        ClsColour out;
        ClsColour::ShiftValue(Hsv(40, 0.5f, c.value), out, 0.2f);
        EXPECT_NEAR(out.value, c.expected, 1e-6) << c.value;
        // The channels are recomputed from the shifted value.
        EXPECT_EQ(out.red.value, Hsv(40, 0.5f, out.value).red.value);
    }
    ClsColour dark;
    // Darkening 0.1 by 0.3 stops at 0 rather than going negative.
    ClsColour::Darken(Hsv(40, 0.5f, 0.1f), dark, 0.3f);
    EXPECT_EQ(dark.value, 0);
    EXPECT_EQ(dark.red.value, 0);
}

TEST(ColourTest, TimedApplyAnimatesEachChannel)
{
    ManualClock clock;
    ClsColour colour = Hsv(0, 0, 0);
    colour.value = 1;
    // A 300 ms apply sets each channel's target but leaves its current value until the channels
    // are updated.
    colour.ApplyHsv(300);
    EXPECT_EQ(colour.red.value, 0);
    EXPECT_EQ(colour.red.Target(), 255);
    ClsColour other = Hsv(0, 0, 1);
    // Colours differ while channel values differ, even when the targets match.
    EXPECT_TRUE(colour.NotEquals(other));
    clock.Advance(300);
    colour.red.Update();
    colour.green.Update();
    colour.blue.Update();
    EXPECT_FALSE(colour.NotEquals(other));
}
