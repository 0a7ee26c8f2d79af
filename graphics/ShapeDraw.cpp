/*
 * Paints the shape items: each Paint first advances its own colours and animated values, hands
 * RequestFrameWhile whether any of them moved along with nextFrameMs, then draws with one surface
 * primitive at CombineOpacity of the list's alpha and its own opacity.
 */
#include "graphics/ShapeDraw.h"

void ClsHLineDraw::Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs)
{
    // Only the colour animates here; the line's opacity is a fixed number.
    RequestFrameWhile(AdvanceColour(colour), nextFrameMs);
    surface.DrawHLine(y, left, right, ValueByte(colour.red), ValueByte(colour.green), ValueByte(colour.blue),
                      CombineOpacity(alpha, opacity));
}

void ClsVLineDraw::Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs)
{
    RequestFrameWhile(AdvanceColour(colour), nextFrameMs);
    surface.DrawVLine(x, top, bottom, ValueByte(colour.red), ValueByte(colour.green), ValueByte(colour.blue),
                      CombineOpacity(alpha, opacity));
}

void ClsGradientFillDraw::Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs)
{
    bool animating = AdvanceColour(fromColour);
    // |= rather than || so the second colour advances even when the first already moved.
    animating |= AdvanceColour(toColour);
    RequestFrameWhile(animating, nextFrameMs);
    surface.FillGradient(left, top, right, bottom, ValueByte(fromColour.red), ValueByte(fromColour.green),
                         ValueByte(fromColour.blue), ValueByte(toColour.red), ValueByte(toColour.green),
                         ValueByte(toColour.blue), CombineOpacity(alpha, opacity));
}

void ClsRectDraw::Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs)
{
    bool animating = AdvanceColour(colour);
    // Only the horizontal edges and the opacity animate; top and bottom stay fixed.
    animating |= left.Update();
    animating |= right.Update();
    animating |= opacity.Update();
    RequestFrameWhile(animating, nextFrameMs);
    // A fractional value is cut towards zero: 10.7 gives 10, -0.5 gives 0.
    surface.FillRect(static_cast<int32_t>(left.value), top, static_cast<int32_t>(right.value), bottom,
                     ValueByte(colour.red), ValueByte(colour.green), ValueByte(colour.blue),
                     CombineOpacity(alpha, ValueByte(opacity)));
}

void ClsRoundedRectDraw::Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs)
{
    bool animating = AdvanceColour(colour);
    animating |= left.Update();
    animating |= top.Update();
    animating |= right.Update();
    animating |= bottom.Update();
    animating |= opacity.Update();
    RequestFrameWhile(animating, nextFrameMs);
    // Every edge animates here and goes through RoundedValue rather than truncation.
    surface.FillRoundedRect(RoundedValue(left), RoundedValue(top), RoundedValue(right), RoundedValue(bottom), radius,
                            stroke, ValueByte(colour.red), ValueByte(colour.green), ValueByte(colour.blue),
                            CombineOpacity(alpha, ValueByte(opacity)));
}
