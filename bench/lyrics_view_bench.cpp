// The lyrics view of a 1920x1080 window: a lyric change as the core thread
// makes it (a new page child at the arrangement's common size, and the
// removal tick that takes the old one away), beside laying out the same page
// alone, which is the least a change must do; and one cross-fade frame (old
// and new page at half opacity over the gradient, the next line beneath) as
// the render thread draws it from the view's display list, beside the still
// frame of one page.
#include "platform/UiFolder.h"
#include "playback/LyricsView.h"
#include "toolkit/Application.h"
#include "graphics/Draw.h"
#include "toolkit/Theme.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
constexpr int32_t width = 1920;
constexpr int32_t height = 1080;
constexpr int32_t pageCount = 40;

ClsString Page(int32_t number)
{
    return ClsString::FromText(("[%B]Morning light on [%4]quiet hills, verse " + std::to_string(number) +
                                "\n[%8m]we lift our [%6]voices high\n[%4]Every [%B/%3]valley [%1m]sings a[%6]long\n"
                                "[%B]till the [%6]night is [%B]gone")
                                   .c_str());
}

// A lyrics view filling the window, its arrangement's pages known and a
// gradient behind them.
struct Scene
{
    Scene()
    {
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetUpTheme();
        view->SetSize(width, height, 0, ClsAnimatedValue::easeExponentialOut, 1.2);
        view->SetChordsVisible(true);
        ClsList<ClsString> pages;
        for (int32_t number = 1; number <= pageCount; ++number)
            pages.Append(Page(number));
        view->OnPagesChanged(pages);
        view->OnBackgroundChanged(ClsString(), {20, 40, 90}, {80, 20, 60});
        view->OnNextLyricChanged(ClsString::FromText("And every heart will sing"));
        if (view->CommonFontSize() == 0) std::abort();
    }

    // The removal timer posts to the application's core loop.
    ClsApplication application;
    ClsPointer<ClsLyricsView> view = ClsPointer<ClsLyricsView>::FromObject(new ClsLyricsView());
};

void LyricChangeOurs(benchmark::State& state)
{
    Scene scene;
    const ClsString pages[2] = {Page(1), Page(2)};
    int32_t shown = 0;
    for (auto _ : state)
    {
        shown ^= 1;
        scene.view->OnLyricChanged(pages[shown]);
        scene.view->OnMessage(0, 0);
    }
    if (scene.view->Lyrics().count != 1) state.SkipWithError("the old page stayed");
}
BENCHMARK(LyricChangeOurs)->Unit(benchmark::kMicrosecond);

void LyricLayoutAlone(benchmark::State& state)
{
    Scene scene;
    ClsLyricView page;
    if (!page.LoadFonts()) std::abort();
    page.chordsVisible = true;
    const ClsRect area = scene.view->Geometry().lyricArea;
    page.SetSize(area.right - area.left, area.bottom - area.top, 0, ClsAnimatedValue::easeExponentialOut, 1.2);
    page.SetFontSize(scene.view->CommonFontSize());
    const ClsString text = Page(1);
    for (auto _ : state)
        page.LayoutText(text, true);
        benchmark::ClobberMemory();
}
BENCHMARK(LyricLayoutAlone)->Unit(benchmark::kMicrosecond);

// The display list of the view with its newest page at the opacity and the
// page before it, when there is one, at 1 - opacity.
std::unique_ptr<ClsViewDraw> FrameList(ClsLyricsView& view, int32_t pages, double opacity)
{
    for (int32_t number = 1; number <= pages; ++number)
        view.OnLyricChanged(Page(number));
    for (const auto* node = view.Lyrics().head; node; node = node->next)
        node->value->SetAlpha(node->next ? 1.0 - opacity : opacity, 0, ClsAnimatedValue::easeLinear, 1.2);
    view.UpdateAnimations();
    auto list = std::make_unique<ClsViewDraw>(view.alpha, view.x, view.y, view.width, view.height);
    ClsView::BuildDraws(view, list.get());
    return list;
}

void RenderFrames(benchmark::State& state, int32_t pages, double opacity)
{
    Scene scene;
    const std::unique_ptr<ClsViewDraw> list = FrameList(*scene.view, pages, opacity);
    ClsSurface frame;
    if (!frame.Create(width, height)) std::abort();
    for (auto _ : state)
    {
        ClsRect dirty;
        int32_t nextFrameMs = 0;
        list->Render(frame, 255, {0, 0, width, height}, dirty, nextFrameMs);
        benchmark::DoNotOptimize(frame.pixels);
    }
}

void CrossFadeFrameOurs(benchmark::State& state)
{
    RenderFrames(state, 2, 0.5);
}
BENCHMARK(CrossFadeFrameOurs)->Unit(benchmark::kMillisecond);

void StillFrameOurs(benchmark::State& state)
{
    RenderFrames(state, 1, 1.0);
}
BENCHMARK(StillFrameOurs)->Unit(benchmark::kMillisecond);

} // namespace
