// A face is unloaded (library, ftFace null, caches empty) or loaded (both set,
// pixelSize the size it was sized to). Only the thread that owns the face
// touches it; nothing here takes a lock.

#include "graphics/FontFace.h"

#include "foundation/Log.h"

#include <cstdlib>
#include <cstring>
#include <ft2build.h>
#include <utility>
#include FT_FREETYPE_H

namespace
{
// 26.6 fixed point, as FreeType counts sizes and advances.
constexpr float fixedOne = 64.0f;
constexpr float lineSpacing = 1.2f;

bool IsBlank(uint32_t codePoint)
{
    return codePoint == ' ' || codePoint == '\t';
}

bool IsLineBreak(uint32_t codePoint)
{
    return codePoint == '\r' || codePoint == '\n';
}

// Walks the text's lines: lineEnded(start, end, width) for every line that a
// line break or the width ends, with the byte range of its text, and
// lastLine(start, end, width) for the line left open at the end.
template <typename Ended, typename Last>
void WalkLines(ClsFontFace& face, const ClsString& text, float limit, Ended&& lineEnded, Last&& lastLine)
{
    uint64_t lineStart = 0;
    uint64_t lineEnd = 0;
    float lineWidth = 0;
    // The current code point spans the bytes from at to next.
    uint64_t at = 0;
    uint64_t next = 0;
    uint32_t codePoint = text.NextCodePoint(next);
    while (codePoint != 0)
    {
        if (IsLineBreak(codePoint))
        {
            lineEnded(lineStart, lineEnd, lineWidth);
            lineStart = lineEnd = at = next;
            lineWidth = 0;
            codePoint = text.NextCodePoint(next);
            continue;
        }
        const bool blank = IsBlank(codePoint);
        const uint64_t runStart = at;
        float runWidth = 0;
        do
        {
            runWidth += face.GetAdvance(codePoint);
            at = next;
            codePoint = text.NextCodePoint(next);
        } while (codePoint != 0 && !IsLineBreak(codePoint) && IsBlank(codePoint) == blank);
        if (blank && lineWidth + runWidth > limit)
        {
            // Blanks that do not fit end the line and vanish.
            lineEnded(lineStart, lineEnd, lineWidth);
            lineStart = lineEnd = at;
            lineWidth = 0;
            continue;
        }
        if (!blank && lineWidth > 0 && lineWidth + runWidth > limit)
        {
            lineEnded(lineStart, lineEnd, lineWidth);
            lineStart = runStart;
            lineWidth = 0;
        }
        lineEnd = at;
        lineWidth += runWidth;
    }
    lastLine(lineStart, lineEnd, lineWidth);
}

// Thread-local faces; whatever a thread leaves is freed when it exits.
struct ClsThreadFace
{
    ClsString fileName;
    int32_t pixelSize = 0;
    ClsFontFace* face = nullptr;
};

class ClsThreadFaces
{
public:
    ~ClsThreadFaces() { Free(); }
    void Free()
    {
        while (faces.head)
            delete faces.PopFront().face;
    }
    ClsList<ClsThreadFace> faces;
};

thread_local ClsThreadFaces threadFaces;
} // namespace

ClsGlyphRecord::~ClsGlyphRecord()
{
    free(bitmap.bytes);
    free(shadow.bytes);
}

ClsFontFace::~ClsFontFace()
{
    Unload();
}

bool ClsFontFace::Load(const char* fileName, int32_t size)
{
    Unload();
    FT_Library created = nullptr;
    FT_Error error = FT_Init_FreeType(&created);
    if (error == 0)
    {
        library = created;
        error = FT_New_Face(library, fileName, 0, &ftFace);
    }
    if (error != 0) return FailLoad("Error: Could not create font face", error, fileName);
    error = FT_Set_Char_Size(ftFace, 0, static_cast<FT_F26Dot6>(size) * 64, 0, 0);
    if (error != 0) return FailLoad("Error: Could not set font char size", error, fileName);
    pixelSize = size;
    loaded = true;
    return true;
}

bool ClsFontFace::FailLoad(const char* what, int error, const char* fileName)
{
    ClsLog::Printf("%s: 0x%02lx\n", what, static_cast<unsigned long>(error));
    // The code alone does not say which of the UI's fonts is missing.
    ClsLog::Printf("Font file: %s\n", fileName);
    Unload();
    return false;
}

void ClsFontFace::Unload()
{
    // A load that failed halfway leaves a library or a face behind, not
    // marked loaded; they are closed all the same.
    if (ftFace) FT_Done_Face(ftFace);
    if (library) FT_Done_FreeType(library);
    ftFace = nullptr;
    library = nullptr;
    loaded = false;
    EmptyCaches();
}

void ClsFontFace::EmptyCaches()
{
    for (const auto* node = std::as_const(glyphCache).First(); node; node = std::as_const(glyphCache).Next(node))
        delete node->value;
    glyphCache.Clear();
    metricCache.Clear();
}

ClsGlyphMetrics ClsFontFace::GetGlyphMetrics(uint32_t codePoint)
{
    if (!loaded) return {};
    ++counts.metricLookups;
    ClsMap<uint32_t, ClsGlyphMetrics>::Node* node = nullptr;
    if (metricCache.Find(codePoint, node)) return node->value;
    ++counts.metricLoads;
    const FT_Error error = FT_Load_Char(ftFace, codePoint, FT_LOAD_DEFAULT);
    if (error != 0) ClsLog::Printf("Error: Could not load font char: 0x%02lx", static_cast<unsigned long>(error));
    const FT_GlyphSlot glyph = ftFace->glyph;
    const ClsGlyphMetrics metrics{glyph->metrics.height / fixedOne, glyph->advance.x / fixedOne};
    *metricCache.Slot(codePoint) = metrics;
    return metrics;
}

float ClsFontFace::MeasureWrappedHeight(const ClsString& text, float width)
{
    if (!loaded) return 0;
    const float lineHeight = pixelSize * lineSpacing;
    float height = lineHeight;
    WalkLines(
        *this, text, width, [&](uint64_t, uint64_t, float) { height += lineHeight; },
        [](uint64_t, uint64_t, float) {});
    return height;
}

void ClsFontFace::WrapLines(const ClsString& text, int32_t width, ClsList<ClsWrappedLine>& lines)
{
    lines.Clear();
    if (!ftFace) return;
    const auto emit = [&](uint64_t start, uint64_t end, float lineWidth) {
        lines.Append({text.Mid(start, end - start), lineWidth});
    };
    WalkLines(*this, text, static_cast<float>(width), emit, [&](uint64_t start, uint64_t end, float lineWidth) {
        if (end > start) emit(start, end, lineWidth);
    });
}

ClsGlyphRecord* ClsFontFace::GetGlyph(uint32_t codePoint, int32_t scale)
{
    if (!ftFace) return nullptr;
    ++counts.glyphLookups;
    ClsMap<uint32_t, ClsGlyphRecord*>::Node* node = nullptr;
    if (glyphCache.Find(codePoint, node)) return node->value;
    ++counts.glyphLoads;
    const FT_Error error = FT_Load_Char(ftFace, codePoint, FT_LOAD_RENDER);
    if (error != 0) ClsLog::Printf("Error: Could not load font char: 0x%02lx", static_cast<unsigned long>(error));
    const FT_GlyphSlot glyph = ftFace->glyph;
    const FT_Bitmap& source = glyph->bitmap;
    auto* record = new ClsGlyphRecord;
    // Only 8-bit grey coverage is blended; a bitmap of another kind (an
    // embedded 1-bit or colour strike) keeps its advance and draws nothing.
    if (source.pixel_mode == FT_PIXEL_MODE_GRAY && source.buffer && source.pitch >= static_cast<int>(source.width))
    {
        const size_t bytes = static_cast<size_t>(source.pitch) * source.rows;
        record->bitmap = {static_cast<int32_t>(source.rows), static_cast<int32_t>(source.width), source.pitch,
                          source.num_grays, source.pixel_mode, static_cast<uint8_t*>(malloc(bytes))};
        if (record->bitmap.bytes)
            memcpy(record->bitmap.bytes, source.buffer, bytes);
        else
            record->bitmap = {};
    }
    record->bitmapLeft = glyph->bitmap_left;
    record->bitmapTop = glyph->bitmap_top;
    record->advance = glyph->advance.x / (fixedOne * scale);
    record->topValue = -record->bitmapTop / (fixedOne * scale);
    *glyphCache.Slot(codePoint) = record;
    return record;
}

ClsFontFace* GetThreadFontFace(const ClsString& fileName, int32_t pixelSize)
{
    for (auto* node = threadFaces.faces.head; node; node = node->next)
        if (node->value.pixelSize == pixelSize && node->value.fileName.Equals(fileName)) return node->value.face;
    auto* face = new ClsFontFace;
    // A file that cannot be opened was logged; its face stays listed, so the
    // file is not tried again for every draw.
    face->Load(fileName.CStr(), pixelSize);
    threadFaces.faces.Append({fileName, pixelSize, face});
    return face;
}

void FreeThreadFontFaces()
{
    threadFaces.Free();
}
