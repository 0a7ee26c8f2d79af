// An idle program's wake-ups: the GUI thread waiting for its window's
// events, the core loop, the window's render thread and the sound output
// opened with nothing to play, over two quiet seconds after the first frame.
// The counters are the context switches of all the process's threads per
// second and the process's CPU share of one core. Beside it, the same with
// the GUI thread looking again every 16 ms, as a frame-timed wait would.
// Runs under an X server (Xvfb): SDL's dummy video driver has no wait of its
// own and polls every millisecond.
#include "XEventLoop.h"
#include "platform/EventLoop.h"
#include "playback/AudioPlayerUnitWave.h"
#include "toolkit/Application.h"
#include "toolkit/DisplayView.h"
#include "toolkit/DisplayWindows.h"
#include "toolkit/Theme.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

namespace
{
constexpr auto quietStretch = std::chrono::seconds(2);

// Voluntary and involuntary context switches of every thread alive now.
uint64_t ContextSwitches()
{
    uint64_t total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    while (const dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::stoull(line.substr(line.find(':') + 1));
    }
    closedir(tasks);
    return total;
}

double ProcessCpu()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Serves the window's events for half a second, so the window is mapped and
// its first frames shown before the quiet stretch.
void Settle()
{
    int exitCode = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until)
        if (ServeEvents(10, exitCode)) return;
}

// The GUI thread's loop over the quiet stretch, ended by a quit from another
// thread: the program's own, or one that looks again every 16 ms.
void ServeQuietStretch(bool timed)
{
    std::thread quitter(
        []
        {
            std::this_thread::sleep_for(quietStretch);
            PostQuit(0);
        });
    if (!timed)
        RunEventLoop();
    else
    {
        int exitCode = 0;
        while (!ServeEvents(16, exitCode))
        {
        }
    }
    quitter.join();
}

void MeasureIdle(benchmark::State& state, bool timed)
{
    if (!StartXEventLoop())
    {
        state.SkipWithError("needs an X server (run under Xvfb)");
        return;
    }
    SetUpTheme();
    {
        ClsApplication application;
        application.StartCore();
        ClsDisplayView view;
        ClsDisplayWindows display;
        auto output = ClsAudioPlayerUnitWave::Create();
        display.Open(&view, false, "idle");
        Settle();
        for (auto _ : state)
        {
            const uint64_t switches = ContextSwitches();
            const double cpu = ProcessCpu();
            const auto begin = std::chrono::steady_clock::now();
            ServeQuietStretch(timed);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            state.counters["wakeups_per_s"] = double(ContextSwitches() - switches) / wall;
            state.counters["cpu_percent_of_core"] = 100.0 * (ProcessCpu() - cpu) / wall;
        }
        display.Close();
        output.reset();
        application.StopCore();
    }
}

void BM_IdleProgramWakeUps(benchmark::State& state)
{
    MeasureIdle(state, false);
}
BENCHMARK(BM_IdleProgramWakeUps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleWakeUpsWithAFrameTimedEventWait(benchmark::State& state)
{
    MeasureIdle(state, true);
}
BENCHMARK(BM_IdleWakeUpsWithAFrameTimedEventWait)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
