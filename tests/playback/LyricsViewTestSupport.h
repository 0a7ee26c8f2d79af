#pragma once

#include "graphics/Draw.h"
#include "foundation/String.h"
#include "graphics/FontDraw.h"
#include "graphics/Rect.h"
#include "graphics/Surface.h"
#include "toolkit/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

inline ClsString Text(const char* text)
{
    return ClsString::FromText(text);
}

// Where a view ends up in its parent.
inline ClsRect Area(const ClsView& view)
{
    const auto left = static_cast<int32_t>(view.x.Target());
    const auto top = static_cast<int32_t>(view.y.Target());
    return {left, top, left + view.FinalWidth(), top + view.FinalHeight()};
}

// The display list of a tree that has no window, as a display would build it.
inline std::unique_ptr<ClsViewDraw> BuildView(ClsView& view)
{
    view.UpdateAnimations();
    auto node = std::make_unique<ClsViewDraw>(view.alpha, view.x, view.y, view.width, view.height);
    ClsView::BuildDraws(view, node.get());
    return node;
}

// Renders the tree over black at the clock's current time.
inline void RenderView(ClsView& view, ClsSurface& surface)
{
    ASSERT_TRUE(surface.Create(view.FinalWidth(), view.FinalHeight(), 1));
    surface.FillRect(0, 0, view.FinalWidth(), view.FinalHeight(), 0, 0, 0, 255);
    const std::unique_ptr<ClsViewDraw> list = BuildView(view);
    ClsRect dirty;
    int32_t nextFrameMs = 0;
    list->Render(surface, 255, surface.Bounds(), dirty, nextFrameMs);
}

// Every line of text the list draws, with the opacity (0 to 1) its
// containers give it at the clock's current time.
inline void CollectTexts(const ClsDraw& item, double inherited, std::vector<std::pair<std::string, double>>& out)
{
    const auto add = [&](const ClsString& text, ClsAnimatedValue opacity)
    {
        opacity.Update();
        out.emplace_back(text.CStr(), inherited * opacity.value / 255.0);
    };
    if (const auto* text = dynamic_cast<const ClsFontDraw*>(&item)) return add(text->text, text->opacity);
    if (const auto* text = dynamic_cast<const ClsFontWrappedDraw*>(&item)) return add(text->text, text->opacity);
    const auto* node = dynamic_cast<const ClsViewDraw*>(&item);
    if (node == nullptr) return;
    ClsAnimatedValue alpha = node->alpha;
    alpha.Update();
    for (const auto* entry = node->draws.head; entry; entry = entry->next)
        CollectTexts(*entry->value, inherited * alpha.value, out);
}

inline std::vector<std::pair<std::string, double>> ShownTexts(ClsView& view)
{
    std::vector<std::pair<std::string, double>> texts;
    CollectTexts(*BuildView(view), 1.0, texts);
    return texts;
}

// The opacity of the text in the tree, 0 when it is not drawn.
inline double TextOpacity(ClsView& view, const std::string& wanted)
{
    double most = 0.0;
    for (const auto& [text, opacity] : ShownTexts(view))
        if (text == wanted) most = std::max(most, opacity);
    return most;
}

} // namespace
