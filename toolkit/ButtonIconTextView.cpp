/*
 * Draws an icon-text button as a rounded background, an optional ring in the caption colour, and
 * an icon glyph and caption centred as one block. The shown colours start dimmed and are moved
 * towards the asked-for colours, or their dimmed forms, whenever the background, the dims or the
 * callback change. Enabling therefore goes through SetCallback. Draw returns true while the ring
 * or either shown colour is still moving.
 */
#include "toolkit/ButtonIconTextView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

namespace
{
constexpr int32_t ringWidth = 2;

// Darkens into a new colour and leaves the given one as it is.
ClsColour Dimmed(const ClsColour& colour, float amount)
{
    ClsColour dimmed;
    ClsColour::Darken(colour, dimmed, amount);
    return dimmed;
}

// Only the target's hue, saturation and value are copied, and they are applied over fadeMs,
// whereas ThemeBlackColour applies with 0.
void AnimateColourTo(ClsColour& shown, const ClsColour& target)
{
    shown.hue = target.hue;
    shown.saturation = target.saturation;
    shown.value = target.value;
    shown.ApplyHsv(ClsPushButtonView::fadeMs);
}

} // namespace

ClsButtonIconTextView::ClsButtonIconTextView()
    : ClsPushButtonView(Theme().iconTextButtonRadius, Theme().iconTextButtonUpperCase),
      background(ThemeBlackColour()), captionColour(Theme().white)
{
    // No callback is set yet, so the button starts out disabled and its shown colours start
    // dimmed.
    shownBackground = Dimmed(background, backgroundDim);
    shownCaption = Dimmed(captionColour, captionDim);
}

void ClsButtonIconTextView::SetIconFont(const ClsString& iconFile, int32_t size)
{
    const ClsTheme& theme = Theme();
    captionFont.Acquire(ThemeFontPath(theme.iconTextButtonBold ? theme.boldFont : theme.regularFont),
                        theme.iconTextButtonCaptionSize);
    iconFont.Acquire(iconFile, size);
    caption.SetFont(&captionFont);
    icon.SetFont(&iconFont);
}

void ClsButtonIconTextView::SetIcon(uint32_t codePoint, int32_t dx, int32_t dy)
{
    ClsString glyph;
    glyph.AppendCodePoint(codePoint);
    // The same glyph with the same offsets needs no redraw.
    if (glyph == icon.Text() && dx == iconDx && dy == iconDy) return;
    icon.SetText(glyph);
    iconDx = dx;
    iconDy = dy;
    SetDirty(true);
}

bool ClsButtonIconTextView::SetIconSize(int32_t size)
{
    // Asking for the current size succeeds without touching the font.
    if (size == iconFont.PixelSize()) return true;
    if (!iconFont.SetSize(size)) return false;
    // The measured glyph does not follow the font by itself.
    icon.Remeasure();
    SetDirty(true);
    return true;
}

void ClsButtonIconTextView::AnimateShownColours()
{
    const bool enabled = IsEnabled();
    AnimateColourTo(shownBackground, enabled ? background : Dimmed(background, backgroundDim));
    AnimateColourTo(shownCaption, enabled ? captionColour : Dimmed(captionColour, captionDim));
}

void ClsButtonIconTextView::SetBackgroundColour(const ClsColour& colour)
{
    if (!background.NotEquals(colour)) return;
    background = colour;
    AnimateShownColours();
    SetDirty(true);
}

void ClsButtonIconTextView::SetDims(float newBackgroundDim, float newCaptionDim)
{
    if (newBackgroundDim == backgroundDim && newCaptionDim == captionDim) return;
    backgroundDim = newBackgroundDim;
    captionDim = newCaptionDim;
    // The dims only show while the button is disabled, so only then do the shown colours move.
    if (!IsEnabled()) AnimateShownColours();
    SetDirty(true);
}

void ClsButtonIconTextView::SetCallback(const ClsPointer<ClsView>& target, ClsViewCallbackFunction function)
{
    // StoreCallback returns false when nothing changed; otherwise the enabled state may have
    // flipped, so the shown colours take new targets.
    if (StoreCallback(target, function)) AnimateShownColours();
}

bool ClsButtonIconTextView::Draw(ClsViewDraw* node)
{
    const int32_t radius = Theme().iconTextButtonRadius;
    const ClsAnimatedValue zero(0);
    const bool ringMoving = ring.IsAnimating();
    // A ring at rest at 255 covers the whole background, so the plain background is skipped; at
    // rest at 0 the ring is skipped.
    const bool fullRing = !ringMoving && ring.value == 255;
    const bool noRing = !ringMoving && ring.value == 0;
    if (!fullRing)
        node->AddDraw(new ClsRoundedRectDraw(zero, zero, width, height, shownBackground,
                                             ClsAnimatedValue(255), radius));
    if (!noRing)
    {
        // The ring is the whole rectangle in the caption colour at the ring's alpha, with an
        // opaque background rectangle drawn over it from ringWidth in, so only its edge shows.
        node->AddDraw(new ClsRoundedRectDraw(zero, zero, width, height, shownCaption, ring, radius));
        node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(ringWidth), ClsAnimatedValue(ringWidth),
                                             width.Minus(ringWidth), height.Minus(ringWidth), shownBackground,
                                             ClsAnimatedValue(255), radius));
    }
    // The icon and caption are centred together, so x0 = (width - captionWidth - iconWidth) / 2;
    // for example, width 120, caption 60 and icon 20 give 20. The icon is drawn at x0 + iconDx and
    // the caption at x0 + iconWidth.
    const ClsAnimatedValue x0 = width.Minus(caption.Width() + icon.Width()).Divide(2);
    const int32_t iconY = (FinalHeight() - icon.Height()) / 2 + iconDy;
    const int32_t captionY = (FinalHeight() - caption.Height()) / 2 + Theme().iconTextButtonCaptionAdjustY;
    node->AddDraw(new ClsFontDraw(iconFont, icon.Text(), x0.Add(iconDx), iconY, shownCaption,
                                  ClsAnimatedValue(255), 0, 0));
    node->AddDraw(new ClsFontDraw(captionFont, caption.Text(), x0.Add(icon.Width()), captionY, shownCaption,
                                  ClsAnimatedValue(255), 0, 0));
    return ringMoving || shownBackground.IsAnimating() || shownCaption.IsAnimating();
}
