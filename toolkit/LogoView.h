#pragma once

#include "graphics/Font.h"
#include "toolkit/View.h"

#include <cstdint>

// The product's word mark, centred in the view, over a rounded panel while
// roundedBackground is set. Core thread only.
class ClsLogoView : public ClsView
{
public:
    static constexpr int32_t wordSize = 20;
    static constexpr int32_t panelRadius = 12;

    ClsLogoView();

    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool Draw(ClsViewDraw* node) override;

    bool roundedBackground = true;

private:
    ClsFont font;
    ClsFontText word;
};
