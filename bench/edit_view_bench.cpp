// A keystroke in the lyric editor and the display list rebuilt after it, on a
// 5,000-character lyric with chords, caret in the middle; beside the rebuild
// alone, so that the cost of the edit itself shows as the difference. Each
// iteration types a character and takes it back with Backspace, rebuilding
// after each: two keystrokes.
#include "platform/UiFolder.h"
#include "graphics/Draw.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/EditView.h"
#include "toolkit/Theme.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
constexpr int32_t lyricLength = 5000;

struct Editor
{
    Editor()
    {
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetUpTheme();
        root = ClsPointer<ClsView>::FromObject(new ClsView());
        root->SetSize(1920, 1080, 0, 0, 0);
        field = ClsPointer<ClsEditView>::FromObject(new ClsEditView());
        field->SetSize(1800, 1000, 0, 0, 0);
        field->SetMultiLine(true);
        field->LoadDefaultFont();
        if (!root->AddChild(field)) std::abort();
        std::string lyric;
        const std::string line = "[G]Amazing [D/F#]grace, how [Em]sweet the [C]sound\n";
        while (lyric.size() < lyricLength)
            lyric += line;
        lyric.resize(lyricLength);
        if (!field->SetText(ClsString::FromText(lyric.c_str())) || !field->Focus()) std::abort();
        // Without its font every glyph would measure 0 and the list be cheaper.
        uint64_t hit = 0;
        if (!field->HitTest(300, 15, &hit) || hit == 0) std::abort();
        for (int32_t i = 0; i < lyricLength / 2; ++i)
            field->OnKey(ClsKeyboardManager::keyRight, false, false);
    }

    int64_t Rebuild()
    {
        auto node =
            std::make_unique<ClsViewDraw>(ClsAnimatedValue(1.0), ClsAnimatedValue(0), ClsAnimatedValue(0),
                                          ClsAnimatedValue(1920), ClsAnimatedValue(1080));
        ClsView::BuildDraws(*root, node.get());
        return static_cast<int64_t>(node->draws.count);
    }

    ClsPointer<ClsView> root;
    ClsPointer<ClsEditView> field;
};

Editor& SharedEditor()
{
    static Editor editor;
    return editor;
}

void BM_KeystrokeAndRebuild(benchmark::State& state)
{
    Editor& editor = SharedEditor();
    ClsString typed = ClsString::FromText("a");
    for (auto _ : state)
    {
        editor.field->OnText(&typed);
        benchmark::DoNotOptimize(editor.Rebuild());
        editor.field->OnKey(ClsKeyboardManager::keyBackspace, false, false);
        benchmark::DoNotOptimize(editor.Rebuild());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["draws"] = static_cast<double>(editor.Rebuild());
}
BENCHMARK(BM_KeystrokeAndRebuild)->Unit(benchmark::kMicrosecond);

void BM_RebuildOnly(benchmark::State& state)
{
    Editor& editor = SharedEditor();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(editor.Rebuild());
        benchmark::DoNotOptimize(editor.Rebuild());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RebuildOnly)->Unit(benchmark::kMicrosecond);
} // namespace
