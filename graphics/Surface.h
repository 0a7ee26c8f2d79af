#pragma once

#include "graphics/Rect.h"

#include <cstdint>

// The standard blend of one colour byte c over a destination byte d at
// opacity a (0..255): (c * (a + 1) + d * (256 - a)) >> 8. At 255 it gives c,
// at 0 it gives d.
inline uint8_t BlendByte(uint32_t c, uint32_t d, uint32_t a)
{
    return static_cast<uint8_t>((c * (a + 1) + d * (256 - a)) >> 8);
}

// Nested opacities combine as ((outer + 1) * inner) >> 8.
inline uint8_t CombineOpacity(uint32_t outer, uint32_t inner)
{
    return static_cast<uint8_t>(((outer + 1) * inner) >> 8);
}

// Software pixel buffer: 4 bytes per device pixel in memory order red, green,
// blue, alpha. `pixels` points at the device pixel of the logical origin;
// logical pixel (x, y) covers the scale x scale block from device column
// x * scale and row y * scale, and device pixel (X, Y) lies at
// pixels + Y * stride + X * 4. Every drawing operation clips to the drawable
// rectangle {left, top, right, bottom} (logical, right and bottom exclusive).
//
// A plain record: callers read and set the fields directly. A child surface
// and a wrapped buffer share memory they do not own; only an owned surface
// frees its pixels, so surfaces move but never copy. Used by one thread at a
// time; nothing here keeps state between calls.
class ClsSurface
{
public:
    // Create refuses anything larger: a device side beyond maxDeviceSide or
    // more than maxBytes of pixels, so that a damaged picture header can never
    // ask for a huge or a wrapped-around allocation.
    static constexpr int64_t maxDeviceSide = 32768;
    static constexpr int64_t maxBytes = int64_t(1) << 30;
    // FillDot's radius in logical pixels.
    static constexpr int32_t dotRadius = 4;

    ClsSurface() = default;
    ~ClsSurface() { Destroy(); }
    ClsSurface(const ClsSurface&) = delete;
    ClsSurface& operator=(const ClsSurface&) = delete;
    ClsSurface(ClsSurface&& other) noexcept;
    ClsSurface& operator=(ClsSurface&& other) noexcept;

    // Frees owned pixels, then allocates zeroed pixels for width x height
    // logical pixels at scale: stride * scale * height bytes when a stride is
    // given (at least a device row, whole pixels), else rows of
    // width * scale * 4 bytes.
    // Rectangle (0, 0, width, height), owned. False, with the surface left
    // empty and the reason logged, when a size is not positive, the stride is
    // too short, the surface is too large or the allocation fails.
    [[nodiscard]] bool Create(int32_t width, int32_t height, int32_t scale = 1, uint64_t stride = 0);
    // Frees owned pixels, then describes memory owned by someone else.
    void Wrap(uint8_t* memory, int32_t newLeft, int32_t newTop, int32_t newRight, int32_t newBottom,
              int32_t newScale, int64_t newStride);
    // Frees owned pixels; afterwards no pixels, rectangle 0, scale 1.
    void Destroy();
    // Replaces this surface by source's whole rectangle (taken from the
    // source's origin) resampled to width x height logical pixels at scale,
    // every alpha byte 255. False, leaving this surface as it was, when the
    // source has no pixels or a size is 0; false when Create fails.
    [[nodiscard]] bool ScaleFrom(const ClsSurface& source, int32_t width, int32_t height, int32_t newScale);
    // A window onto this surface's memory whose origin lies at logical (x, y)
    // of this one, with drawable rectangle rect in its own coordinates.
    ClsSurface Child(int32_t x, int32_t y, const ClsRect& rect) const;

    bool HasPixels() const { return pixels != nullptr; }
    ClsRect Bounds() const { return {left, top, right, bottom}; }
    uint8_t* DevicePixel(int64_t x, int64_t y) const { return pixels + y * stride + x * 4; }

    // Drawing: logical coordinates; an opacity of 0 or less draws nothing,
    // above 255 counts as 255. Lines, rectangles, gradients and blits write
    // 255 into the alpha byte of every pixel they touch.
    void DrawHLine(int32_t y, int32_t fromX, int32_t toX, uint8_t red, uint8_t green, uint8_t blue,
                   int32_t alpha);
    void DrawVLine(int32_t x, int32_t fromY, int32_t toY, uint8_t red, uint8_t green, uint8_t blue,
                   int32_t alpha);
    void FillRect(int32_t fillLeft, int32_t fillTop, int32_t fillRight, int32_t fillBottom, uint8_t red,
                  uint8_t green, uint8_t blue, int32_t alpha);
    // Vertical gradient from the top colour to the bottom one, dithered so
    // that a slow ramp shows no bands. The dither is the same on every call.
    // fillRight -1 reaches the surface's right edge.
    void FillGradient(int32_t fillLeft, int32_t fillTop, int32_t fillRight, int32_t fillBottom,
                      uint8_t fromRed, uint8_t fromGreen, uint8_t fromBlue, uint8_t toRed, uint8_t toGreen,
                      uint8_t toBlue, int32_t alpha);
    // Anti-aliased rectangle with corners of radius, filled when stroke <= 0,
    // else its outline stroke device pixels wide. A radius too large for the
    // rectangle is reduced, so a short wide rectangle becomes a stadium. The
    // shapes blend the alpha byte too (it stays 255 on an opaque surface).
    void FillRoundedRect(int32_t fillLeft, int32_t fillTop, int32_t fillRight, int32_t fillBottom,
                         int32_t radius, int32_t stroke, uint8_t red, uint8_t green, uint8_t blue,
                         int32_t alpha);
    // Anti-aliased filled disc of dotRadius logical pixels.
    void FillDot(int32_t centreX, int32_t centreY, uint8_t red, uint8_t green, uint8_t blue, int32_t alpha);
    // Draws source's rectangle with its top-left corner at logical (x, y).
    // At opacity 255 with opaque set, whole rows are copied byte for byte,
    // alpha included, without scaling: such a source must already be in this
    // surface's device resolution. Otherwise each pixel is taken nearest
    // neighbour across the two scales and blended at its own alpha times
    // alpha.
    void Blit(const ClsSurface& source, int32_t x, int32_t y, int32_t alpha, bool opaque);

    int64_t size = 0;
    uint8_t* pixels = nullptr;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t scale = 1;
    int64_t stride = 0;
    bool owned = false;
};
