/*
 * Keeps one process-wide theme in a function-local static that is built on first access with the
 * list colours, the light grey and the icon font. SetUpTheme then overwrites the accent, the
 * backgrounds, the text fonts and the control measurements in that same object. Theme hands out a
 * read-only reference to it, so any read made after SetUpTheme sees its values. The helpers build
 * colours from HSV or RGB components, darken the background for controls, and join a font file
 * name to the UI font folder.
 */
#include "toolkit/Theme.h"

#include "platform/UiFolder.h"

ClsColour HsvColour(float hue, float saturation, float value)
{
    ClsColour colour;
    colour.hue = hue;
    colour.saturation = saturation;
    colour.value = value;
    // Runs only after all three HSV fields are set, so the conversion sees the whole triple at
    // once.
    colour.ApplyHsv(0);
    return colour;
}

namespace
{

ClsColour RgbColour(int32_t red, int32_t green, int32_t blue)
{
    ClsColour colour;
    colour.FromRgb(red, green, blue);
    return colour;
}

constexpr float accentHue = 210;

// What holds before SetUpTheme runs; the values it does not set stay so.
ClsTheme MakeInitialTheme()
{
    ClsTheme theme;
    theme.listAccent = HsvColour(accentHue, 0.7f, 0.9f);
    theme.listGreen = HsvColour(120, 0.7f, 0.7f);
    theme.listRed = HsvColour(0, 0.7f, 0.9f);
    theme.listYellow = HsvColour(60, 0.9f, 0.8f);
    theme.lightGrey = RgbColour(192, 192, 192);
    theme.iconFont = ClsString::FromText("faticons_normal.ttf");
    return theme;
}

ClsTheme& MutableTheme()
{
    // Built on the first call from Theme or SetUpTheme, whichever comes first; the C++ standard
    // runs this initialisation once, and every later call returns the same object.
    static ClsTheme theme = MakeInitialTheme();
    return theme;
}

} // namespace

const ClsTheme& Theme()
{
    return MutableTheme();
}

void SetUpTheme()
{
    ClsTheme& theme = MutableTheme();
    theme.accent = HsvColour(accentHue, 0.7f, 1.0f);
    // Takes its hue from accent, which is set on the line before. With saturation 0 the hue has no
    // effect, and value 1.0 gives white.
    theme.white = HsvColour(theme.accent.hue, 0, 1.0f);
    theme.background = HsvColour(accentHue, 0.1f, 0.1f);
    theme.dialogBackground = HsvColour(theme.background.hue, 0.1f, 0.3f);
    theme.regularFont = ClsString::FromText("inter-regular.ttf");
    theme.boldFont = ClsString::FromText("inter-bold.ttf");
    theme.buttonRadius = 20;
    theme.buttonCaptionSize = 16;
    theme.buttonCaptionAdjustY = -2;
    theme.buttonBold = false;
    theme.buttonUpperCase = false;
    theme.iconTextButtonRadius = 20;
    theme.iconTextButtonCaptionSize = 16;
    theme.iconTextButtonCaptionAdjustY = -4;
    theme.iconTextButtonBold = false;
    theme.iconTextButtonUpperCase = false;
    theme.dialogButtonMargin = 12;
    theme.sliderThumbRadius = 20;
    theme.sliderBackgroundRadius = 20;
    theme.sliderThumbSize = 26;
    theme.sliderTrackInset = 7;
    theme.sliderTrackRadius = 10;
    theme.sliderRowInsetY = 9;
    theme.toggleMarkerRadius = 20;
    theme.toggleBackgroundRadius = 20;
    theme.toggleRowInsetY = 8;
}

ClsColour ThemeControlBackground()
{
    ClsColour colour;
    // Reads background as SetUpTheme left it; called before SetUpTheme, it darkens a
    // default-constructed colour.
    ClsColour::Darken(Theme().background, colour, 0.1f);
    return colour;
}

ClsString ThemeFontPath(const ClsString& fileName)
{
    return ClsString::TextConcat(UiFontFolder().c_str(), fileName);
}
