/*
 * A table text row with a bar drawn over its text. The bar's width is an animated pixel value, set
 * by SetProgress as fractions of the row's width and rescaled by Layout whenever the width
 * changes.
 */
#include "toolkit/ProgressRowView.h"

#include "graphics/ShapeDraw.h"

namespace
{
// Unused by the linear easing, yet kept with the move as every move keeps one.
constexpr double growFactor = 1.2;
} // namespace

void ClsProgressRowView::SetProgress(double from, int32_t durationMs, double to)
{
    // Pending segments are dropped, so an earlier animation does not go on from the new starting
    // value.
    bar.segments.Clear();
    bar.value = fullWidth * from;
    // A duration of 0 leaves the bar standing at from.
    if (durationMs != 0) bar.AnimateTo(fullWidth * to, durationMs, ClsAnimatedValue::easeLinear, growFactor);
    SetDirty(true);
}

bool ClsProgressRowView::Draw(ClsViewDraw* node)
{
    const bool result = ClsTableTextRowView::Draw(node);
    auto* rect = new ClsRectDraw(ClsAnimatedValue(0), 0, bar, FinalHeight(), barColour, ClsAnimatedValue(barAlpha));
    rect->frameDelay = barFrameMs;
    node->AddDraw(rect);
    return result;
}

bool ClsProgressRowView::Layout(int32_t newWidth, int32_t newHeight)
{
    // Before the first layout fullWidth is 0, so no ratio is taken. For example, a row growing
    // from 200 to 300 gives a ratio of 1.5, and a 100-pixel bar with its pending segment ends
    // scale to match.
    if (fullWidth != 0)
    {
        const double ratio = double(newWidth) / double(fullWidth);
        bar.value *= ratio;
        for (auto* node = bar.segments.head; node; node = node->next)
        {
            node->value.from *= ratio;
            node->value.to *= ratio;
        }
    }
    fullWidth = newWidth;
    return ClsTableTextRowView::Layout(newWidth, newHeight);
}
