#pragma once

#include "graphics/Surface.h"

#include <mutex>

// What a display list holds of a playing video: the frame on show, which the
// video's decoder thread replaces at any time under the frame's mutex. A list
// holds it by a counted reference, so a list still being rendered keeps the
// frame alive after the video's view, loader and decoder are gone.
class ClsVideoFrames
{
public:
    virtual ~ClsVideoFrames() = default;

    virtual std::mutex& ShownMutex() = 0;
    // Read only with ShownMutex held.
    virtual const ClsSurface& Shown() const = 0;
};
