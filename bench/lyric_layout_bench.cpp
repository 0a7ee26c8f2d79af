// The lyric page layout beside the bare sum of FreeType advances over the
// same words, each advance loaded from the face once and then taken from a
// cache, as the layout's own metric cache does; and the common size of a
// 60-page song.
#include "foundation/List.h"
#include "library/ChordNotation.h"
#include "platform/UiFolder.h"
#include "playback/LyricView.h"
#include "toolkit/Theme.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ft2build.h>
#include <string>
#include <unordered_map>
#include FT_FREETYPE_H

namespace
{

// Times laying out one lyric page against summing FreeType advances over the same page with its
// chords stripped, and fitting 60 pages to a common size. Both layout benchmarks build a
// PageScene, which sets the font folder and theme before loading fonts, then repeat one call per
// iteration. The FreeType benchmark opens the face once and caches each code point's advance on
// first sight, so its timed loop does only lookups and additions.
constexpr int32_t pageCount = 60;

// The page number goes into the first line, so pages built from different numbers differ in text.
ClsString Page(int32_t number)
{
    return ClsString::FromText(
        ("[%B]Morning light on [%4]quiet hills, verse " + std::to_string(number) +
         "\n[%8m]we lift our [%6]voices high\n\n[%4]Every [%B/%3]valley [%1m]sings a[%6]long\n"
         "[%B]till the [%6]night is [%B]gone")
            .c_str());
}

// A lyric page view of the lyric area of a 1920 by 1080 screen.
struct PageScene
{
    PageScene()
    {
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetUpTheme();
        // A failed font load aborts, since nothing could then be measured.
        if (!view->LoadFonts()) abort();
        view->chordsVisible = true;
        view->SetSize(1866, 909, 0, 0, 0);
    }

    ClsPointer<ClsLyricView> view = ClsPointer<ClsLyricView>::FromObject(new ClsLyricView());
};

void LayoutTextOurs(benchmark::State& state)
{
    PageScene scene;
    const ClsString page = Page(1);
    for (auto _ : state)
        scene.view->LayoutText(page, false);
        benchmark::ClobberMemory();
    // Counts the page's full length, chord markers included, as SumOfCachedFreeTypeAdvances does,
    // so both rows report the same bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.Length()));
}

void SumOfCachedFreeTypeAdvances(benchmark::State& state)
{
    const std::string file = FindUiFolder(ExecutablePath()) + "inter-regular.ttf";
    const ClsString page = Page(1);
    const ClsString words = StripChords(page);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The size is in 26.6 fixed point, so 100 * 64 asks for 100 points at FreeType's default
    // resolution; any failure aborts.
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &face) != 0 ||
        FT_Set_Char_Size(face, 0, 100 * 64, 0, 0) != 0)
        abort();
    std::unordered_map<uint32_t, FT_Pos> advances;
    const auto advance = [&](uint32_t codePoint)
    {
        // A code point seen for the first time gets 0 and is loaded once; if loading fails, that 0
        // stays cached and is never retried. The advance is 26.6 fixed point, so >> 6 keeps whole
        // pixels: 640 becomes 10.
        const auto [entry, added] = advances.try_emplace(codePoint, 0);
        if (added && FT_Load_Char(face, codePoint, FT_LOAD_DEFAULT) == 0)
            entry->second = face->glyph->advance.x >> 6;
        return entry->second;
    };
    for (auto _ : state)
    {
        FT_Pos pen = 0;
        uint64_t index = 0;
        for (uint32_t codePoint = words.NextCodePoint(index); codePoint != 0;
             codePoint = words.NextCodePoint(index))
            pen += advance(codePoint);
        benchmark::DoNotOptimize(pen);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.Length()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void FitPagesOfASong(benchmark::State& state)
{
    PageScene scene;
    ClsList<ClsString> pages;
    for (int32_t number = 0; number < pageCount; ++number)
        pages.Append(Page(number));
    for (auto _ : state)
        scene.view->FitPages(pages);
        benchmark::ClobberMemory();
    // Counts the 60 pages fitted in each call.
    state.SetItemsProcessed(state.iterations() * pageCount);
}

} // namespace

BENCHMARK(LayoutTextOurs);
BENCHMARK(SumOfCachedFreeTypeAdvances);
BENCHMARK(FitPagesOfASong)->Unit(benchmark::kMicrosecond);
