#include "playback/VideoFrameStore.h"

#include <libyuv/scale_argb.h>

#include <utility>

namespace {

bool Scalable(int32_t width, int32_t height)
{
    return width >= 1 && height >= 1 && width <= maxVideoSide && height <= maxVideoSide;
}

// Nearest pixel: frames arrive 25 or 30 times a second and are replaced
// before a smoother filter would be seen. The four bytes are moved alike, so
// red, green, blue, alpha stay in their places.
void ScaleInto(const uint8_t* pixels, int32_t width, int32_t height, int64_t stride, ClsSurface& target)
{
    libyuv::ARGBScale(pixels, static_cast<int>(stride), width, height, target.pixels,
                      static_cast<int>(target.stride), target.right, target.bottom, libyuv::kFilterNone);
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
