#pragma once

#include "graphics/Draw.h"

// The shape items of a display list. Each holds its own copies of the colours
// and animated values it draws with and advances them as it is drawn.

class ClsHLineDraw : public ClsDraw
{
public:
    void Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs) override;

    int32_t y = 0;
    int32_t left = 0;
    // Exclusive.
    int32_t right = 0;
    ClsColour colour;
    int32_t opacity = 255;
};

class ClsVLineDraw : public ClsDraw
{
public:
    ClsVLineDraw(int32_t newX, int32_t newTop, int32_t newBottom, ClsColour newColour)
        : x(newX), top(newTop), bottom(newBottom), colour(std::move(newColour))
    {
    }
    void Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs) override;

    int32_t x = 0;
    int32_t top = 0;
    // Exclusive.
    int32_t bottom = 0;
    ClsColour colour;
    int32_t opacity = 255;
};

// A vertical two-colour gradient, fromColour at the top.
class ClsGradientFillDraw : public ClsDraw
{
public:
    void Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs) override;

    int32_t left = 0;
    int32_t top = 0;
    // -1 reaches the right edge of whatever surface it is drawn on.
    int32_t right = 0;
    int32_t bottom = 0;
    ClsColour fromColour;
    ClsColour toColour;
    int32_t opacity = 255;
};

class ClsRectDraw : public ClsDraw
{
public:
    ClsRectDraw(ClsAnimatedValue newLeft, int32_t newTop, ClsAnimatedValue newRight, int32_t newBottom,
                ClsColour newColour, ClsAnimatedValue newOpacity)
        : left(std::move(newLeft)), top(newTop), right(std::move(newRight)), bottom(newBottom),
          colour(std::move(newColour)), opacity(std::move(newOpacity))
    {
    }
    void Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs) override;

    // Truncated to whole pixels.
    ClsAnimatedValue left;
    int32_t top = 0;
    ClsAnimatedValue right;
    int32_t bottom = 0;
    ClsColour colour;
    // 0..255.
    ClsAnimatedValue opacity;
};

// An anti-aliased rectangle with rounded corners, filled while stroke is 0.
class ClsRoundedRectDraw : public ClsDraw
{
public:
    ClsRoundedRectDraw(ClsAnimatedValue newLeft, ClsAnimatedValue newTop, ClsAnimatedValue newRight,
                       ClsAnimatedValue newBottom, ClsColour newColour, ClsAnimatedValue newOpacity, int32_t newRadius)
        : left(std::move(newLeft)), top(std::move(newTop)), right(std::move(newRight)), bottom(std::move(newBottom)),
          colour(std::move(newColour)), opacity(std::move(newOpacity)), radius(newRadius)
    {
    }
    void Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs) override;

    // Rounded half away from zero to whole pixels.
    ClsAnimatedValue left;
    ClsAnimatedValue top;
    ClsAnimatedValue right;
    ClsAnimatedValue bottom;
    ClsColour colour;
    // 0..255.
    ClsAnimatedValue opacity;
    int32_t radius = 0;
    int32_t stroke = 0;
};
