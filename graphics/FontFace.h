#pragma once

#include "foundation/List.h"
#include "foundation/Map.h"
#include "foundation/String.h"

#include <cstdint>

class ClsSurface;
struct FT_LibraryRec_;
struct FT_FaceRec_;

// An 8-bit coverage bitmap: row j, column k at bytes[j * pitch + k], for
// k below width. The pitch may exceed the width; the bytes between are not
// coverage.
struct ClsGlyphBitmap
{
    int32_t rows = 0;
    int32_t width = 0;
    int32_t pitch = 0;
    int32_t greyCount = 0;
    uint8_t pixelMode = 0;
    uint8_t* bytes = nullptr;
};

// One rendered glyph of a face, with the blurred copy its shadow is drawn
// from once a shadowed draw has needed it.
struct ClsGlyphRecord
{
    ClsGlyphRecord() = default;
    ClsGlyphRecord(const ClsGlyphRecord&) = delete;
    ClsGlyphRecord& operator=(const ClsGlyphRecord&) = delete;
    ~ClsGlyphRecord();

    ClsGlyphBitmap bitmap;
    ClsGlyphBitmap shadow;
    // From the pen position on the baseline, in the face's pixels, top upwards.
    int32_t bitmapLeft = 0;
    int32_t bitmapTop = 0;
    // In logical pixels of the surface the glyph was first drawn on.
    float advance = 0;
    float topValue = 0;
};

struct ClsGlyphMetrics
{
    float height = 0;
    float advance = 0;
};

struct ClsWrappedLine
{
    ClsString line;
    float width = 0;
};

// How often a face's caches were asked and how often FreeType had to load.
struct ClsFontFaceCounts
{
    uint64_t metricLookups = 0;
    uint64_t metricLoads = 0;
    uint64_t glyphLookups = 0;
    uint64_t glyphLoads = 0;
};

// One font file opened with FreeType at one pixel size, with its caches of
// glyph metrics and rendered glyphs. A face belongs to one thread: it has a
// FreeType library of its own, so faces on different threads share nothing.
// Both caches grow while the face stays loaded and empty when it is loaded
// again or unloaded.
class ClsFontFace
{
public:
    ClsFontFace() = default;
    ClsFontFace(const ClsFontFace&) = delete;
    ClsFontFace& operator=(const ClsFontFace&) = delete;
    ~ClsFontFace();

    // Replaces whatever the face held. A file that cannot be opened or sized
    // is logged and leaves the face unloaded; callers may go on with it, as
    // it then measures 0 and draws nothing.
    bool Load(const char* fileName, int32_t size);
    void Unload();

    // In the face's pixels; {0, 0} when not loaded.
    ClsGlyphMetrics GetGlyphMetrics(uint32_t codePoint);
    float GetAdvance(uint32_t codePoint) { return GetGlyphMetrics(codePoint).advance; }

    // Lines break at CR and at LF (each on its own), and between words where
    // the next word would pass the width; a line is wider only when it is one
    // word. The height counts one line height (1.2 times the pixel size) per
    // line, a trailing line break included; 0 when not loaded.
    float MeasureWrappedHeight(const ClsString& text, float width);
    void WrapLines(const ClsString& text, int32_t width, ClsList<ClsWrappedLine>& lines);

    // y is the top of the line, in logical pixels; colours are three bytes red,
    // green, blue. The caller zeroes width and height first: they add up the
    // advances (less the tightening) and the largest topValue, which stays 0
    // for glyphs that reach above the baseline.
    void DrawText(ClsSurface& surface, const ClsString& text, float x, float y, const uint8_t* colour, uint8_t alpha,
                  bool shadow, int32_t tightening, float& width, float& height);
    void DrawGlyph(ClsSurface& surface, uint32_t codePoint, float x, float y, const uint8_t* colour, uint8_t alpha,
                   bool shadow, float& advance, float& topValue);

    // Bitmap column k lands on device column leftOffset + x * scale + k, row j
    // on device row topOffset + y * scale + j, clipped to the surface.
    // BlendGlyph mixes linearly; BlendGlyphSmall mixes in a gamma of 1.6,
    // which keeps the thin strokes of small text from looking starved.
    static void BlendGlyph(const ClsGlyphBitmap& bitmap, ClsSurface& surface, int32_t x, int32_t y,
                           int32_t leftOffset, int32_t topOffset, const uint8_t* colour, uint8_t alpha);
    static void BlendGlyphSmall(const ClsGlyphBitmap& bitmap, ClsSurface& surface, int32_t x, int32_t y,
                                int32_t leftOffset, int32_t topOffset, const uint8_t* colour, uint8_t alpha);
    // The record's coverage with a margin of blurRadius on every side, blurred
    // by three box blurs that stand in for a Gaussian of that deviation.
    static void MakeShadowBitmap(ClsGlyphRecord& record, int32_t blurRadius);

    bool IsLoaded() const { return loaded; }
    int32_t PixelSize() const { return pixelSize; }
    const ClsFontFaceCounts& Counts() const { return counts; }

    // Text items set the offset and colour before they draw.
    int32_t shadowOffset = 3;
    uint8_t shadowColour[3] = {0, 0, 0};
    int32_t blurRadius = 3;
    int32_t shadowAlpha = 164;

    // The glyph, rendered by FreeType on first use and kept, its advance in
    // logical pixels of the scale it was first asked for; null only when the
    // face is not loaded.
    ClsGlyphRecord* GetGlyph(uint32_t codePoint, int32_t scale);

private:
    // Logs the FreeType error with the file, unloads and returns false.
    bool FailLoad(const char* what, int error, const char* fileName);
    void EmptyCaches();

    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* ftFace = nullptr;
    int32_t pixelSize = 0;
    bool loaded = false;
    ClsMap<uint32_t, ClsGlyphMetrics> metricCache;
    ClsMap<uint32_t, ClsGlyphRecord*> glyphCache;
    ClsFontFaceCounts counts;
};

// The calling thread's face for the file at the size, opened on first use;
// never null (a face that failed to open stays listed and draws nothing).
// Render threads draw with these; two threads never share a face.
ClsFontFace* GetThreadFontFace(const ClsString& fileName, int32_t pixelSize);
// Unloads and deletes the calling thread's faces; a render thread calls it as
// it ends (a thread that does not is cleaned up when it exits).
void FreeThreadFontFaces();
