#include "playback/VideoFrameStore.h"

#include "graphics/ResampleImage.h"

#include <libyuv/planar_functions.h>

#include <utility>

namespace {

bool Scalable(int32_t width, int32_t height)
{
    return width >= 1 && height >= 1 && width <= maxVideoSide && height <= maxVideoSide;
}

// Filtered, bilinear up and averaged down: the nearest pixel leaves every
// edge blocky on a projector. libyuv's own filters are not used: they take
// every level down by about 1 % (255 becomes 253) on this system. Frames are
// opaque, and so is what they are scaled into. The same size is copied.
void ScaleInto(const uint8_t* pixels, int32_t width, int32_t height, int64_t stride, ClsSurface& target)
{
    if (width == target.right && height == target.bottom)
    {
        libyuv::ARGBCopy(pixels, static_cast<int>(stride), target.pixels, static_cast<int>(target.stride),
                         width, height);
        return;
    }
    if (!ResampleImage(pixels, width, height, target.pixels, target.right, target.bottom, stride,
                       target.stride))
        return;
    for (int32_t y = 0; y < target.bottom; ++y)
        for (int32_t x = 0; x < target.right; ++x)
            target.DevicePixel(x, y)[3] = 255;
}

} // namespace

void ClsVideoFrameBuffer::Resize(int32_t width, int32_t height, bool keep)
{
    if (width == Width() && height == Height()) return;
    if (width <= 0 || height <= 0)
    {
        surface.Destroy();
        return;
    }
    ClsSurface resized;
    if (!resized.Create(width, height)) return;
    if (keep && surface.HasPixels() && Scalable(Width(), Height()))
        ScaleInto(surface.pixels, Width(), Height(), surface.stride, resized);
    surface = std::move(resized);
}

void ClsVideoFrameStore::Publish(const uint8_t* pixels, int32_t width, int32_t height)
{
    std::lock_guard backLock(back.mutex);
    if (pixels != nullptr && Scalable(width, height) && back.surface.HasPixels())
        ScaleInto(pixels, width, height, int64_t(width) * 4, back.surface);
    std::lock_guard frontLock(front.mutex);
    std::swap(back.surface, front.surface);
    back.Resize(front.Width(), front.Height(), true);
}

void ClsVideoFrameStore::SetSize(int32_t width, int32_t height)
{
    {
        std::lock_guard lock(back.mutex);
        back.Resize(width, height, false);
    }
    std::lock_guard lock(front.mutex);
    front.Resize(width, height, true);
}

void ClsVideoFrameStore::Free()
{
    std::lock_guard backLock(back.mutex);
    std::lock_guard frontLock(front.mutex);
    back.surface.Destroy();
    front.surface.Destroy();
}
