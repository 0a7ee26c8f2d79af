// Play to the first rendered buffer of a song preview already in the content
// folder: with a new player, whose output thread and device open on the way,
// and with the output an earlier preview left. On the memory device (the
// decoder's and the output's own time) and on SDL's dummy driver (the time a
// real device adds on opening).
#include "platform/ContentFolder.h"
#include "playback/AudioEncoder.h"
#include "playback/PreviewPlayer.h"
#include "tests/support/OfflineRender.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace
{
// A 30 s stereo preview, the usual length, encoded once.
struct Fixture
{
    Fixture()
    {
        folder =
            std::filesystem::temp_directory_path() / ("lumivox-preview-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "audio" / "song");
        if (!WriteMp3File((folder / "audio" / "song" / "Preview.mp3").string(),
                          MakeTones({440.0, 660.0}, 44100, 30 * 44100)))
            std::abort();
        SetContentFolder(folder.string() + "/");
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    std::filesystem::path folder;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

std::unique_ptr<ClsPreviewPlayer> MakePlayer(bool memory)
{
    if (!memory) return std::make_unique<ClsPreviewPlayer>([] { return ClsAudioPlayerUnitWave::Create(); });
    return std::make_unique<ClsPreviewPlayer>(
        []
        {
            MemoryOutput output = CreateMemoryOutput();
            return std::move(output.output);
        });
}

// Seconds from Play until the output has rendered its first buffer.
double PlayToFirstBuffer(ClsPreviewPlayer& player)
{
    const auto start = std::chrono::steady_clock::now();
    // Refused, it would never render a buffer.
    if (!player.Play(7, ClsString::FromText("song"), ClsString::FromText("Song"))) std::abort();
    while (!player.Output() || player.Output()->Position() == 0)
        std::this_thread::yield();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlayToFirstBuffer(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Shared();
    const bool memory = state.range(0) == 1;
    const bool reuse = state.range(1) == 1;
    std::unique_ptr<ClsPreviewPlayer> player = MakePlayer(memory);
    if (reuse) PlayToFirstBuffer(*player);
    for (auto _ : state)
    {
        if (!reuse) player = MakePlayer(memory);
        state.SetIterationTime(PlayToFirstBuffer(*player));
        player->Stop();
    }
    state.SetLabel(std::string(memory ? "memory device" : "SDL dummy driver") +
                   (reuse ? ", output reused" : ", new output"));
}
BENCHMARK(BM_PlayToFirstBuffer)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
