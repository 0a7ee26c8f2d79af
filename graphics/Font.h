#pragma once

#include "foundation/Pointer.h"
#include "foundation/String.h"

#include <cstdint>

class ClsFontFace;

// A view's handle on a face shared by every handle with the same file and
// pixel size. The shared faces live in one process-wide cache with use
// counts, used on the core thread only and without a lock; render threads
// never touch it. Faces there are loaded at the logical size.
class ClsFont
{
public:
    ClsFont() = default;
    ClsFont(const ClsFont&) = delete;
    ClsFont& operator=(const ClsFont&) = delete;
    ~ClsFont() { Release(); }

    // A handle that already holds a face keeps it, whatever is asked. A file
    // that cannot be opened still gives a face: it measures everything as 0.
    void Acquire(const ClsString& file, int32_t size);
    void Release();
    // False for a handle that never named a file.
    bool SetSize(int32_t size);

    // The widest line's summed advances (lines end at CR and at LF), truncated.
    int32_t GetTextWidth(const ClsString& text) const;
    // The tallest glyph of the text, truncated.
    int32_t GetTextHeight(const ClsString& text) const;
    // The height of the text wrapped to width (ClsFontFace's wrapping),
    // truncated; 0 for a handle without a loaded face.
    int32_t GetWrappedHeight(const ClsString& text, int32_t width) const;

    const ClsString& FileName() const { return fileName; }
    int32_t PixelSize() const { return pixelSize; }
    ClsFontFace* Face() const { return face; }

private:
    bool HasLoadedFace() const;

    ClsString fileName;
    int32_t pixelSize = 0;
    ClsFontFace* face = nullptr;
};

// The number of distinct {file, size} faces the shared cache holds.
uint64_t SharedFontFaceCount();

// A text bound to a font, with its measurements kept so that views lay it out
// without measuring again. They are refreshed only by SetFont and SetText: a
// change of the font's size does not reach them. The view that embeds the
// font owns it; the text only points at it.
class ClsFontText
{
public:
    void SetFont(ClsFont* newFont);
    void SetText(const ClsString& newText);
    // Measures again with the font as it stands, after its size changed.
    void Remeasure() { Measure(); }

    const ClsString& Text() const { return text; }
    ClsFont* Font() const { return font.Object(); }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }

private:
    void Measure();

    ClsPointer<ClsFont> font;
    ClsString text;
    int32_t width = 0;
    int32_t height = 0;
};
