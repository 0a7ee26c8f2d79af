#include "toolkit/DialogView.h"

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
