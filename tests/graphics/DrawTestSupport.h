#pragma once

#include "graphics/Draw.h"
#include "graphics/VideoFrames.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

inline ClsColour Rgb(int32_t red, int32_t green, int32_t blue)
{
    ClsColour colour;
    colour.FromRgb(red, green, blue);
    return colour;
}

// A value moving from one number to another, starting now.
inline ClsAnimatedValue Moving(double from, double to, int32_t durationMs,
                               int32_t easing = ClsAnimatedValue::easeExponentialOut)
{
    ClsAnimatedValue value(from);
    value.AnimateTo(to, durationMs, easing, 1.2);
    return value;
}

inline std::unique_ptr<ClsViewDraw> Container(double alpha, double x, double y, double width, double height)
{
    return std::make_unique<ClsViewDraw>(ClsAnimatedValue(alpha), ClsAnimatedValue(x), ClsAnimatedValue(y),
                                         ClsAnimatedValue(width), ClsAnimatedValue(height));
}

// What one render of a list reports.
struct RenderReport
{
    ClsRect dirty;
    int32_t nextFrameMs = 0;
};

inline RenderReport RenderClipped(ClsDraw& list, ClsSurface& surface, const ClsRect& clip, uint8_t alpha = 255)
{
    RenderReport report;
    list.Render(surface, alpha, clip, report.dirty, report.nextFrameMs);
    return report;
}

inline RenderReport RenderWhole(ClsDraw& list, ClsSurface& surface)
{
    return RenderClipped(list, surface, surface.Bounds());
}

// A video's frame on show, standing still, as the decoder's thread leaves it
// between two frames.
class StillFrames : public ClsVideoFrames
{
public:
    std::mutex& ShownMutex() override { return mutex; }
    const ClsSurface& Shown() const override { return frame; }

    std::mutex mutex;
    ClsSurface frame;
};

} // namespace
