/*
 * Finds the centred part of a picture that matches a screen's proportions and copies it, row by
 * row at 4 bytes a pixel, into a new surface.
 */
#include "graphics/PictureCrop.h"

#include <cstring>

ClsRect CentredCrop(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight)
{
    const ClsRect whole{0, 0, width, height};
    if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0) return whole;
    // Cross products compare width / height with screenWidth / screenHeight exactly, in 64 bits
    // against overflow.
    const int64_t wide = int64_t{width} * screenHeight;
    const int64_t tall = int64_t{height} * screenWidth;
    if (wide > tall)
    {
        // Wider than the screen: the sides go.
        const auto kept = static_cast<int32_t>((int64_t{height} * screenWidth + screenHeight / 2) / screenHeight);
        if (kept >= width) return whole;
        const int32_t left = (width - kept) / 2;
        return {left, 0, left + kept, height};
    }
    const auto kept = static_cast<int32_t>((int64_t{width} * screenHeight + screenWidth / 2) / screenWidth);
    // Equal proportions land here and round kept back to height, so the whole picture is returned.
    if (kept >= height) return whole;
    const int32_t top = (height - kept) / 2;
    return {0, top, width, top + kept};
}

bool CropToScreen(const ClsSurface& picture, int32_t screenWidth, int32_t screenHeight, ClsSurface& cropped)
{
    if (!picture.HasPixels()) return false;
    const int32_t width = picture.right - picture.left;
    const int32_t height = picture.bottom - picture.top;
    const ClsRect part = CentredCrop(width, height, screenWidth, screenHeight);
    const int32_t keptWidth = part.right - part.left;
    const int32_t keptHeight = part.bottom - part.top;
    if (!cropped.Create(keptWidth, keptHeight)) return false;
    for (int32_t y = 0; y < keptHeight; ++y)
        std::memcpy(cropped.DevicePixel(0, y), picture.DevicePixel(picture.left + part.left, picture.top + part.top + y),
                    static_cast<size_t>(keptWidth) * 4);
    return true;
}
