/*
 * Draws one icon-font glyph over an optional rounded rectangle, with a white overlay whose alpha
 * fades up when the pointer enters and back to zero when it leaves. SetFontFile acquires the font
 * at defaultSize and Layout resizes it to the view's height; both then re-measure the glyph
 * against the font. Press claiming and the hover fade need the callback set, and a click without
 * one is simply taken.
 */
#include "toolkit/IconView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

namespace
{
constexpr double fadeFactor = 1.2;
} // namespace

ClsIconView::ClsIconView() : glyphColour(Theme().white), backgroundColour(Theme().accent) {}

void ClsIconView::SetFontFile(const ClsString& fileName)
{
    iconFont.Acquire(ThemeFontPath(fileName), defaultSize);
    MeasureGlyph();
}

void ClsIconView::SetGlyph(int32_t codePoint)
{
    ClsString text;
    text.AppendCodePoint(static_cast<uint32_t>(codePoint));
    // When the glyph is unchanged, the view is not marked dirty and no redraw is caused.
    if (text == glyph.Text()) return;
    glyph.SetText(text);
    SetDirty(true);
}

bool ClsIconView::Layout(int32_t, int32_t newHeight)
{
    // Before any font file is set there is nothing to resize; a height equal to the current pixel
    // size, such as 20 against defaultSize, is skipped.
    if (newHeight == iconFont.PixelSize() || iconFont.FileName().IsEmpty()) return true;
    // The glyph is re-measured only when the resize succeeded.
    if (iconFont.SetSize(newHeight)) MeasureGlyph();
    return true;
}

void ClsIconView::MeasureGlyph()
{
    // A change of the font's size does not reach the measured text.
    glyph.SetFont(&iconFont);
    glyph.Remeasure();
}

bool ClsIconView::Draw(ClsViewDraw* node)
{
    if (showBackground)
        node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0), width, height,
                                             backgroundColour, ClsAnimatedValue(255), backgroundRadius));
    node->AddDraw(new ClsFontDraw(iconFont, glyph.Text(), ClsAnimatedValue(0), 0, glyphColour,
                                  ClsAnimatedValue(255), 0, 0));
    return false;
}

bool ClsIconView::DrawOverlay(ClsViewDraw* node)
{
    ClsColour white;
    white.FromRgb(255, 255, 255);
    // With a background, the overlay lightens the whole rectangle; without one, it lightens only
    // the glyph's shape.
    if (showBackground)
        node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0), width, height, white,
                                             hoverAlpha, backgroundRadius));
    else
        node->AddDraw(
            new ClsFontDraw(iconFont, glyph.Text(), ClsAnimatedValue(0), 0, white, hoverAlpha, 0, 0));
    return false;
}

void ClsIconView::FadeHover(double target)
{
    // Without a callback, hoverAlpha keeps its value and the view is not marked dirty.
    if (!callback.IsSet()) return;
    hoverAlpha.AnimateTo(target, fadeMs, ClsAnimatedValue::easeExponentialOut, fadeFactor);
    SetDirty(true);
}

void ClsIconView::OnPointerEnter(int32_t, int32_t)
{
    FadeHover(hoverTarget);
}

void ClsIconView::OnPointerLeave(int32_t, int32_t)
{
    FadeHover(0);
}

bool ClsIconView::ClaimPress(int32_t, int32_t)
{
    return callback.IsSet();
}

bool ClsIconView::OnClick(int32_t, int32_t)
{
    // A click on an icon with no callback still counts as taken.
    if (!callback.IsSet()) return true;
    return callback.Call(Self());
}
