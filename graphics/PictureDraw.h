#pragma once

#include "foundation/Pointer.h"
#include "graphics/Draw.h"
#include "graphics/VideoFrames.h"

// A picture drawn at its own size. The pixels are shared, never copied: a
// picture handed to a list is not changed again by anyone, so every list
// rebuilt from the same view reads the same pixels.
class ClsSurfaceDraw : public ClsDraw
{
public:
    ClsSurfaceDraw(ClsPointer<const ClsSurface> newPicture, int32_t newX, int32_t newY, bool newOpaque)
        : picture(std::move(newPicture)), x(newX), y(newY), opaque(newOpaque)
    {
    }
    // At the inherited opacity; it asks for no frames.
    void Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs) override;

    ClsPointer<const ClsSurface> picture;
    int32_t x = 0;
    int32_t y = 0;
    bool opaque = false;
};

// The frame a video shows now. The frames are kept at the device size of the
// view that shows them, so an opaque frame lands pixel for pixel.
class ClsVideoDraw : public ClsDraw
{
public:
    // 1000 / frames per second, truncated; 25 frames a second when the video
    // states no rate. Never 0, which would stop the frames.
    static int32_t FrameDelayFor(double framesPerSecond);

    ClsVideoDraw() { frameDelay = FrameDelayFor(0); }

    // Asks for the next frame at the video's rate on every call.
    void Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs) override;

    ClsPointer<ClsVideoFrames> frames;
    int32_t x = 0;
    int32_t y = 0;
};
