#pragma once

#include "graphics/Rect.h"
#include "graphics/Surface.h"

#include <cstdint>

// The largest part of a width x height picture with the proportions
// screenWidth : screenHeight, centred (the odd pixel left over goes to the
// right or the bottom): what fills such a screen without distortion. The
// whole picture when the proportions already agree to the pixel, or when a
// size is not positive.
ClsRect CentredCrop(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight);

// Replaces cropped by a copy of the picture's CentredCrop for the screen, at
// scale 1. False when the picture has no pixels or the copy cannot be made.
[[nodiscard]] bool CropToScreen(const ClsSurface& picture, int32_t screenWidth, int32_t screenHeight,
                                ClsSurface& cropped);
