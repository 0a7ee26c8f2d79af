#pragma once

#include "toolkit/ButtonView.h"

// A rounded button with an icon-font glyph beside its caption: the playing
// screen's transport and level buttons. It dims its colours while it has no
// callback, and shows a selection ring that its owner animates (to 255 for
// the selected button of a group); a ringed button does not highlight.
class ClsButtonIconTextView : public ClsPushButtonView
{
public:
    ClsButtonIconTextView();

    void SetIconFont(const ClsString& iconFile, int32_t size);
    void SetIcon(uint32_t codePoint, int32_t dx, int32_t dy);
    // False when the icon font was never named.
    bool SetIconSize(int32_t size);
    void SetBackgroundColour(const ClsColour& colour);
    void SetCallback(const ClsPointer<ClsView>& target, ClsViewCallbackFunction function);
    // How much the background and the caption darken while the button has
    // no callback.
    void SetDims(float newBackgroundDim, float newCaptionDim);

    bool Draw(ClsViewDraw* node) override;

    const ClsFont& IconFont() const { return iconFont; }

    // 0..255.
    ClsAnimatedValue ring;
    // What is drawn: the asked-for colours, or those darkened while disabled.
    ClsColour shownBackground;
    ClsColour shownCaption;

protected:
    bool MayHighlight() const override { return ring.Target() == 0; }

private:
    // Moves the shown colours towards the asked-for ones, dimmed or not.
    void AnimateShownColours();

    float backgroundDim = 0.2f;
    float captionDim = 0.2f;
    int32_t iconDx = 0;
    int32_t iconDy = 0;
    ClsColour background;
    ClsColour captionColour;
};
