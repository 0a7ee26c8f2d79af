#include "toolkit/LogoView.h"

#include "foundation/Log.h"
#include "graphics/Draw.h"
#include "graphics/FontFace.h"
#include "graphics/FontDraw.h"
#include "foundation/Product.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

ClsLogoView::ClsLogoView() = default;

bool ClsLogoView::Layout(int32_t, int32_t)
{
    // The font cache belongs to the core thread, where layouts run; the view
    // may be built on another.
    if (font.Face() != nullptr) return true;
    font.Acquire(ThemeFontPath(Theme().boldFont), wordSize);
    if (!font.Face()->IsLoaded()) ClsLog::Printf("The word mark's font could not be opened\n");
    word.SetFont(&font);
    word.SetText(ClsString::FromText(ProductName));
    return true;
}

bool ClsLogoView::Draw(ClsViewDraw* node)
{
    const int32_t width = FinalWidth();
    const int32_t height = FinalHeight();
    if (roundedBackground)
        node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(width),
                                             ClsAnimatedValue(height), Theme().dialogBackground,
                                             ClsAnimatedValue(255), panelRadius));
    if (font.Face() == nullptr) return true;
    node->AddDraw(new ClsFontDraw(font, word.Text(), ClsAnimatedValue((width - word.Width()) / 2),
                                  (height - word.Height()) / 2, Theme().white, ClsAnimatedValue(255), 0, 0));
    return true;
}
