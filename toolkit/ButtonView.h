#pragma once

#include "foundation/String.h"
#include "graphics/AnimatedValue.h"
#include "graphics/Colour.h"
#include "graphics/Font.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/FocusView.h"
#include "toolkit/View.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>

// What both push buttons share: a caption and an icon glyph, the white hover
// highlight, and firing the callback on a click or on Return. A button is
// enabled while its callback has a function; without one it neither
// highlights nor takes presses, yet Return on it still flashes and is taken,
// so the keyboard never falls through to a target below.
class ClsPushButtonView : public ClsFocusView
{
public:
    static constexpr double highlightAlpha = 92;
    static constexpr int32_t fadeMs = 200;

    ~ClsPushButtonView() override;

    // Upper-cased when the theme asks for it.
    void SetText(const ClsString& text);

    bool DrawOverlay(ClsViewDraw* node) override;
    void OnPointerEnter(int32_t x, int32_t y) override;
    void OnPointerLeave(int32_t x, int32_t y) override;
    bool ClaimPress(int32_t x, int32_t y) override;
    // Clicking does not take the keyboard focus.
    bool OnClick(int32_t x, int32_t y) override;
    // Return fires; other keys go to the focus chain (Tab).
    bool OnKey(int32_t code, bool shift, bool ctrl) override;

    const ClsFontText& Caption() const { return caption; }
    const ClsFontText& Icon() const { return icon; }
    bool IsEnabled() const { return callback.function != nullptr; }

    // 0..255.
    ClsAnimatedValue highlight;

protected:
    ClsPushButtonView(int32_t newRadius, bool newUpperCase);

    // Of the accent hue, at value 0: the buttons' background until set.
    static ClsColour ThemeBlackColour();

    // False while something else the button shows keeps the highlight off.
    virtual bool MayHighlight() const { return true; }
    // Stores target and function; false when neither changed. Without a
    // function the highlight fades out.
    bool StoreCallback(const ClsPointer<ClsView>& target, ClsViewCallbackFunction function);
    void AnimateHighlight(double target);

    ClsFont captionFont;
    ClsFont iconFont;
    ClsFontText caption;
    ClsFontText icon;
    ClsViewCallback callback;

private:
    void Flash();

    int32_t radius = 0;
    bool upperCase = false;
};

// A rounded button with a caption and an optional back or forward glyph: the
// dialogs' buttons, the stack view's "Back" and "Done", the screens' buttons.
class ClsButtonView : public ClsPushButtonView
{
public:
    static constexpr int32_t iconNone = 0;
    static constexpr int32_t iconBack = 1;
    static constexpr int32_t iconForward = 2;
    static constexpr int32_t iconFontSize = 20;

    ClsButtonView();

    void LoadFonts();
    void SetIcon(int32_t kind);
    void SetBackgroundColour(const ClsColour& colour);
    void SetCaptionColour(const ClsColour& colour);
    void SetCallback(const ClsPointer<ClsView>& target, ClsViewCallbackFunction function);

    bool Draw(ClsViewDraw* node) override;

private:
    int32_t iconKind = iconNone;
    bool iconRight = false;
    ClsColour background;
    ClsColour captionColour;
};
