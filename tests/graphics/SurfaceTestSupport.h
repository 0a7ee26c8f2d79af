#pragma once

#include "graphics/Surface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

// Reading and preparing surfaces pixel by pixel in the surface tests.
using Rgba = std::array<uint8_t, 4>;

inline Rgba PixelAt(const ClsSurface& surface, int64_t deviceX, int64_t deviceY)
{
    const uint8_t* at = surface.DevicePixel(deviceX, deviceY);
    return {at[0], at[1], at[2], at[3]};
}

inline void SetPixel(ClsSurface& surface, int64_t deviceX, int64_t deviceY, Rgba colour)
{
    std::memcpy(surface.DevicePixel(deviceX, deviceY), colour.data(), 4);
}

// Every device pixel set to one value, so that what an operation leaves alone
// is visible.
inline ClsSurface Painted(int32_t width, int32_t height, int32_t scale, Rgba colour)
{
    ClsSurface surface;
    EXPECT_TRUE(surface.Create(width, height, scale));
    for (int64_t y = 0; y < int64_t(scale) * height; ++y)
        for (int64_t x = 0; x < int64_t(scale) * width; ++x)
            SetPixel(surface, x, y, colour);
    return surface;
}
