#pragma once

#include "graphics/AnimatedValue.h"
#include "graphics/Colour.h"
#include "toolkit/TableTextRowView.h"

#include <cstdint>

// A text row with a faint bar across it that grows with the progress of a
// download or of the song being played. The bar keeps its fraction of the
// row, and a running growth its end, when the row is resized.
class ClsProgressRowView : public ClsTableTextRowView
{
public:
    // The bar's opacity, about an eighth.
    static constexpr int32_t barAlpha = 32;
    // A growing bar asks for a new frame this often, not at every frame.
    static constexpr int32_t barFrameMs = 100;

    // Shows progress from at once and, with a duration, grows it linearly to
    // progress to over durationMs.
    void SetProgress(double from, int32_t durationMs, double to);

    const ClsAnimatedValue& Bar() const { return bar; }

    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;

    // Black until the owner sets it.
    ClsColour barColour;

private:
    // The bar's right edge in pixels.
    ClsAnimatedValue bar;
    // The width a progress of 1 fills: the row's width since its last layout.
    int32_t fullWidth = 100;
};
