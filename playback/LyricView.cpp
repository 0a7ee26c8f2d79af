#include "playback/LyricView.h"

#include "library/ChordNotation.h"
#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/FontFace.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace
{

// A size of 0 would leave a face that measures and draws nothing, so the
// smallest page still shows, however wide or tall it is.
int32_t UsableSize(int64_t size)
{
    return static_cast<int32_t>(std::clamp<int64_t>(size, 1, INT32_MAX));
}

// The chord font's size beside a lyric font of the size.
int32_t ChordSize(int32_t size)
{
    return UsableSize(static_cast<int64_t>(size) * ClsLyricView::chordReferenceSize / ClsLyricView::lyricReferenceSize);
}

void ScaleFont(ClsFont& font, float factor)
{
    const int32_t size = UsableSize(static_cast<int64_t>(static_cast<float>(font.PixelSize()) * factor));
    if (size != font.PixelSize()) font.SetSize(size);
}

int32_t Scaled(int32_t value, float factor)
{
    return static_cast<int32_t>(static_cast<float>(value) * factor);
}

bool FaceLoaded(const ClsFont& font)
{
    return font.Face() != nullptr && font.Face()->IsLoaded();
}

int32_t WidestLine(const ClsList<ClsLyricLine>& lines)
{
    int32_t widest = 0;
    for (const auto* entry = lines.head; entry; entry = entry->next)
        widest = std::max(widest, entry->value.width);
    return widest;
}

// A chord in pitch codes, as song texts store them. Some song texts write
// their chords with note letters, which decoding leaves as they stand: they
// kept the written key under a transposition. Such a chord is read as the
// lyric editor stores a typed one.
ClsString InPitchCodes(const ClsString& chord)
{
    const std::string_view text(chord.CStr(), chord.Length());
    for (size_t at = 0; at + 1 < text.size(); ++at)
        if (text[at] == '%' && std::isxdigit(static_cast<unsigned char>(text[at + 1]))) return chord;
    return EncodeChordNotes(chord);
}

} // namespace

int32_t LyricLineHeight(const ClsFont& font)
{
    if (font.Face() == nullptr) return 0;
    return static_cast<int32_t>(static_cast<float>(font.Face()->PixelSize()) * 1.2f);
}

ClsLyricView::ClsLyricView()
{
    colour.FromRgb(255, 255, 255);
}

bool ClsLyricView::LoadFonts(int32_t size)
{
    lyricFont.Acquire(ThemeFontPath(Theme().regularFont), size == 0 ? lyricReferenceSize : UsableSize(size));
    chordFont.Acquire(ThemeFontPath(Theme().boldFont), size == 0 ? chordReferenceSize : ChordSize(size));
    return FaceLoaded(lyricFont) && FaceLoaded(chordFont);
}

void ClsLyricView::SetFontSize(int32_t size)
{
    if (size == 0) return;
    lyricFont.SetSize(UsableSize(size));
    chordFont.SetSize(ChordSize(size));
}

ClsString ClsLyricView::ChordName(const ClsLyricChord& chord) const
{
    return DecodeChordNotes(chord.text, transposition, sharps);
}

void ClsLyricView::LayoutText(const ClsString& source, bool fit)
{
    ClsString text = source;
    if (!chordsVisible)
    {
        text = StripChords(source);
        text.Trim(true);
    }
    lines.Clear();
    totalHeight = 0;
    ClsFontFace* face = TextFont().Face();
    ClsLyricLine line;
    int32_t penX = 0;
    int32_t chordX = 0;
    bool inside = false;
    // Byte offsets: the text since the last cut is the pending line text, or
    // the pending chord while inside one.
    uint64_t cut = 0;
    uint64_t index = 0;
    for (;;)
    {
        const uint64_t at = index;
        const uint32_t codePoint = text.NextCodePoint(index);
        const bool lineEnd = codePoint == 0 || codePoint == '\n' || codePoint == '\r';
        if (lineEnd || (codePoint == ']' && inside))
        {
            if (inside)
                line.chords.Append(ClsLyricChord{InPitchCodes(text.Mid(cut, at - cut)), chordX});
            else
                line.text.Append(text.Mid(cut, at - cut));
            inside = false;
            cut = index;
        }
        else if (codePoint == '[' && !inside)
        {
            line.text.Append(text.Mid(cut, at - cut));
            chordX = penX;
            inside = true;
            cut = index;
        }
        else if (!inside && face != nullptr)
        {
            penX += static_cast<int32_t>(face->GetAdvance(codePoint));
        }
        if (!lineEnd) continue;
        EndLine(line, penX);
        // The decoder stops at a malformed lead byte as at the end of the text.
        if (codePoint == 0) break;
        line = ClsLyricLine();
        penX = 0;
    }
    totalHeight += 5;
    if (fit) ShrinkToView();
    SetDirty(true);
}

void ClsLyricView::ShrinkToView()
{
    const int32_t width = FinalWidth();
    const int32_t height = FinalHeight();
    const int32_t widest = WidestLine(lines);
    float factor = 0;
    if (width < widest) factor = static_cast<float>(width) / static_cast<float>(widest);
    if (height < totalHeight)
    {
        const float tall = static_cast<float>(height) / static_cast<float>(totalHeight);
        factor = factor == 0 ? tall : std::min(factor, tall);
    }
    if (factor != 0) Scale(factor);
}

void ClsLyricView::EndLine(ClsLyricLine& line, int32_t penX)
{
    line.width = penX;
    if (chordsVisible)
    {
        // Room for chord names that reach out past either end of the words.
        for (const auto* entry = line.chords.head; entry; entry = entry->next)
        {
            const int32_t nameWidth = chordFont.GetTextWidth(ChordName(entry->value));
            if (entry->value.x - nameWidth < 0) line.width += nameWidth;
            if (line.width < entry->value.x + nameWidth) line.width += nameWidth;
        }
    }
    if (line.text.IsEmpty() && (!chordsVisible || line.chords.count == 0)) return;
    totalHeight += LyricLineHeight(chordFont);
    if (chordsVisible) totalHeight += LyricLineHeight(lyricFont);
    lines.Append(std::move(line));
}

// The chords move with their words, so that a page scaled without a second
// layout still draws each chord over its syllable.
void ClsLyricView::Scale(float factor)
{
    ScaleFont(lyricFont, factor);
    ScaleFont(chordFont, factor);
    totalHeight = Scaled(totalHeight, factor);
    for (auto* entry = lines.head; entry; entry = entry->next)
    {
        entry->value.width = Scaled(entry->value.width, factor);
        for (auto* chord = entry->value.chords.head; chord; chord = chord->next)
            chord->value.x = Scaled(chord->value.x, factor);
    }
}

void ClsLyricView::FitPages(const ClsList<ClsString>& texts)
{
    const int32_t width = FinalWidth();
    const int32_t height = FinalHeight();
    if (width <= 0 || height <= 0) return;
    lyricFont.SetSize(lyricReferenceSize);
    chordFont.SetSize(chordReferenceSize);
    int32_t widest = 0;
    int32_t tallest = 0;
    for (const auto* entry = texts.head; entry; entry = entry->next)
    {
        LayoutText(entry->value, false);
        widest = std::max(widest, WidestLine(lines));
        tallest = std::max(tallest, totalHeight);
    }
    float factor = widest == 0 ? 0 : static_cast<float>(width) / static_cast<float>(widest);
    if (tallest != 0 && !(factor < static_cast<float>(height) / static_cast<float>(tallest)))
        factor = static_cast<float>(height) / static_cast<float>(tallest);
    if (factor != 0) Scale(factor);
    SetDirty(true);
}

bool ClsLyricView::Draw(ClsViewDraw* node)
{
    int32_t y = (FinalHeight() - totalHeight) / 2;
    for (const auto* entry = lines.head; entry; entry = entry->next)
        DrawLine(node, entry->value, y);
    return true;
}

void ClsLyricView::DrawLine(ClsViewDraw* node, const ClsLyricLine& line, int32_t& y) const
{
    const auto addText = [&](const ClsFont& font, const ClsString& text, int32_t x)
    {
        node->AddDraw(new ClsFontDraw(font, text, ClsAnimatedValue(x), y, colour, ClsAnimatedValue(255),
                                      shadowOffset, 0));
    };
    const int32_t left = (FinalWidth() - line.width) / 2;
    if (!chordsVisible)
    {
        addText(chordFont, line.text, left);
        y += LyricLineHeight(chordFont);
        return;
    }
    // Each chord is centred on its position; the line moves right just enough
    // to keep the early chords inside the view.
    int32_t shift = 0;
    for (const auto* entry = line.chords.head; entry; entry = entry->next)
    {
        const ClsString name = ChordName(entry->value);
        const int32_t half = chordFont.GetTextWidth(name) / 2;
        if (entry->value.x - half < 0) shift += half;
        addText(chordFont, name, left + shift + entry->value.x - half);
    }
    y += LyricLineHeight(chordFont);
    addText(lyricFont, line.text, left + shift);
    y += LyricLineHeight(lyricFont);
}
