/*
 * Builds the captions above and below table sections and a header variant that carries a button.
 * The constructor picks the font sizes, SetText and SetSecondLine store the text and mark the view
 * dirty, and SetWidth measures the wrapped text to fix the height that Draw then uses to place the
 * lines. The wrapped height is stored by SetWidth and read by Draw, so SetWidth must run after the
 * text changes for the stored height to be current. The button header places its button and icon
 * against the right and bottom edges on each Layout.
 */
#include "toolkit/TableHeaderFooterView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

namespace
{
constexpr int32_t footerSize = 14;
constexpr int32_t headerSizeStep = 2;
constexpr int32_t secondLineSize = 12;
constexpr int32_t headerPadding = 35;
constexpr int32_t footerPadding = 30;
constexpr int32_t footerTextY = 10;
constexpr int32_t headerBottomGap = 10;
constexpr int32_t firstLineOffset = 48;
constexpr int32_t secondLineOffset = 26;
constexpr float textShift = 0.4f;
} // namespace

// A header's text font is two steps larger: 14 + 2 = 16 for a header, 14 for a footer; the second
// line is always 12.
ClsTableHeaderFooterView::ClsTableHeaderFooterView(bool newHeader, bool bold) : header(newHeader)
{
    const ClsTheme& theme = Theme();
    const ClsString file = ThemeFontPath(bold ? theme.boldFont : theme.regularFont);
    textFont.Acquire(file, footerSize + headerSizeStep * (header ? 1 : 0));
    secondLineFont.Acquire(file, secondLineSize);
}

ClsPointer<ClsTableHeaderFooterView> ClsTableHeaderFooterView::Labelled(bool header, const ClsString& text)
{
    auto view = ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(header, false));
    view->SetText(text);
    return view;
}

// Upper-casing happens here, once, so Draw shows the stored text as it is.
void ClsTableHeaderFooterView::SetText(const ClsString& newText)
{
    text = header ? newText.ToUpper() : newText;
    SetDirty(true);
}

void ClsTableHeaderFooterView::SetSecondLine(const ClsString& newSecondLine)
{
    secondLine = newSecondLine;
    SetDirty(true);
}

// Example: width 375 wraps at 338; a wrapped height of 20 gives a header 55 tall or a footer 50
// tall, and empty text gives 30 whatever the wrap.
void ClsTableHeaderFooterView::SetWidth(int32_t newWidth)
{
    wrappedHeight = textFont.GetWrappedHeight(text, newWidth - wrapMargin);
    const int32_t padding = header ? headerPadding : footerPadding;
    SetSize(newWidth, text.IsEmpty() ? emptyHeight : wrappedHeight + padding, 0, 0, 0);
}

bool ClsTableHeaderFooterView::Draw(ClsViewDraw* node)
{
    const ClsTheme& theme = Theme();
    const int32_t viewWidth = FinalWidth();
    const int32_t viewHeight = FinalHeight();
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(viewWidth), viewHeight,
                                  theme.background, ClsAnimatedValue(255)));
    ClsColour colour;
    // The text colour is the theme's white shifted by 0.4.
    ClsColour::ShiftValue(theme.white, colour, textShift);
    const int32_t wrapWidth = viewWidth - wrapMargin;
    const bool twoLines = header && !secondLine.IsEmpty();
    // A footer's text starts 10 from the top; a single-line header sits 10 above the bottom, e.g.
    // height 55 and wrapped height 20 give y 25.
    int32_t textY = footerTextY;
    // With a second line the first starts 48 above the bottom and the second 26 above it, so at
    // height 55 they land at 7 and 29.
    if (twoLines)
        textY = viewHeight - firstLineOffset;
    else if (header)
        textY = viewHeight - wrappedHeight - headerBottomGap;
    node->AddDraw(
        new ClsFontWrappedDraw(textFont, text, textX, textY, colour, ClsAnimatedValue(255), wrapWidth, -1));
    if (twoLines)
        node->AddDraw(new ClsFontWrappedDraw(secondLineFont, secondLine, textX, viewHeight - secondLineOffset,
                                             theme.accent, ClsAnimatedValue(255), wrapWidth, -1));
    // Nothing here animates, so no further frames are asked for.
    return false;
}

ClsTableHeaderButtonView::ClsTableHeaderButtonView(bool bold, const ClsString& iconFontFile)
    : ClsTableHeaderFooterView(true, bold)
{
    const ClsTheme& theme = Theme();
    button.LoadFonts();
    button.SetBackgroundColour(theme.accent);
    button.SetCaptionColour(theme.white);
    // The icon is given only its font here; Layout places it, but its owner must add it as a
    // child.
    icon.SetFontFile(iconFontFile.IsEmpty() ? theme.boldFont : iconFontFile);
    icon.showBackground = false;
}

void ClsTableHeaderButtonView::SetButton(const ClsString& caption, const ClsPointer<ClsView>& target,
                                         ClsViewCallbackFunction function)
{
    // The button is a member, so the child is added without handing over ownership.
    AddChild(ClsPointer<ClsView>::FromUnowned(&button));
    button.SetText(caption);
    button.SetCallback(target, function);
    // The button is the caption's width plus 24 and 28 tall, e.g. a 40-pixel caption gives 64.
    button.SetSize(button.Caption().Width() + buttonPadding, buttonHeight, 0, 0, 0);
    PlaceAtRight(button, FinalWidth(), FinalHeight());
    SetDirty(true);
}

// Example: width 375, height 55, a 64-wide view goes to x 375 - 64 - 14 = 297 and y 55 - 42 = 13.
void ClsTableHeaderButtonView::PlaceAtRight(ClsView& view, int32_t newWidth, int32_t newHeight)
{
    view.SetPosition(newWidth - view.FinalWidth() - rightInset, newHeight - bottomOffset, 0, 0, 0);
}

// Both are placed on every layout so they follow width and height changes of the header.
bool ClsTableHeaderButtonView::Layout(int32_t newWidth, int32_t newHeight)
{
    PlaceAtRight(button, newWidth, newHeight);
    PlaceAtRight(icon, newWidth, newHeight);
    return true;
}
