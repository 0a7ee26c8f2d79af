#pragma once
#include "graphics/Surface.h"
#include "graphics/VideoFrames.h"

#include <cstdint>
#include <mutex>

// One picture of a video at a renderer's size, guarded by its own mutex.
struct ClsVideoFrameBuffer
{
    // With the mutex held. Changes the size only when it differs: with keep,
    // the old picture is scaled into the new size, else the new pixels are
    // black. A failed allocation leaves the buffer as it was.
    void Resize(int32_t width, int32_t height, bool keep);
    int32_t Width() const { return surface.right; }
    int32_t Height() const { return surface.bottom; }

    std::mutex mutex;
    ClsSurface surface;
};

// The double-buffered frames of one renderer. The decoder's thread scales
// each new frame into the back buffer and swaps it to the front; a display
// list copies the front buffer on its render thread. The store is held by a
// counted reference, so a display list being drawn keeps it alive after its
// renderer has gone. The back buffer's mutex is always taken before the
// front one's.
class ClsVideoFrameStore : public ClsVideoFrames
{
public:
    std::mutex& ShownMutex() override { return front.mutex; }
    const ClsSurface& Shown() const override { return front.surface; }

    // The frame is width x height RGBA pixels, rows of width * 4 bytes.
    void Publish(const uint8_t* pixels, int32_t width, int32_t height);
    // The back buffer is made black at the new size; the front one shows its
    // picture scaled until the next frame arrives.
    void SetSize(int32_t width, int32_t height);
    void Free();

    ClsVideoFrameBuffer back;
    ClsVideoFrameBuffer front;
};

// Sides that libyuv is asked to scale from and to; a frame beyond them
// leaves the back buffer's picture as it was.
constexpr int32_t maxVideoSide = 0x8000;
