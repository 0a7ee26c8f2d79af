/*
 * Checks the theme that SetUpTheme builds: exact colour channels, shared hues, fonts and caption
 * settings. It also checks that a second set-up gives the same values with nothing animating, and
 * that font paths are joined onto the UI font folder. Each test calls SetUpTheme before reading
 * Theme(), apart from the font-path test, which reads only the icon font name.
 */
#include "platform/UiFolder.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The colour is held by reference, so each case reads the theme's live values as they stand after
// SetUpTheme.
struct ColourCase
{
    const char* name;
    const ClsColour& colour;
    int32_t red, green, blue;
};

TEST(ThemeTest, ColoursComeFromTheirHueSaturationAndValue)
{
    SetUpTheme();
    const ClsTheme& theme = Theme();
    const ColourCase cases[] = {
        {"accent", theme.accent, 76, 165, 255},
        {"white", theme.white, 255, 255, 255},
        {"background", theme.background, 22, 24, 25},
        {"dialog background", theme.dialogBackground, 68, 72, 76},
        {"list accent", theme.listAccent, 68, 149, 229},
        {"list green", theme.listGreen, 53, 178, 53},
        {"list red", theme.listRed, 229, 68, 68},
        {"list yellow", theme.listYellow, 204, 204, 20},
        {"light grey", theme.lightGrey, 192, 192, 192},
    };
    for (const ColourCase& c : cases)
    {
        // The channel values are compared exactly with integers, and the case name is streamed so
        // a failure names the colour.
        EXPECT_EQ(c.colour.red.value, c.red) << c.name;
        EXPECT_EQ(c.colour.green.value, c.green) << c.name;
        EXPECT_EQ(c.colour.blue.value, c.blue) << c.name;
        // Only the red channel is checked for a running animation.
        EXPECT_FALSE(c.colour.red.IsAnimating()) << c.name;
    }
    // Hue is checked apart from the channels, since a white of 255,255,255 shows nothing of its
    // hue.
    EXPECT_EQ(theme.white.hue, theme.accent.hue);
    EXPECT_EQ(theme.dialogBackground.hue, theme.background.hue);
}

TEST(ThemeTest, SettingUpAgainGivesTheSameTheme)
{
    SetUpTheme();
    // Set-up is run twice so a change of value, or a glide from the old value, would show in this
    // channel.
    const double accentGreen = Theme().accent.green.value;
    SetUpTheme();
    EXPECT_EQ(Theme().accent.green.value, accentGreen);
    EXPECT_FALSE(Theme().accent.green.IsAnimating());
}

TEST(ThemeTest, CaptionsAreInTheRegularFontAndMixedCase)
{
    SetUpTheme();
    const ClsTheme& theme = Theme();
    EXPECT_FALSE(theme.buttonBold);
    EXPECT_FALSE(theme.buttonUpperCase);
    EXPECT_FALSE(theme.iconTextButtonBold);
    EXPECT_FALSE(theme.iconTextButtonUpperCase);
    EXPECT_STREQ(theme.regularFont.CStr(), "inter-regular.ttf");
    EXPECT_STREQ(theme.boldFont.CStr(), "inter-bold.ttf");
    EXPECT_STREQ(theme.iconFont.CStr(), "faticons_normal.ttf");
    EXPECT_EQ(theme.buttonCaptionAdjustY, -2);
    EXPECT_EQ(theme.iconTextButtonCaptionAdjustY, -4);
    EXPECT_EQ(theme.sliderThumbSize, 26);
}

TEST(ThemeTest, FontsOpenFromTheUiFolder)
{
    // The folder is saved and restored so that later tests see the one they had.
    const std::string kept = UiFontFolder();
    SetUiFontFolder("/opt/lumivox/share/lumivox/ui/");
    // The expected path is the folder, which ends in a slash, followed directly by the file name.
    EXPECT_STREQ(ThemeFontPath(Theme().iconFont).CStr(), "/opt/lumivox/share/lumivox/ui/faticons_normal.ttf");
    SetUiFontFolder(kept);
}

} // namespace
