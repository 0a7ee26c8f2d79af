// The display's path to the screen: from a rebuild to the presented frame,
// the hand-over and upload of a 1080p frame (whole, or a small change of it)
// through an X server beside a plain memcpy of it, and the render thread's
// CPU while an animation asks for every frame at once, and while a spinner
// turns.
#include "graphics/Draw.h"
#include "graphics/ShapeDraw.h"
#include "XEventLoop.h"
#include "platform/EventLoop.h"
#include "platform/SdlWindow.h"
#include "platform/TickClock.h"
#include "toolkit/Display.h"
#include "toolkit/DisplayView.h"
#include "toolkit/SpinnerView.h"
#include "toolkit/Theme.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t fullWidth = 1920;
constexpr int32_t fullHeight = 1080;

class FillView : public ClsDisplayView
{
public:
    bool Draw(ClsViewDraw* node) override
    {
        ClsColour colour;
        colour.FromRgb(30, 60, 90);
        ClsAnimatedValue opacity(255.0);
        if (endless) opacity.AnimateTo(0.0, 1000000000, ClsAnimatedValue::easeLinear, 0);
        node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0.0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                      colour, opacity));
        return true;
    }
    bool endless = false;
};

// A display whose frames go nowhere; it counts them and the render thread's
// CPU time.
class CountingDisplay : public ClsDisplay
{
public:
    CountingDisplay(FillView& view, int32_t newWidth, int32_t newHeight)
    {
        view.SetSize(newWidth, newHeight, 0, 0, 0);
        {
            std::lock_guard lock(mutex);
            width = newWidth;
            height = newHeight;
        }
        Bind(&view);
    }
    ~CountingDisplay() override { Unbind(); }
    void Stop() { Unbind(); }

    // The first frame, which fills the whole new frame buffer, is not
    // counted in the thread's CPU time.
    void Present(const ClsSurface&, const ClsRect&) override
    {
        std::lock_guard lock(countMutex);
        if (frames == 0) threadStart = ThreadCpu();
        ++frames;
        counted.notify_all();
    }
    void OnThreadStart() override { threadStart = ThreadCpu(); }
    void OnThreadEnd() override { threadCpu = ThreadCpu() - threadStart; }

    void WaitForFrames(uint64_t count)
    {
        std::unique_lock lock(countMutex);
        counted.wait(lock, [&] { return frames >= count; });
    }
    uint64_t Frames()
    {
        std::lock_guard lock(countMutex);
        return frames;
    }

    double threadCpu = 0;

private:
    static double ThreadCpu()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    std::mutex countMutex;
    std::condition_variable counted;
    uint64_t frames = 0;
    double threadStart = 0;
};

void BM_RebuildToPresentedFrame(benchmark::State& state)
{
    const int32_t size = static_cast<int32_t>(state.range(0));
    // The frames come one after another here; the clock moves past the
    // pacing before each, so that only the work is measured.
    UseManualTickClock(1000000);
    FillView view;
    CountingDisplay display(view, size * 16 / 9, size);
    uint64_t presented = 0;
    for (auto _ : state)
    {
        AdvanceTickClock(ClsDisplayThread::framePacingMs);
        display.Rebuild();
        display.WaitForFrames(++presented);
    }
    display.Stop();
    UseSystemTickClock();
}
BENCHMARK(BM_RebuildToPresentedFrame)->Arg(480)->Arg(1080)->Unit(benchmark::kMicrosecond)->UseRealTime();

class IdleHandler : public ClsWindowHandler
{
public:
    void OnWindowResized(int32_t, int32_t) override {}
    void OnPointerDown(int32_t, int32_t, uint32_t) override {}
    void OnPointerMove(int32_t, int32_t, uint32_t) override {}
    void OnPointerUp(int32_t, int32_t, uint32_t) override {}
    void OnWheel(int32_t, int32_t, int32_t) override {}
    void OnKey(int32_t, bool, bool) override {}
    void OnText(const std::string&) override {}
    std::string OnCommand(Command, const std::string&) override { return {}; }
    bool OnCloseRequest() override { return true; }
    void OnMonitorsChanged() override {}
    void OnPlacementRequested() override {}
    int32_t CursorKind() override { return 0; }
};

// A present of a 1080p frame through an X server (run under Xvfb): the whole
// frame, and a change the size of a button (200 x 40) in it, which is all
// that is converted and sent.
void BM_PresentToTheXServer(benchmark::State& state)
{
    const int32_t changeWidth = static_cast<int32_t>(state.range(0));
    const int32_t changeHeight = static_cast<int32_t>(state.range(1));
    if (!StartXEventLoop())
    {
        state.SkipWithError("needs an X server (run under Xvfb)");
        return;
    }
    {
        IdleHandler handler;
        ClsSdlWindow window(handler, false, "bench");
        if (!window.Place({ClsWindowPlacement::Style::Windowed, 0, 0, fullWidth, fullHeight}))
        {
            state.SkipWithError("no window");
        }
        else
        {
            std::vector<uint8_t> frame(size_t(fullWidth) * fullHeight * 4, 0x80);
            window.Present(frame.data(), int64_t(fullWidth) * 4, fullWidth, fullHeight, 0, 0, fullWidth,
                           fullHeight);
            ClsSdlWindow::ShowWaitingFrames();
            for (auto _ : state)
            {
                window.Present(frame.data(), int64_t(fullWidth) * 4, fullWidth, fullHeight, 0, 0, changeWidth,
                               changeHeight);
                ClsSdlWindow::ShowWaitingFrames();
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * changeWidth * changeHeight * 4);
        }
    }
}
BENCHMARK(BM_PresentToTheXServer)
    ->Args({fullWidth, fullHeight})
    ->Args({200, 40})
    ->Unit(benchmark::kMillisecond);

void BM_MemcpyFullFrame(benchmark::State& state)
{
    std::vector<uint8_t> frame(size_t(fullWidth) * fullHeight * 4, 0x80);
    std::vector<uint8_t> copy(frame.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_MemcpyFullFrame)->Unit(benchmark::kMillisecond);

// Shows view on a 720p display for one second after its first frame: the
// render thread's CPU share of one core, and the frames it drew.
void MeasureRenderThread(benchmark::State& state, FillView& view)
{
    CountingDisplay display(view, 1280, 720);
    display.Rebuild();
    display.WaitForFrames(1);
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t frames = display.Frames() - 1;
    display.Stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.counters["cpu_percent_of_core"] = 100.0 * display.threadCpu / wall;
    state.counters["frames_per_s"] = double(frames) / wall;
}

// An endless fade of the whole window.
void BM_AnimationRenderThreadCpu(benchmark::State& state)
{
    for (auto _ : state)
    {
        FillView view;
        view.endless = true;
        MeasureRenderThread(state, view);
    }
}
BENCHMARK(BM_AnimationRenderThreadCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A spinner turning on a still window.
void BM_SpinnerRenderThreadCpu(benchmark::State& state)
{
    SetUpTheme();
    for (auto _ : state)
    {
        FillView view;
        auto spinner = ClsPointer<ClsSpinnerView>::FromObject(new ClsSpinnerView());
        spinner->SetPosition(600, 320, 0, 0, 0);
        spinner->SetSize(80, 80, 0, 0, 0);
        spinner->startTick = TickCountMs();
        view.AddChild(spinner);
        MeasureRenderThread(state, view);
    }
}
BENCHMARK(BM_SpinnerRenderThreadCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
