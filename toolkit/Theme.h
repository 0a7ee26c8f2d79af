#pragma once

#include "foundation/String.h"
#include "graphics/Colour.h"

#include <cstdint>

// The colours, font files and measurements that every view and widget of both
// windows draws with. SetUpTheme fills it once, on the main thread before any
// other thread or view exists; afterwards it is only read, by the core thread
// and (through the colours the display lists copy) by the render threads.
struct ClsTheme
{
    ClsColour accent;
    ClsColour white;
    ClsColour background;
    ClsColour dialogBackground;
    // The rows of the store's song list.
    ClsColour listAccent;
    ClsColour listGreen;
    ClsColour listRed;
    ClsColour listYellow;
    // The edit field's.
    ClsColour lightGrey;

    // File names inside the UI font folder.
    ClsString regularFont;
    ClsString boldFont;
    ClsString iconFont;

    int32_t buttonRadius = 0;
    int32_t buttonCaptionSize = 0;
    int32_t buttonCaptionAdjustY = 0;
    bool buttonBold = false;
    bool buttonUpperCase = false;
    int32_t iconTextButtonRadius = 0;
    int32_t iconTextButtonCaptionSize = 0;
    int32_t iconTextButtonCaptionAdjustY = 0;
    bool iconTextButtonBold = false;
    bool iconTextButtonUpperCase = false;
    int32_t dialogButtonMargin = 0;
    int32_t sliderThumbRadius = 0;
    int32_t sliderBackgroundRadius = 0;
    int32_t sliderThumbSize = 0;
    int32_t sliderTrackInset = 0;
    int32_t sliderTrackRadius = 0;
    int32_t sliderRowInsetY = 0;
    int32_t toggleMarkerRadius = 0;
    int32_t toggleBackgroundRadius = 0;
    int32_t toggleRowInsetY = 0;
};

const ClsTheme& Theme();
void SetUpTheme();

// A colour of hue (degrees), saturation and value (0 to 1), set at once.
ClsColour HsvColour(float hue, float saturation, float value);
// Under the slider and the toggle: the background darkened by 0.1.
ClsColour ThemeControlBackground();

// The path a font of the theme is opened from: the UI font folder, found from
// the program's own file, followed by the file name.
ClsString ThemeFontPath(const ClsString& fileName);
