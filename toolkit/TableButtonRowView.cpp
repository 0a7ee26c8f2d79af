/*
 * Draws a selectable button row: the base row draws first, then the caption in the theme's regular
 * font, centred across the row at a fixed top.
 */
#include "toolkit/TableButtonRowView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "toolkit/Theme.h"

namespace
{
constexpr int32_t captionSize = 18;
constexpr int32_t captionY = 15;
} // namespace

ClsTableButtonRowView::ClsTableButtonRowView() : captionColour(LabelColour())
{
    captionFont.Acquire(ThemeFontPath(Theme().regularFont), captionSize);
    caption.SetFont(&captionFont);
    selectable = true;
}

void ClsTableButtonRowView::SetText(const ClsString& text)
{
    caption.SetText(text);
    SetDirty(true);
}

bool ClsTableButtonRowView::Draw(ClsViewDraw* node)
{
    const bool animating = ClsTableRowView::Draw(node);
    // The caption starts at half the leftover width; a 320-pixel row with a 100-pixel caption puts
    // it at 110. The base draw's animating result is passed on.
    node->AddDraw(new ClsFontDraw(captionFont, caption.Text(),
                                  ClsAnimatedValue((FinalWidth() - caption.Width()) / 2), captionY,
                                  captionColour, ClsAnimatedValue(255), 0, 0));
    return animating;
}
