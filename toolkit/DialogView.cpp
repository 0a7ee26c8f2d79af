#include "toolkit/DialogView.h"

#include "shell/FontFace.h"
#include "toolkit/Theme.h"

namespace
{
constexpr int32_t fontSize = 16;
} // namespace

ClsDialogView::ClsDialogView()
{
    const ClsTheme& theme = Theme();
    titleFont.Acquire(ThemeFontPath(theme.boldFont), fontSize);
    messageFont.Acquire(ThemeFontPath(theme.regularFont), fontSize);
    title.SetFont(&titleFont);
    message.SetFont(&messageFont);
}

int32_t ClsDialogView::WrappedHeight(const ClsFont& font, const ClsString& text, int32_t wrapWidth)
{
    ClsFontFace* face = font.Face();
    return face ? static_cast<int32_t>(face->MeasureWrappedHeight(text, static_cast<float>(wrapWidth))) : 0;
}
