#pragma once

#include <cstdint>

struct SDL_Window;

// How many device pixels one view unit covers on the desktop: the desktop's
// DPI over 96, rounded to the nearest whole number (a half rounds down, so a
// 144-dpi desktop keeps 1 and more fits on its screen), at least 1 and at
// most maxPixelScale.
constexpr int32_t maxPixelScale = 4;
int32_t PixelScaleFromDpi(double dpi);

// The Xft.dpi value of X resources given as the resource manager's text
// (one "name: value" entry a line, "!" starting a comment); the last entry
// decides, 0 when it is absent or no positive number.
double XftDpiFromResources(const char* resources);

// GUI thread: the scale for the window's desktop. The desktop's own setting
// comes first (Xft.dpi, which desktops set for their scaling), then the DPI
// that SDL reports for the window's display, else 1.
int32_t DesktopPixelScale(SDL_Window* window);
