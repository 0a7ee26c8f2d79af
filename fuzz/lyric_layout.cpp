// Lyric pages come from the server: whatever brackets and pitch codes they
// hold, the page lays out inside its text, fits at a size of at least 1 and
// draws.
#include "platform/UiFolder.h"
#include "playback/LyricView.h"
#include "graphics/Draw.h"
#include "toolkit/Theme.h"

#include <cstdlib>
#include <cstring>

namespace
{

void Check(bool condition)
{
    if (!condition) abort();
}

ClsLyricView& View()
{
    static ClsLyricView* view = []
    {
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetUpTheme();
        auto* made = new ClsLyricView();
        if (!made->LoadFonts()) abort();
        return made;
    }();
    return *view;
}

bool IsPieceOf(const ClsString& text, const ClsString& piece)
{
    return piece.IsEmpty() || text.FindTextFrom(0, piece.CStr()) >= 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    ClsLyricView& view = View();
    view.chordsVisible = (data[0] & 1) != 0;
    view.sharps = (data[0] & 2) != 0;
    view.transposition = static_cast<int8_t>(data[1]);
    view.SetSize(1 + data[0] * 4, 1 + data[1] * 2, 0, 0, 0);
    const ClsString text = ClsString::FromBytes(data + 2, size - 2);

    view.SetFontSize(100);
    view.LayoutText(text, true);
    Check(view.LyricFont().PixelSize() >= 1 && view.ChordFont().PixelSize() >= 1);
    if (view.chordsVisible)
        for (const auto* line = view.Lines().head; line; line = line->next)
            for (const auto* chord = line->value.chords.head; chord; chord = chord->next)
                Check(IsPieceOf(text, chord->value.text));

    ClsViewDraw node(ClsAnimatedValue(1), ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(0),
                     ClsAnimatedValue(0));
    view.Draw(&node);
    return 0;
}
