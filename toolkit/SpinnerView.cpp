/*
 * Draws the busy indicator: the view places one draw item at its centre, and on the render thread
 * that item turns ten fading dots by the time elapsed since startTick.
 */
#include "toolkit/SpinnerView.h"

#include "platform/TickClock.h"
#include "toolkit/Theme.h"

#include <cmath>

namespace
{
// The centre sits this far left of and above the middle.
constexpr int32_t centreInset = 4;
} // namespace

bool ClsSpinnerView::Draw(ClsViewDraw* node)
{
    // Width 100 gives a centre x of (100 - 4) / 2 = 48.
    node->AddDraw(new ClsSpinnerDraw((FinalWidth() - centreInset) / 2, (FinalHeight() - centreInset) / 2,
                                     startTick, Theme().accent));
    return false;
}

bool ClsSpinnerView::Layout(int32_t, int32_t)
{
    SetDirty(true);
    return true;
}

void ClsSpinnerDraw::Render(ClsSurface& surface, uint8_t alpha, const ClsRect&, ClsRect& dirty,
                            int32_t& nextFrameMs)
{
    MergeFrameDelay(nextFrameMs, -1);
    dirty.Union({centreX - reach, centreY - reach, centreX + reach, centreY + reach});
    AdvanceColour(colour);
    // The signed cast gives a negative angle, not a huge one, when startTick lies ahead of now;
    // 500 ms gives 5 radians.
    const double angle = double(int64_t(TickCountMs() - startTick)) * turnRate;
    for (int32_t k = 0; k < dotCount; ++k)
    {
        // Alpha 255 gives dots from 255 down to 30; alpha 100 draws dots 0 to 3 and stops at dot
        // 4.
        const int32_t dotAlpha = int32_t(alpha) - alphaStep * k;
        if (dotAlpha <= 0) break;
        const double dotAngle = angle - dotSpacing * k;
        surface.FillDot(centreX + static_cast<int32_t>(circleRadius * std::cos(dotAngle)),
                        centreY + static_cast<int32_t>(circleRadius * std::sin(dotAngle)), ValueByte(colour.red),
                        ValueByte(colour.green), ValueByte(colour.blue), dotAlpha);
    }
}
