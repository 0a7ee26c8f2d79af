#pragma once

#include "graphics/Draw.h"
#include "graphics/Surface.h"
#include "toolkit/View.h"

#include <benchmark/benchmark.h>

// One frame of a view tree as the render thread draws it: the display list
// built from the tree, rendered whole over black.
inline void PaintViewTree(ClsView& root, ClsSurface& surface)
{
    const ClsRect bounds = surface.Bounds();
    surface.FillRect(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top, 0, 0, 0, 255);
    root.UpdateAnimations();
    ClsViewDraw list(root.alpha, root.x, root.y, root.width, root.height);
    ClsView::BuildDraws(root, &list);
    ClsRect dirty;
    int32_t nextFrameMs = 0;
    list.Render(surface, 255, bounds, dirty, nextFrameMs);
    benchmark::DoNotOptimize(surface);
}
