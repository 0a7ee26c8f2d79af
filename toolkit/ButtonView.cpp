/*
 * Implements what push buttons share and the plain button. ClsPushButtonView keeps the callback
 * and fades a white highlight overlay in on pointer enter and out on leave or when the function is
 * cleared. On a click with a callback, or on Return, it restarts the highlight from zero and then
 * calls the callback. ClsButtonView draws an opaque background, the caption and an optional back
 * or forward glyph, darkening caption and glyph while disabled.
 */
#include "toolkit/ButtonView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

namespace
{
constexpr double fadeFactor = 1.2;
constexpr float disabledCaptionDim = 0.3f;
constexpr uint32_t backGlyph = 0xE016;
constexpr uint32_t forwardGlyph = 0xE00B;

// Copies colour into stored when it differs; true when it did.
bool StoreColour(ClsColour& stored, const ClsColour& colour)
{
    if (!stored.NotEquals(colour)) return false;
    stored = colour;
    return true;
}
} // namespace

// With value 0 the colour is black whatever its hue; only the accent's hue is carried over.
ClsColour ClsPushButtonView::ThemeBlackColour()
{
    ClsColour colour;
    colour.hue = Theme().accent.hue;
    colour.ApplyHsv(0);
    return colour;
}

ClsPushButtonView::ClsPushButtonView(int32_t newRadius, bool newUpperCase)
    : radius(newRadius), upperCase(newUpperCase)
{
}

ClsPushButtonView::~ClsPushButtonView()
{
    callback.target.Clear();
}

void ClsPushButtonView::SetText(const ClsString& text)
{
    // Upper-casing comes before the comparison, so setting "ok" on a button already showing "OK"
    // does not redraw.
    const ClsString shown = upperCase ? text.ToUpper() : text;
    if (shown == caption.Text()) return;
    caption.SetText(shown);
    SetDirty(true);
}

void ClsPushButtonView::AnimateHighlight(double target)
{
    highlight.AnimateTo(target, fadeMs, ClsAnimatedValue::easeExponentialOut, fadeFactor);
}

bool ClsPushButtonView::StoreCallback(const ClsPointer<ClsView>& target, ClsViewCallbackFunction function)
{
    // The same target and function change nothing and ask for no redraw.
    if (callback.Equals(target, function)) return false;
    callback.target = target;
    callback.function = function;
    if (function == nullptr) AnimateHighlight(0);
    SetDirty(true);
    return true;
}

bool ClsPushButtonView::DrawOverlay(ClsViewDraw* node)
{
    // A white overlay whose alpha is the highlight, 0 at rest and up to highlightAlpha on hover.
    node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0), width, height,
                                         Theme().white, highlight, radius));
    return highlight.IsAnimating();
}

void ClsPushButtonView::OnPointerEnter(int32_t, int32_t)
{
    // Entering highlights only when enabled and the subclass allows it; leaving does not ask
    // MayHighlight, so a ringed button still fades out.
    if (IsEnabled() && MayHighlight())
    {
        AnimateHighlight(highlightAlpha);
        SetDirty(true);
    }
}

void ClsPushButtonView::OnPointerLeave(int32_t, int32_t)
{
    if (IsEnabled())
    {
        AnimateHighlight(0);
        SetDirty(true);
    }
}

bool ClsPushButtonView::ClaimPress(int32_t, int32_t)
{
    return callback.IsSet();
}

void ClsPushButtonView::Flash()
{
    // Clearing the segments and resetting to 0 makes every flash start from zero, even in the
    // middle of a fade.
    highlight.segments.Clear();
    highlight.value = 0;
    AnimateHighlight(highlightAlpha);
    SetDirty(true);
}

bool ClsPushButtonView::OnClick(int32_t, int32_t)
{
    // A click on a disabled button is taken without a flash.
    if (!callback.IsSet()) return true;
    Flash();
    return callback.Call(Self());
}

bool ClsPushButtonView::OnKey(int32_t code, bool shift, bool ctrl)
{
    // Return is taken and flashes whether or not a callback is set; other keys go up to the focus
    // view.
    if (code != ClsKeyboardManager::keyReturn) return ClsFocusView::OnKey(code, shift, ctrl);
    Flash();
    callback.Call(Self());
    return true;
}

ClsButtonView::ClsButtonView()
    : ClsPushButtonView(Theme().buttonRadius, Theme().buttonUpperCase), background(ThemeBlackColour()),
      captionColour(Theme().white)
{
}

void ClsButtonView::LoadFonts()
{
    const ClsTheme& theme = Theme();
    captionFont.Acquire(ThemeFontPath(theme.buttonBold ? theme.boldFont : theme.regularFont),
                        theme.buttonCaptionSize);
    iconFont.Acquire(ThemeFontPath(theme.iconFont), iconFontSize);
    caption.SetFont(&captionFont);
    icon.SetFont(&iconFont);
}

void ClsButtonView::SetIcon(int32_t kind)
{
    // Only the forward glyph sits at the right.
    const bool right = kind == iconForward;
    if (kind == iconKind && right == iconRight) return;
    iconKind = kind;
    iconRight = right;
    ClsString glyph;
    // iconNone, or any other kind, gives an empty glyph, and Draw then skips the icon.
    if (kind == iconBack) glyph.AppendCodePoint(backGlyph);
    if (kind == iconForward) glyph.AppendCodePoint(forwardGlyph);
    icon.SetText(glyph);
    SetDirty(true);
}

void ClsButtonView::SetBackgroundColour(const ClsColour& colour)
{
    if (StoreColour(background, colour)) SetDirty(true);
}

void ClsButtonView::SetCaptionColour(const ClsColour& colour)
{
    if (StoreColour(captionColour, colour)) SetDirty(true);
}

void ClsButtonView::SetCallback(const ClsPointer<ClsView>& target, ClsViewCallbackFunction function)
{
    StoreCallback(target, function);
}

bool ClsButtonView::Draw(ClsViewDraw* node)
{
    const ClsTheme& theme = Theme();
    node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0), width, height, background,
                                         ClsAnimatedValue(255), theme.buttonRadius));
    ClsColour shown = captionColour;
    if (!IsEnabled()) ClsColour::Darken(captionColour, shown, disabledCaptionDim);
    // Caption and glyph are centred by font size rather than by measured height, and the glyph is
    // raised one pixel.
    const int32_t captionY = (FinalHeight() - theme.buttonCaptionSize) / 2 + theme.buttonCaptionAdjustY;
    const int32_t iconY = (FinalHeight() - iconFontSize) / 2 - 1;
    const ClsAnimatedValue x0 = width.Minus(caption.Width() + icon.Width()).Divide(2);
    const ClsAnimatedValue captionX = iconRight ? x0 : x0.Add(icon.Width());
    // The glyph sits 4 pixels from its edge, while the caption is placed as if glyph and caption
    // were centred together.
    const ClsAnimatedValue iconX = iconRight ? width.Minus(icon.Width() + 4) : ClsAnimatedValue(4);
    if (!icon.Text().IsEmpty())
        node->AddDraw(
            new ClsFontDraw(iconFont, icon.Text(), iconX, iconY, shown, ClsAnimatedValue(255), 0, 0));
    node->AddDraw(
        new ClsFontDraw(captionFont, caption.Text(), captionX, captionY, shown, ClsAnimatedValue(255), 0, 0));
    return background.IsAnimating() || captionColour.IsAnimating();
}
