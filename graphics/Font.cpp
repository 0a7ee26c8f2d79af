// The shared face cache maps {file, size} to {use count, face}: an entry
// lives from the first handle that acquires its pair to the release of the
// last, and its face is loaded while it lives (or failed to load and stays
// unloaded). Core thread only; no lock.

#include "graphics/Font.h"

#include "foundation/Map.h"
#include "graphics/FontFace.h"

namespace
{
// Keys are equal only when both the size and the file name match; the hash mixes both, so equal
// keys always hash alike.
struct ClsFontKey
{
    ClsString fileName;
    int32_t pixelSize = 0;

    uint64_t Hash() const { return fileName.Hash() * static_cast<uint64_t>(static_cast<int64_t>(pixelSize)); }
    bool Equals(const ClsFontKey& other) const
    {
        return pixelSize == other.pixelSize && fileName.Equals(other.fileName);
    }
};

// One cache entry: useCount counts the handles holding face, which the entry owns and deletes with
// the last release.
struct ClsSharedFace
{
    int32_t useCount = 0;
    ClsFontFace* face = nullptr;
    bool operator==(const ClsSharedFace& other) const { return face == other.face; }
};

ClsMap<ClsFontKey, ClsSharedFace>& SharedFaces()
{
    static ClsMap<ClsFontKey, ClsSharedFace> faces;
    return faces;
}

bool EndsLine(uint32_t codePoint)
{
    return codePoint == '\r' || codePoint == '\n';
}
} // namespace

uint64_t SharedFontFaceCount()
{
    return SharedFaces().Count();
}

void ClsFont::Acquire(const ClsString& file, int32_t size)
{
    if (face) return;
    fileName = file;
    pixelSize = size;
    // fileName and pixelSize are stored first because Release rebuilds the key from them. A pair
    // that is not cached yet gets an entry whose face is still null.
    ClsSharedFace* shared = SharedFaces().Slot(ClsFontKey{fileName, pixelSize});
    if (!shared->face)
    {
        shared->face = new ClsFontFace;
        // A file that cannot be opened is logged by the face, which stays
        // cached and measures everything as 0.
        shared->face->Load(fileName.CStr(), pixelSize);
    }
    ++shared->useCount;
    face = shared->face;
}

void ClsFont::Release()
{
    if (!face) return;
    ClsMap<ClsFontKey, ClsSharedFace>::Node* node = nullptr;
    // Only the last release of a pair, the one that brings its count to 0, deletes the face and
    // removes the entry; earlier releases just count down.
    if (SharedFaces().Find(ClsFontKey{fileName, pixelSize}, node) && --node->value.useCount == 0)
    {
        delete node->value.face;
        SharedFaces().RemoveNode(node);
    }
    // The name and size stay, so SetSize can reopen the file, and a second Release returns at
    // once.
    face = nullptr;
}

bool ClsFont::SetSize(int32_t size)
{
    // The same size returns true at once, even for a handle with no file or no face.
    if (size == pixelSize) return true;
    if (fileName.IsEmpty()) return false;
    Release();
    // Release must come first, because Acquire keeps a face it already holds. The name is copied
    // because Acquire takes it by reference and assigns it to fileName.
    const ClsString file = fileName;
    Acquire(file, size);
    return true;
}

bool ClsFont::HasLoadedFace() const
{
    return face && face->IsLoaded();
}

int32_t ClsFont::GetTextWidth(const ClsString& text) const
{
    if (!HasLoadedFace()) return 0;
    float widest = 0;
    float line = 0;
    uint64_t index = 0;
    for (uint32_t codePoint = text.NextCodePoint(index); codePoint != 0;
         codePoint = text.NextCodePoint(index))
    {
        // A CR or LF restarts the line at 0. For "ab\nc" with advances 5, 6 and 7, the lines reach
        // 11 and 7, so the width is 11.
        line = EndsLine(codePoint) ? 0 : line + face->GetAdvance(codePoint);
        if (line > widest) widest = line;
    }
    return static_cast<int32_t>(widest);
}

int32_t ClsFont::GetTextHeight(const ClsString& text) const
{
    if (!HasLoadedFace()) return 0;
    float tallest = 0;
    uint64_t index = 0;
    for (uint32_t codePoint = text.NextCodePoint(index); codePoint != 0;
         codePoint = text.NextCodePoint(index))
    {
        const float height = face->GetGlyphMetrics(codePoint).height;
        if (height > tallest) tallest = height;
    }
    return static_cast<int32_t>(tallest);
}

int32_t ClsFont::GetWrappedHeight(const ClsString& text, int32_t width) const
{
    if (!HasLoadedFace()) return 0;
    return static_cast<int32_t>(face->MeasureWrappedHeight(text, static_cast<float>(width)));
}

void ClsFontText::SetFont(ClsFont* newFont)
{
    // Setting the same font again keeps the measurements; any other font, null included, is
    // measured at once, and null gives 0 by 0.
    if (newFont == font.Object()) return;
    font = ClsPointer<ClsFont>::FromUnowned(newFont);
    Measure();
}

void ClsFontText::SetText(const ClsString& newText)
{
    if (newText.Equals(text)) return;
    text = newText;
    // Without a font the sizes are already 0, as the defaults and SetFont(nullptr) leave them, so
    // there is nothing to measure.
    if (font.Object()) Measure();
}

void ClsFontText::Measure()
{
    ClsFont* held = font.Object();
    width = held ? held->GetTextWidth(text) : 0;
    height = held ? held->GetTextHeight(text) : 0;
}
