/*
 * Manages a surface's pixel memory and draws flat colour into it. Create allocates owned pixels,
 * Wrap and Child describe memory owned elsewhere, Destroy frees only owned memory, and moves hand
 * ownership to the target. ScaleFrom rebuilds the surface from a resampled source. The line and
 * rectangle methods clip a logical range to the drawable rectangle in device pixels, then either
 * blend each pixel or, for an opaque fill, write whole rows.
 */
#include "graphics/Surface.h"

#include "foundation/Log.h"
#include "graphics/ResampleImage.h"
#include "graphics/SurfacePixels.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

// The member initialisers leave this surface empty and unowned, so the Destroy inside the
// assignment frees nothing.
ClsSurface::ClsSurface(ClsSurface&& other) noexcept
{
    *this = std::move(other);
}

ClsSurface& ClsSurface::operator=(ClsSurface&& other) noexcept
{
    // Without this check, Destroy would free the very pixels about to be taken over.
    if (this == &other) return *this;
    Destroy();
    size = other.size;
    pixels = other.pixels;
    left = other.left;
    top = other.top;
    right = other.right;
    bottom = other.bottom;
    scale = other.scale;
    stride = other.stride;
    owned = other.owned;
    // Clearing other's ownership first means its Destroy only resets its fields and leaves the
    // moved pixels alive.
    other.owned = false;
    other.Destroy();
    return *this;
}

bool ClsSurface::Create(int32_t width, int32_t height, int32_t newScale, uint64_t newStride)
{
    // Destroy runs first, so every failure below leaves the surface empty.
    Destroy();
    if (width <= 0 || height <= 0 || newScale <= 0)
    {
        ClsLog::Printf("ClsSurface::Create: no surface of %d x %d at scale %d\n", width, height, newScale);
        return false;
    }
    // 64-bit sizes: a picture header's width x height x scale^2 x 4 overflows
    // 32 bits long before it reaches the limits.
    const int64_t deviceWidth = int64_t(width) * newScale;
    const int64_t deviceHeight = int64_t(height) * newScale;
    // For example, width 100 at scale 2 gives 200 device columns and rows of 800 bytes.
    const uint64_t rowBytes = uint64_t(deviceWidth) * 4;
    if (newStride == 0) newStride = rowBytes;
    // Rows start on whole pixels, so that a row can be written a word at a time.
    if (newStride < rowBytes || newStride % 4 != 0)
    {
        ClsLog::Printf(
            "ClsSurface::Create: a stride of %llu bytes does not hold rows of %d pixels at scale %d\n",
            static_cast<unsigned long long>(newStride), width, newScale);
        return false;
    }
    // The stride is compared with maxBytes divided by the height, so stride times height is never
    // computed in a form that could overflow. At 32768 device rows this allows at most 32768 bytes
    // per row.
    if (deviceWidth > maxDeviceSide || deviceHeight > maxDeviceSide ||
        newStride > uint64_t(maxBytes) / uint64_t(deviceHeight))
    {
        ClsLog::Printf("ClsSurface::Create: a surface of %d x %d at scale %d is too large\n", width, height,
                       newScale);
        return false;
    }
    const uint64_t bytes = newStride * uint64_t(deviceHeight);
    // calloc zeroes every byte, alpha included, so a new surface starts as transparent black.
    pixels = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (pixels == nullptr)
    {
        ClsLog::Printf("ClsSurface::Create: cannot allocate %llu bytes\n",
                       static_cast<unsigned long long>(bytes));
        return false;
    }
    // size covers the whole allocation, including any padding the stride adds beyond each row.
    size = int64_t(bytes);
    left = 0;
    top = 0;
    right = width;
    bottom = height;
    scale = newScale;
    stride = int64_t(newStride);
    owned = true;
    return true;
}

void ClsSurface::Wrap(uint8_t* memory, int32_t newLeft, int32_t newTop, int32_t newRight, int32_t newBottom,
                      int32_t newScale, int64_t newStride)
{
    Destroy();
    pixels = memory;
    left = newLeft;
    top = newTop;
    right = newRight;
    bottom = newBottom;
    scale = newScale;
    stride = newStride;
    // Every device row of the rectangle, scale rows per logical row.
    size = newStride * (int64_t(newBottom) - newTop) * newScale;
}

void ClsSurface::Destroy()
{
    // Wrapped and child memory is never freed here; its owner must outlive this surface.
    if (owned) std::free(pixels);
    size = 0;
    pixels = nullptr;
    left = top = right = bottom = 0;
    scale = 1;
    stride = 0;
    owned = false;
}

bool ClsSurface::ScaleFrom(const ClsSurface& source, int32_t width, int32_t height, int32_t newScale)
{
    // These checks come before Create, so a refusal here keeps the old pixels. A failure after
    // Create has already discarded them.
    if (!source.HasPixels() || width == 0 || height == 0 || newScale == 0) return false;
    if (!Create(width, height, newScale)) return false;
    // The source is measured from its origin out to right and bottom; its left and top are not
    // used.
    const int32_t sourceWidth = source.scale * source.right;
    const int32_t sourceHeight = source.scale * source.bottom;
    if (!ResampleImage(source.pixels, sourceWidth, sourceHeight, pixels, width * newScale, height * newScale,
                       source.stride, stride))
        return false;
    // The alpha of every device pixel is forced to 255 after resampling.
    for (int64_t y = 0; y < int64_t(height) * newScale; ++y)
    {
        uint8_t* row = DevicePixel(0, y);
        for (int64_t x = 0; x < int64_t(width) * newScale; ++x)
            row[x * 4 + 3] = 255;
    }
    return true;
}

ClsSurface ClsSurface::Child(int32_t x, int32_t y, const ClsRect& rect) const
{
    ClsSurface child;
    // The child's origin is this surface's device pixel at (x * scale, y * scale). It shares the
    // stride and scale, does not own the memory, and becomes invalid once this surface is
    // destroyed.
    child.Wrap(DevicePixel(int64_t(x) * scale, int64_t(y) * scale), rect.left, rect.top, rect.right,
               rect.bottom, scale, stride);
    return child;
}

namespace
{
// Device pixels [x0, x1) x [y0, y1).
struct DeviceArea
{
    int64_t x0, y0, x1, y1;
};

// The logical rectangle [fromX, toX) x [fromY, toY) clipped to the surface's
// rectangle, in device pixels; empty ranges come out with x0 >= x1 or y0 >= y1.
DeviceArea Clipped(const ClsSurface& surface, int64_t fromX, int64_t fromY, int64_t toX, int64_t toY)
{
    // For example, left 0, right 50 and scale 2 with a range from -5 to 60 give device columns 0
    // to 100.
    const int64_t s = surface.scale;
    return {s * std::max<int64_t>(fromX, surface.left), s * std::max<int64_t>(fromY, surface.top),
            s * std::min<int64_t>(toX, surface.right), s * std::min<int64_t>(toY, surface.bottom)};
}

void BlendArea(const ClsSurface& surface, const DeviceArea& area, uint32_t colour, uint32_t alpha)
{
    // An empty area, with x0 >= x1 or y0 >= y1, makes these loops draw nothing.
    for (int64_t y = area.y0; y < area.y1; ++y)
    {
        uint8_t* at = surface.DevicePixel(area.x0, y);
        for (int64_t x = area.x0; x < area.x1; ++x, at += 4)
            StorePixel(at, BlendWord(LoadPixel(at), colour, alpha));
    }
}
} // namespace

void ClsSurface::DrawHLine(int32_t y, int32_t fromX, int32_t toX, uint8_t red, uint8_t green, uint8_t blue,
                           int32_t alpha)
{
    const uint32_t opacity = ClampOpacity(alpha);
    if (opacity == 0) return;
    // The line covers the one logical row [y, y + 1), which is scale device rows. The 64-bit
    // arithmetic keeps y + 1 from overflowing.
    BlendArea(*this, Clipped(*this, fromX, y, toX, int64_t(y) + 1), OpaqueWord(red, green, blue), opacity);
}

void ClsSurface::DrawVLine(int32_t x, int32_t fromY, int32_t toY, uint8_t red, uint8_t green, uint8_t blue,
                           int32_t alpha)
{
    const uint32_t opacity = ClampOpacity(alpha);
    if (opacity == 0) return;
    BlendArea(*this, Clipped(*this, x, fromY, int64_t(x) + 1, toY), OpaqueWord(red, green, blue), opacity);
}

void ClsSurface::FillRect(int32_t fillLeft, int32_t fillTop, int32_t fillRight, int32_t fillBottom,
                          uint8_t red, uint8_t green, uint8_t blue, int32_t alpha)
{
    const uint32_t opacity = ClampOpacity(alpha);
    if (opacity == 0) return;
    const DeviceArea area = Clipped(*this, fillLeft, fillTop, fillRight, fillBottom);
    // This return matters: a negative width would otherwise become a huge size_t count in
    // FillPixels.
    if (area.x0 >= area.x1 || area.y0 >= area.y1) return;
    const uint32_t colour = OpaqueWord(red, green, blue);
    // Only a fully opaque fill may overwrite whole words; partial opacity needs each destination
    // pixel read and blended.
    if (opacity < 255)
    {
        BlendArea(*this, area, colour, opacity);
        return;
    }
    for (int64_t y = area.y0; y < area.y1; ++y)
        FillPixels(DevicePixel(area.x0, y), area.x1 - area.x0, colour);
}
