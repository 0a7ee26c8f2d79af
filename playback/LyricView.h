#pragma once

#include "foundation/List.h"
#include "foundation/String.h"
#include "graphics/Colour.h"
#include "graphics/Font.h"
#include "toolkit/View.h"

#include <cstdint>

// A chord in pitch codes (one written with note letters is read into them),
// and the pen position on its line where it stands: the left edge of the
// character that follows it.
struct ClsLyricChord
{
    ClsString text;
    int32_t x = 0;
};

// A laid-out line: its text without chords, its chords and its width.
struct ClsLyricLine
{
    ClsString text;
    ClsList<ClsLyricChord> chords;
    int32_t width = 0;
};

// One lyric page, its lines centred in the view, each with its chords above
// the characters they belong to when chords are shown, at a font size that
// makes the page fit. The text is laid out once per change, never per frame.
// Core thread only.
class ClsLyricView : public ClsView
{
public:
    static constexpr int32_t lyricReferenceSize = 100;
    static constexpr int32_t chordReferenceSize = 80;
    static constexpr int32_t shadowOffset = 5;

    ClsLyricView();

    // True when both faces opened. At the reference sizes, or with a size
    // other than 0 straight at that size, as SetFontSize would set it, so
    // that a page shown at a size already in use shares its faces.
    [[nodiscard]] bool LoadFonts(int32_t size = 0);
    // 0 changes nothing; the chord font follows at 80 %.
    void SetFontSize(int32_t size);
    // With fit, the fonts shrink (never grow) until the page fits the view.
    void LayoutText(const ClsString& text, bool fit);
    // Grows or shrinks both fonts to the one size at which every text fits the
    // view, so that all pages of a song show alike; the caller reads the
    // lyric font's size. The last text stays laid out, scaled to that size.
    void FitPages(const ClsList<ClsString>& texts);
    bool Draw(ClsViewDraw* node) override;

    const ClsList<ClsLyricLine>& Lines() const { return lines; }
    int32_t TotalHeight() const { return totalHeight; }
    const ClsFont& LyricFont() const { return lyricFont; }
    const ClsFont& ChordFont() const { return chordFont; }

    // Set by the owner before laying out; it marks the view dirty after.
    bool chordsVisible = false;
    // Semitones, applied to the chord names only.
    int32_t transposition = 0;
    bool sharps = false;

private:
    // The font the line text is set in: bold when the chords are hidden.
    const ClsFont& TextFont() const { return chordsVisible ? lyricFont : chordFont; }
    ClsString ChordName(const ClsLyricChord& chord) const;
    void EndLine(ClsLyricLine& line, int32_t penX);
    void ShrinkToView();
    // Both fonts and the laid-out page.
    void Scale(float factor);
    void DrawLine(ClsViewDraw* node, const ClsLyricLine& line, int32_t& y) const;

    ClsFont lyricFont;
    ClsFont chordFont;
    ClsColour colour;
    ClsList<ClsLyricLine> lines;
    int32_t totalHeight = 0;
};

// The lyrics view's transient child, marked once it fades out for good.
class ClsLyricViewEx : public ClsLyricView
{
public:
    bool removing = false;
};

// The pixels a line of the font takes: 1.2 times the loaded face's size.
int32_t LyricLineHeight(const ClsFont& font);
