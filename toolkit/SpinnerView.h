#pragma once

#include "graphics/Colour.h"
#include "graphics/Draw.h"
#include "toolkit/View.h"

#include <cstdint>

// The busy indicator: ten dots on a circle, turning for as long as the view
// stays in the display list. The owner sets the start tick when it shows the
// spinner; the dots' angle counts from it. Core thread only; its display-list
// item turns the dots on the render thread, frame by frame.
class ClsSpinnerView : public ClsView
{
public:
    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;

    uint64_t startTick = 0;
};

// The dots of a spinner centred at (centreX, centreY). It asks for every
// frame, which the display paces, and reports only the square the dots turn
// in as dirty, so that a frame repaints that square alone.
class ClsSpinnerDraw : public ClsDraw
{
public:
    static constexpr int32_t dotCount = 10;
    static constexpr int32_t circleRadius = 30;
    // The circle's radius and a dot's.
    static constexpr int32_t reach = circleRadius + 4;
    // Radians per millisecond.
    static constexpr double turnRate = 0.01;
    // Radians between neighbouring dots, and how much fainter each is.
    static constexpr double dotSpacing = 0.4;
    static constexpr int32_t alphaStep = 25;

    ClsSpinnerDraw(int32_t newCentreX, int32_t newCentreY, uint64_t newStartTick, ClsColour newColour)
        : centreX(newCentreX), centreY(newCentreY), startTick(newStartTick), colour(std::move(newColour))
    {
    }
    void Render(ClsSurface& surface, uint8_t alpha, const ClsRect& clip, ClsRect& dirty,
                int32_t& nextFrameMs) override;

    int32_t centreX = 0;
    int32_t centreY = 0;
    uint64_t startTick = 0;
    ClsColour colour;
};
