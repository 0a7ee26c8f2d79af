#pragma once

#include "foundation/String.h"
#include "graphics/Font.h"
#include "toolkit/ButtonView.h"
#include "toolkit/IconView.h"
#include "toolkit/View.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>

// The caption above or below a section of a table: a header shows its text
// upper-cased and sits on the section, a footer shows it as given under the
// section. A header may carry a second line in the accent colour. The height
// follows the wrapped text; an empty one leaves a 30-pixel gap. Core thread
// only.
class ClsTableHeaderFooterView : public ClsView
{
public:
    static constexpr int32_t emptyHeight = 30;
    static constexpr int32_t textX = 25;
    // The text wraps this much short of the width.
    static constexpr int32_t wrapMargin = 37;

    ClsTableHeaderFooterView(bool newHeader, bool bold);
    // A plain header or footer showing the text.
    static ClsPointer<ClsTableHeaderFooterView> Labelled(bool header, const ClsString& text);

    void SetText(const ClsString& newText);
    void SetSecondLine(const ClsString& newSecondLine);
    // Sets the height for the width, at once.
    void SetWidth(int32_t newWidth);

    bool Draw(ClsViewDraw* node) override;

    bool IsHeader() const { return header; }
    const ClsString& Text() const { return text; }
    const ClsFont& TextFont() const { return textFont; }

private:
    bool header = false;
    ClsString text;
    ClsString secondLine;
    ClsFont textFont;
    ClsFont secondLineFont;
    // Of the text at the last width.
    int32_t wrappedHeight = 0;
};

// A header with a button at its right end (and an icon its owner may show in
// the same place), such as "Edit" over a list.
class ClsTableHeaderButtonView : public ClsTableHeaderFooterView
{
public:
    static constexpr int32_t buttonHeight = 28;
    static constexpr int32_t buttonPadding = 24;
    static constexpr int32_t rightInset = 14;
    // From the header's bottom to the button's top.
    static constexpr int32_t bottomOffset = 42;

    // The icon's glyphs come from iconFontFile, a file of the UI font folder
    // (the bold UI font when empty).
    ClsTableHeaderButtonView(bool bold, const ClsString& iconFontFile);

    // A function of null takes the callback away, and the highlight fades.
    void SetButton(const ClsString& caption, const ClsPointer<ClsView>& target,
                   ClsViewCallbackFunction function);

    bool Layout(int32_t newWidth, int32_t newHeight) override;

    ClsButtonView& Button() { return button; }
    // Placed with the button; its owner adds it as a child to show it.
    ClsIconView& Icon() { return icon; }

private:
    void PlaceAtRight(ClsView& view, int32_t newWidth, int32_t newHeight);

    ClsButtonView button;
    ClsIconView icon;
};
