#include "playback/NextLyricView.h"

#include "library/ChordNotation.h"
#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/FontFace.h"
#include "toolkit/Theme.h"

#include <cstring>

ClsNextLyricView::ClsNextLyricView()
{
    colour.FromRgb(255, 255, 255);
}

bool ClsNextLyricView::SetUp(bool newSingleLine, int32_t newSize)
{
    singleLine = newSingleLine;
    size = newSize;
    font.Release();
    font.Acquire(ThemeFontPath(Theme().boldFont), size);
    // The bound text keeps its measurements until it is bound again; binding
    // it anew measures it in the face just acquired.
    text.SetFont(nullptr);
    text.SetFont(&font);
    return font.Face() != nullptr && font.Face()->IsLoaded();
}

void ClsNextLyricView::SetText(const ClsString& newText)
{
    ClsString shown = StripChords(newText);
    if (singleLine)
    {
        // A text written with CR LF line ends breaks at the CR as well.
        const size_t firstLine = strcspn(shown.CStr(), "\r\n");
        if (firstLine < shown.Length()) shown = shown.Left(firstLine);
    }
    shown.Trim(false);
    text.SetText(shown);
    SetDirty(true);
}

bool ClsNextLyricView::Draw(ClsViewDraw* node)
{
    if (singleLine)
    {
        const int32_t y = FinalHeight() - static_cast<int32_t>(size * 1.5);
        node->AddDraw(new ClsFontDraw(font, text.Text(), ClsAnimatedValue(FinalWidth() - text.Width()), y,
                                      colour, ClsAnimatedValue(255), 0, 0));
        return true;
    }
    ClsFontFace* face = font.Face();
    const int32_t height =
        face == nullptr
            ? 0
            : static_cast<int32_t>(face->MeasureWrappedHeight(text.Text(), static_cast<float>(FinalWidth())));
    node->AddDraw(new ClsFontWrappedDraw(font, text.Text(), 0, FinalHeight() - height, colour,
                                         ClsAnimatedValue(255), FinalWidth(), -1));
    return true;
}
