/*
 * Paints a shared still picture or a video's current frame; the video item asks for its next frame
 * first, even when it has no frames.
 */
#include "graphics/PictureDraw.h"

#include <algorithm>
#include <cmath>
#include <limits>

void ClsSurfaceDraw::Paint(ClsSurface& surface, uint8_t alpha, int32_t&)
{
    if (!picture.IsEmpty()) surface.Blit(*picture.GetConst(), x, y, alpha, opaque);
}

int32_t ClsVideoDraw::FrameDelayFor(double framesPerSecond)
{
    // Also catches NaN; 30 fps gives 33, and 5000 fps clamps up to 1.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) framesPerSecond = 25;
    const double delay = 1000 / framesPerSecond;
    return static_cast<int32_t>(std::clamp(delay, 1.0, double(std::numeric_limits<int32_t>::max())));
}

void ClsVideoDraw::Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs)
{
    MergeFrameDelay(nextFrameMs, frameDelay);
    if (frames.IsEmpty()) return;
    // Holds the frame's lock while reading it.
    std::lock_guard lock(frames->ShownMutex());
    const ClsSurface& shown = frames->Shown();
    if (shown.HasPixels())
        surface.Blit(shown, x, y, alpha, true);
    else
        surface.FillRect(x, y, x + shown.right, y + shown.bottom, 0, 0, 0, alpha);
}
