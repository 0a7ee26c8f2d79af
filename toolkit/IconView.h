#pragma once

#include "graphics/AnimatedValue.h"
#include "graphics/Colour.h"
#include "graphics/Font.h"
#include "toolkit/View.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>

// One glyph of an icon font, optionally on a rounded background: the icon
// buttons of table headers and rows. The glyph follows the view's height. An
// icon is pressable, and lights up under the pointer, only while its owner
// has set the callback (target and function, assigned directly).
class ClsIconView : public ClsView
{
public:
    static constexpr int32_t defaultSize = 20;
    static constexpr int32_t backgroundRadius = 3;
    static constexpr double hoverTarget = 128;
    static constexpr int32_t fadeMs = 200;

    ClsIconView();

    // A file of the UI font folder.
    void SetFontFile(const ClsString& fileName);
    void SetGlyph(int32_t codePoint);

    bool Draw(ClsViewDraw* node) override;
    bool DrawOverlay(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    void OnPointerEnter(int32_t x, int32_t y) override;
    void OnPointerLeave(int32_t x, int32_t y) override;
    bool ClaimPress(int32_t x, int32_t y) override;
    bool OnClick(int32_t x, int32_t y) override;

    const ClsFont& IconFont() const { return iconFont; }
    const ClsFontText& Glyph() const { return glyph; }

    ClsColour glyphColour;
    ClsColour backgroundColour;
    bool showBackground = true;
    // 0..255.
    ClsAnimatedValue hoverAlpha;
    ClsViewCallback callback;

private:
    void FadeHover(double target);
    void MeasureGlyph();

    ClsFont iconFont;
    ClsFontText glyph;
};
