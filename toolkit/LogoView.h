#pragma once

#include "graphics/Font.h"
#include "toolkit/View.h"

#include <cstdint>

// The product's word mark, scaled to the view's height: a single letter set
// low at the left edge, the main part in large bold type beside it at the
// top and the rest on a second line in smaller regular type, white, over a
// rounded panel while showBackground is set. Core thread only.
class ClsLogoView : public ClsView
{
public:
    // Font sizes as parts of the height.
    static constexpr float firstRunSize = 0.37f;
    static constexpr float mainRunSize = 0.5f;
    static constexpr float secondLineSize = 0.24f;
    // Where the runs stand, as parts of the width (x) and the height (y).
    static constexpr float firstRunY = 0.2f;
    static constexpr float mainRunX = 0.075f;
    static constexpr float mainRunY = 0.08f;
    static constexpr float secondLineX = 0.02f;
    static constexpr float secondLineY = 0.53f;
    // The panel's corner radius and the runs' tightening divide the height.
    static constexpr int32_t radiusDivisor = 10;
    static constexpr int32_t mainTighteningDivisor = 30;
    static constexpr int32_t secondTighteningDivisor = 50;
    static constexpr float panelHue = 210;
    static constexpr float panelSaturation = 0.8f;
    static constexpr float panelValue = 0.9f;

    ClsLogoView() = default;

    // Acquires the fonts for the new height, again whenever it changed.
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool Draw(ClsViewDraw* node) override;

    const ClsFont& FirstRunFont() const { return firstRunFont; }
    const ClsFont& MainRunFont() const { return mainRunFont; }
    const ClsFont& SecondLineFont() const { return secondLineFont; }

    bool showBackground = true;

private:
    ClsFont firstRunFont;
    ClsFont mainRunFont;
    ClsFont secondLineFont;
};
