// A display list is built on the core thread and, once handed to a display,
// touched only by that display's render thread: nothing here takes a lock.
// Clipping happens once per container, by narrowing the surface handed to its
// items, so leaf items never test a clip themselves.
#include "graphics/Draw.h"

#include <algorithm>

void MergeFrameDelay(int32_t& nextFrameMs, int32_t request)
{
    if (request == 0) return;
    nextFrameMs = nextFrameMs == 0 ? request : std::min(nextFrameMs, request);
}

int32_t RoundedValue(const ClsAnimatedValue& value)
{
    return static_cast<int32_t>(value.value > 0 ? value.value + 0.5 : value.value - 0.5);
}

bool AdvanceColour(ClsColour& colour)
{
    bool animating = colour.red.Update();
    animating |= colour.green.Update();
    animating |= colour.blue.Update();
    return animating;
}

bool ClsDraw::GetBounds(int32_t&, int32_t&, int32_t&, int32_t&) const
{
    return false;
}

void ClsDraw::Render(ClsSurface& surface, uint8_t alpha, const ClsRect&, ClsRect&, int32_t& nextFrameMs)
{
    Paint(surface, alpha, nextFrameMs);
}

void ClsDraw::Paint(ClsSurface&, uint8_t, int32_t&)
{
}

ClsViewDraw::ClsViewDraw(ClsAnimatedValue newAlpha, ClsAnimatedValue newX, ClsAnimatedValue newY,
                         ClsAnimatedValue newWidth, ClsAnimatedValue newHeight)
    : alpha(std::move(newAlpha)), x(std::move(newX)), y(std::move(newY)), width(std::move(newWidth)),
      height(std::move(newHeight))
{
}

bool ClsViewDraw::GetBounds(int32_t& boundsX, int32_t& boundsY, int32_t& boundsWidth, int32_t& boundsHeight) const
{
    const ClsRect rect = RoundedRect();
    boundsX = rect.left;
    boundsY = rect.top;
    boundsWidth = rect.right - rect.left;
    boundsHeight = rect.bottom - rect.top;
    return true;
}

ClsRect ClsViewDraw::RoundedRect() const
{
    const int32_t left = RoundedValue(x);
    const int32_t top = RoundedValue(y);
    return {left, top, left + RoundedValue(width), top + RoundedValue(height)};
}

ClsRect Normalised(const ClsRect& rect)
{
    return {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
            std::max(rect.top, rect.bottom)};
}

namespace
{

ClsRect Moved(const ClsRect& rect, int32_t dx, int32_t dy)
{
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// The area a container covered before or covers after this frame's advance.
ClsRect Swept(const ClsRect& before, const ClsRect& after)
{
    const int32_t widest = std::max(before.right - before.left, after.right - after.left);
    const int32_t tallest = std::max(before.bottom - before.top, after.bottom - after.top);
    return Normalised({std::min(before.left, after.left), std::min(before.top, after.top),
                       widest + std::max(before.left, after.left), tallest + std::max(before.top, after.top)});
}

} // namespace

void ClsViewDraw::Render(ClsSurface& surface, uint8_t inherited, const ClsRect& clip, ClsRect& dirty,
                         int32_t& nextFrameMs)
{
    const ClsRect before = RoundedRect();
    bool animating = alpha.Update();
    animating |= x.Update();
    animating |= y.Update();
    animating |= width.Update();
    animating |= height.Update();
    const uint8_t own = static_cast<uint8_t>(static_cast<int32_t>(alpha.value * 255.0));
    const ClsRect rect = RoundedRect();
    if (animating) dirty.Union(Swept(before, rect));
    RequestFrameWhile(animating, nextFrameMs);
    if (own == 0) return;
    if (surface.left > rect.right || rect.left >= surface.right || surface.top > rect.bottom ||
        rect.top >= surface.bottom)
        return;

    const ClsRect childClip = Moved(clip, -rect.left, -rect.top);
    ClsRect visible = {std::max({0, surface.left - rect.left, childClip.left}),
                       std::max({0, surface.top - rect.top, childClip.top}),
                       std::min({rect.right - rect.left, surface.right - rect.left, childClip.right}),
                       std::min({rect.bottom - rect.top, surface.bottom - rect.top, childClip.bottom})};
    // A clip that misses the container leaves nothing to draw, not a turned
    // rectangle that a request for frames would report as dirty.
    visible.right = std::max(visible.right, visible.left);
    visible.bottom = std::max(visible.bottom, visible.top);
    ClsSurface child = surface.Child(rect.left, rect.top, visible);
    const ClsRect itemsDirty = RenderItems(child, CombineOpacity(inherited, own), childClip, nextFrameMs);
    if (itemsDirty.IsEmpty()) return;
    dirty.Union(Moved(itemsDirty, rect.left, rect.top));
    dirty.Intersect(Normalised(rect));
}

ClsRect ClsViewDraw::RenderItems(ClsSurface& child, uint8_t childAlpha, const ClsRect& childClip,
                                 int32_t& nextFrameMs)
{
    ClsRect local;
    for (auto* node = draws.head; node; node = node->next)
    {
        ClsRect itemDirty;
        int32_t itemDelay = 0;
        node->value->Render(child, childAlpha, childClip, itemDirty, itemDelay);
        if (itemDelay != 0)
        {
            // An item that asks for frames without naming an area may change
            // anything it can reach.
            if (itemDirty.IsEmpty()) itemDirty = Normalised(child.Bounds());
            MergeFrameDelay(nextFrameMs, itemDelay);
        }
        local.Union(itemDirty);
    }
    return local;
}
