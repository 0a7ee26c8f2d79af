#include "toolkit/LogoView.h"

#include "foundation/Log.h"
#include "foundation/Product.h"
#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/FontFace.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

namespace
{

int32_t PartOf(int32_t length, float part)
{
    return static_cast<int32_t>(static_cast<float>(length) * part);
}

// A font held at another size is let go first: the font cache hands back
// the face a handle already holds, whatever size is asked.
void AcquireAt(ClsFont& font, const ClsString& file, int32_t size)
{
    if (font.Face() != nullptr && font.PixelSize() == size && font.FileName().Equals(file)) return;
    font.Release();
    font.Acquire(file, size);
}

} // namespace

bool ClsLogoView::Layout(int32_t, int32_t newHeight)
{
    // The font cache belongs to the core thread, where layouts run; the view
    // may be built on another.
    const ClsString bold = ThemeFontPath(Theme().boldFont);
    AcquireAt(firstRunFont, bold, PartOf(newHeight, firstRunSize));
    AcquireAt(mainRunFont, bold, PartOf(newHeight, mainRunSize));
    AcquireAt(secondLineFont, ThemeFontPath(Theme().regularFont), PartOf(newHeight, secondLineSize));
    return true;
}

bool ClsLogoView::Draw(ClsViewDraw* node)
{
    const int32_t w = FinalWidth();
    const int32_t h = FinalHeight();
    if (showBackground)
        node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(w),
                                             ClsAnimatedValue(h),
                                             HsvColour(panelHue, panelSaturation, panelValue),
                                             ClsAnimatedValue(255), h / radiusDivisor));
    const struct
    {
        const ClsFont& font;
        const char* text;
        int32_t x;
        int32_t y;
        int32_t tightening;
    } runs[] = {
        {firstRunFont, "L", 0, PartOf(h, firstRunY), 0},
        {mainRunFont, "umi", PartOf(w, mainRunX), PartOf(h, mainRunY), h / mainTighteningDivisor},
        {secondLineFont, "vox", PartOf(w, secondLineX), PartOf(h, secondLineY), h / secondTighteningDivisor},
    };
    for (const auto& run : runs)
    {
        if (run.font.Face() == nullptr) continue;
        node->AddDraw(new ClsFontDraw(run.font, ClsString::FromText(run.text), ClsAnimatedValue(run.x), run.y,
                                      Theme().white, ClsAnimatedValue(255), 0, run.tightening));
    }
    return true;
}
