// Lyric pages come from the server: whatever brackets and pitch codes they
// hold, the page lays out inside its text, fits at a size of at least 1 and
// draws.
#include "library/ChordNotation.h"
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

// A chord written with note letters is held in pitch codes: it is then the
// coding of what stands between a bracket and the chord's end, read by code
// points as the layout reads it.
bool IsChordOf(const ClsString& text, const ClsString& chord)
{
    if (IsPieceOf(text, chord)) return true;
    for (uint64_t index = 0;;)
    {
        const uint32_t codePoint = text.NextCodePoint(index);
        if (codePoint == 0) return false;
        if (codePoint != '[') continue;
        uint64_t end = index;
        for (;;)
        {
            const uint64_t at = end;
            const uint32_t inside = text.NextCodePoint(end);
            if (inside == 0 || inside == ']' || inside == '\n' || inside == '\r')
            {
                end = at;
                break;
            }
        }
        if (EncodeChordNotes(text.Mid(index, end - index)).Equals(chord)) return true;
    }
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
                Check(IsChordOf(text, chord->value.text));

    ClsViewDraw node(ClsAnimatedValue(1), ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(0),
                     ClsAnimatedValue(0));
    view.Draw(&node);
    return 0;
}
