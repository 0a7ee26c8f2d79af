// Font faces beside bare FreeType and cairo: glyphs loaded and rendered
// without a cache, a long lyric line drawn from the cache (with and without
// its shadow), and the gamma blend of small text against the three powers
// per byte that the rule states. The last benchmark plays a song's pages on
// two windows and reports the glyph cache's hit rate.
#include "platform/UiFolder.h"
#include "graphics/FontFace.h"
#include "graphics/Surface.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <ft2build.h>
#include <string>
#include <vector>
#include FT_FREETYPE_H

namespace
{
// Used as the text colour in all three blending paths, and raised to the 1.6 power channel by
// channel in GammaBlendPowers.
const uint8_t white[3] = {255, 255, 255};
// Its 52 letters are why the uncached benchmarks count 52 items per iteration.
constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The cairo surface in LyricLineCairo wraps the backdrop's own pixels, so it is created with these
// same dimensions.
constexpr int32_t surfaceWidth = 1920;
constexpr int32_t surfaceHeight = 600;
// Lines are spaced 1.2 times this, 86.4 px, so the five lyric lines span about 432 px and fit the
// 600 px backdrop.
constexpr int32_t lyricSize = 72;
constexpr int32_t glyphsPerLine = 40;

// Resolved each time it is called, from the folder found beside the executable.
std::string Inter()
{
    return FindUiFolder(ExecutablePath()) + "inter-regular.ttf";
}

// 200 glyphs of lyric text in five lines of 40.
std::vector<std::string> LyricLines()
{
    const std::string verse = "Morning light on quiet hills, we lift our voices high and sing; ";
    // Repeats the verse until there are at least 200 characters, so all five 40-character
    // substrings lie inside the text. Spaces and punctuation count as glyphs.
    std::string text;
    while (text.size() < 5 * glyphsPerLine)
        text += verse;
    std::vector<std::string> lines;
    for (int32_t i = 0; i < 5; ++i)
        lines.push_back(text.substr(static_cast<size_t>(i) * glyphsPerLine, glyphsPerLine));
    return lines;
}

ClsSurface Backdrop()
{
    ClsSurface surface;
    // Aborts the whole run rather than let a benchmark draw into a surface that failed to
    // allocate.
    if (!surface.Create(surfaceWidth, surfaceHeight)) abort();
    // Opaque fill, so every blend starts over the same fully covered background.
    surface.FillRect(0, 0, surfaceWidth, surfaceHeight, 40, 60, 90, 255);
    return surface;
}

void UncachedOurs(benchmark::State& state)
{
    const std::string file = Inter();
    // The registered arguments are 16 and 96, so both a small size and a large size are timed.
    const auto size = static_cast<int32_t>(state.range(0));
    ClsFontFace face;
    for (auto _ : state)
    {
        // A fresh face each time, its closing and opening left out of the time.
        state.PauseTiming();
        // The same face object is loaded again on every pass, inside the paused section.
        if (!face.Load(file.c_str(), size)) abort();
        state.ResumeTiming();
        for (const char* c = alphabet; *c; ++c)
            benchmark::DoNotOptimize(face.GetGlyph(static_cast<uint8_t>(*c), 1));
    }
    // 52 is the length of the alphabet string.
    state.SetItemsProcessed(state.iterations() * 52);
}

void UncachedFreeType(benchmark::State& state)
{
    const std::string file = Inter();
    const auto size = static_cast<int32_t>(state.range(0));
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Both handles are null on the first pass, so only later passes free the previous pair
        // before timing resumes.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
        // FT_Set_Char_Size takes 26.6 fixed point, so the size is multiplied by 64. Resolution 0
        // selects FreeType's default of 72 dpi, so points equal pixels and the size matches the
        // one given to ClsFontFace.
        if (FT_Init_FreeType(&library) || FT_New_Face(library, file.c_str(), 0, &face) ||
            FT_Set_Char_Size(face, 0, size * 64, 0, 0))
            abort();
        state.ResumeTiming();
        for (const char* c = alphabet; *c; ++c)
        {
            // FT_LOAD_RENDER makes each call rasterize as well as load, which puts it on a par
            // with GetGlyph.
            FT_Load_Char(face, static_cast<uint8_t>(*c), FT_LOAD_RENDER);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * 52);
}

void LyricLineOurs(benchmark::State& state)
{
    // Argument 0 draws plain text and argument 1 draws it with a shadow.
    const bool shadow = state.range(0) != 0;
    ClsFontFace face;
    if (!face.Load(Inter().c_str(), lyricSize)) abort();
    ClsSurface surface = Backdrop();
    std::vector<ClsString> lines;
    for (const std::string& line : LyricLines())
        lines.push_back(ClsString::FromText(line.c_str()));
    for (auto _ : state)
    {
        float y = 0;
        for (const ClsString& line : lines)
        {
            float width = 0;
            float height = 0;
            // The measured width and height are written out but not used.
            face.DrawText(surface, line, 20, y, white, 255, shadow, 0, width, height);
            y += lyricSize * 1.2f;
        }
        benchmark::DoNotOptimize(surface.pixels);
    }
    state.SetItemsProcessed(state.iterations() * 5 * glyphsPerLine);
}

// cairo draws into the same kind of buffer; the shadow case draws the text a
// second time at the shadow's offset, which is less work than a blurred shadow.
void LyricLineCairo(benchmark::State& state)
{
    const bool shadow = state.range(0) != 0;
    ClsSurface backdrop = Backdrop();
    FT_Library library;
    FT_Face ftFace;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, Inter().c_str(), 0, &ftFace)) abort();
    // Pixels and stride are taken from the ClsSurface, which owns the memory and outlives every
    // cairo object released below.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(backdrop.pixels, CAIRO_FORMAT_ARGB32, surfaceWidth,
                                                                   surfaceHeight, static_cast<int>(backdrop.stride));
    cairo_t* cairo = cairo_create(surface);
    cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    cairo_set_font_face(cairo, fontFace);
    cairo_set_font_size(cairo, lyricSize);
    const std::vector<std::string> lines = LyricLines();
    for (auto _ : state)
    {
        // cairo_move_to places the baseline, so the first line starts one size down.
        double y = lyricSize;
        for (const std::string& line : lines)
        {
            if (shadow)
            {
                // The shadow is drawn before the white text so the text lands on top of it.
                cairo_set_source_rgba(cairo, 0, 0, 0, 164.0 / 255);
                cairo_move_to(cairo, 23, y + 3);
                cairo_show_text(cairo, line.c_str());
            }
            cairo_set_source_rgb(cairo, 1, 1, 1);
            cairo_move_to(cairo, 20, y);
            cairo_show_text(cairo, line.c_str());
            y += lyricSize * 1.2;
        }
        // Makes sure cairo's drawing is in the shared pixels before they are handed to
        // DoNotOptimize.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(backdrop.pixels);
    }
    state.SetItemsProcessed(state.iterations() * 5 * glyphsPerLine);
    // The cairo objects are released before the FreeType face and library they draw with.
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(fontFace);
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);
}

// The glyphs of small text, to blend over and over.
std::vector<ClsGlyphRecord*> SmallGlyphs(ClsFontFace& face)
{
    if (!face.Load(Inter().c_str(), 20)) abort();
    // The records belong to the face, so the caller must keep the face alive as long as it uses
    // these pointers.
    std::vector<ClsGlyphRecord*> glyphs;
    for (const char* c = alphabet; *c; ++c)
        glyphs.push_back(face.GetGlyph(static_cast<uint8_t>(*c), 1));
    return glyphs;
}

// Blends the small glyphs side by side, over and over, with blend(glyph, surface, x).
template <typename Blend> void BlendSmallGlyphs(benchmark::State& state, Blend&& blend)
{
    ClsFontFace face;
    // The face is declared first, so the glyph pointers it owns stay valid throughout the loop.
    const std::vector<ClsGlyphRecord*> glyphs = SmallGlyphs(face);
    ClsSurface surface = Backdrop();
    for (auto _ : state)
    {
        int32_t x = 10;
        for (const ClsGlyphRecord* glyph : glyphs)
        {
            blend(*glyph, surface, x);
            // At 14 px per glyph, the 52 glyphs end with the last one at x = 724, well inside the
            // surface.
            x += 14;
        }
        benchmark::DoNotOptimize(surface.pixels);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(glyphs.size()));
}

void GammaBlendOurs(benchmark::State& state)
{
    BlendSmallGlyphs(state, [](const ClsGlyphRecord& glyph, ClsSurface& surface, int32_t x) {
        // Baseline at y = 40, with alpha 230 against the weight of 231 used in GammaBlendPowers.
        ClsFontFace::BlendGlyphSmall(glyph.bitmap, surface, x, 40, glyph.bitmapLeft, -glyph.bitmapTop, white, 230);
    });
}

// The rule as it stands: three powf per channel of every partly covered pixel.
void GammaBlendPowers(benchmark::State& state)
{
    BlendSmallGlyphs(state, [](const ClsGlyphRecord& glyph, ClsSurface& surface, int32_t x) {
        const ClsGlyphBitmap& bitmap = glyph.bitmap;
        for (int32_t j = 0; j < bitmap.rows; ++j)
        {
            // The row starts at the glyph's top edge: the baseline at 40 minus bitmapTop, plus the
            // row index.
            uint8_t* row = surface.DevicePixel(x + glyph.bitmapLeft, 40 - glyph.bitmapTop + j);
            for (int32_t k = 0; k < bitmap.width; ++k)
            {
                // Coverage 255 gives (231 × 255) >> 8 = 230. Coverage 1 gives 231 >> 8 = 0, and
                // that pixel is skipped.
                const uint32_t w = (231u * bitmap.bytes[j * bitmap.pitch + k]) >> 8;
                if (w == 0) continue;
                uint8_t* pixel = row + k * 4;
                for (int channel = 0; channel < 3; ++channel)
                {
                    // For a channel at 40 with w = 230: 40^1.6 ≈ 366 and 255^1.6 ≈ 7086. Then (366
                    // × 25 + 7086 × 230) / 256 ≈ 6402, and 6402^0.625 ≈ 239. The 0.625 exponent is
                    // 1/1.6, which undoes the first power.
                    const float mixed = (powf(pixel[channel], 1.6f) * static_cast<float>(255 - w) +
                                         powf(white[channel], 1.6f) * static_cast<float>(w)) /
                                        256;
                    pixel[channel] = static_cast<uint8_t>(static_cast<int32_t>(powf(mixed, 0.625f)));
                }
                // The backdrop is opaque, so each blended pixel is written back fully opaque.
                pixel[3] = 255;
            }
        }
    });
}

// A song of 60 pages, each shown with a 15-frame fade on the operator's
// preview (24 px) and the projector (72 px, shadowed), each window drawing with
// its own faces as its render thread does.
void SongOnTwoWindows(benchmark::State& state)
{
    const std::vector<std::string> verses = {
        "Morning light on quiet hills", "we lift our voices high and sing", "Every valley, every shore",
        "Echoes with the joy we bring",  "Gather round the open door",      "Hearts are warm and hands are free",
    };
    std::vector<ClsString> pages;
    for (int32_t page = 0; page < 60; ++page)
        pages.push_back(ClsString::FromText((verses[page % verses.size()] + "\n" +
                                             verses[(page * 7 + 1) % verses.size()])
                                                .c_str()));
    ClsFontFaceCounts counts;
    for (auto _ : state)
    {
        ClsFontFace preview;
        ClsFontFace projector;
        // Faces are made new on each pass, so their counts start at zero for that song.
        if (!preview.Load(Inter().c_str(), 24) || !projector.Load(Inter().c_str(), 72)) abort();
        ClsSurface surface = Backdrop();
        for (const ClsString& page : pages)
            for (int32_t frame = 0; frame < 15; ++frame)
            {
                float width = 0;
                float height = 0;
                // Alpha 17 × frame climbs from 0 at frame 0 to 238 at frame 14.
                preview.DrawText(surface, page, 10, 10, white, static_cast<uint8_t>(17 * frame), false, 0, width,
                                 height);
                projector.DrawText(surface, page, 10, 100, white, static_cast<uint8_t>(17 * frame), true, 0, width,
                                   height);
            }
        // Overwritten on each pass and summed over both faces. With one iteration, the counts
        // cover exactly one song.
        counts = preview.Counts();
        counts.glyphLookups += projector.Counts().glyphLookups;
        counts.glyphLoads += projector.Counts().glyphLoads;
    }
    state.counters["lookups"] = static_cast<double>(counts.glyphLookups);
    state.counters["loads"] = static_cast<double>(counts.glyphLoads);
    // Every lookup that did not need a load is counted as a hit.
    state.counters["hit_rate"] = 1.0 - static_cast<double>(counts.glyphLoads) / counts.glyphLookups;
}
} // namespace

BENCHMARK(UncachedOurs)->Arg(16)->Arg(96);
BENCHMARK(UncachedFreeType)->Arg(16)->Arg(96);
BENCHMARK(LyricLineOurs)->Arg(0)->Arg(1);
BENCHMARK(LyricLineCairo)->Arg(0)->Arg(1);
BENCHMARK(GammaBlendOurs);
BENCHMARK(GammaBlendPowers);
// A single iteration, so the counters describe one play of the song.
BENCHMARK(SongOnTwoWindows)->Iterations(1);
