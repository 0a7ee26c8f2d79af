// The wave output in real time on SDL (the dummy driver unless another is
// chosen): the output thread's CPU while playing silence, its worst time
// from the device handing a buffer back to the refilled buffer being
// queued, underruns and allocations, over 60 seconds (or
// LUMIVOX_AUDIO_BENCH_SECONDS). Beside it, the graph's own per-buffer costs
// against the plain loops they should match.
#include "platform/SdlWaveDevice.h"
#include "playback/AudioMixerUnit.h"
#include "playback/AudioPlayerUnitWave.h"
#include "playback/AudioVolumeUnit.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestUnits.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int64_t CpuNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The SDL device, timing each buffer from the moment it is handed back to
// the moment its refill is queued. Each buffer handed back is refilled once,
// in order, so the times pair up first in, first out.
class TimedWaveDevice final : public ClsWaveDevice
{
public:
    bool Open(uint32_t bufferFrames, uint32_t bufferCount, FinishedFunction finished, void* context) override
    {
        outerFinished = finished;
        outerContext = context;
        const bool opened = inner.Open(bufferFrames, bufferCount, Finished, this);
        errorText = inner.ErrorText();
        return opened;
    }
    int16_t* FreeBuffer() override { return inner.FreeBuffer(); }
    void Queue() override
    {
        const uint64_t pairs = handedBack.load(std::memory_order_acquire);
        if (refilled < pairs)
        {
            const int64_t delay = NowNs() - times[refilled % times.size()];
            worstNs.store(std::max(worstNs.load(), delay));
            if (delayCount < delays.size()) delays[delayCount++] = delay;
            ++refilled;
        }
        inner.Queue();
    }
    void Reset() override
    {
        inner.Reset();
        refilled = handedBack.load();
    }
    void Close() override { inner.Close(); }

    std::atomic<int64_t> worstNs{0};
    // Every delay measured, in room made before the output starts.
    std::array<int64_t, 1 << 16> delays{};
    uint64_t delayCount = 0;
    ClsSdlWaveDevice inner;

private:
    static void Finished(void* context)
    {
        auto* device = static_cast<TimedWaveDevice*>(context);
        const uint64_t index = device->handedBack.load(std::memory_order_relaxed);
        device->times[index % device->times.size()] = NowNs();
        device->handedBack.store(index + 1, std::memory_order_release);
        device->outerFinished(device->outerContext);
    }

    FinishedFunction outerFinished = nullptr;
    void* outerContext = nullptr;
    std::array<int64_t, 16> times{};
    std::atomic<uint64_t> handedBack{0};
    uint64_t refilled = 0;
};

// Silence, noting the rendering thread and its allocations. The thread's
// CPU clock is read from outside, so that measuring adds nothing to it.
class SilenceMeter : public ClsAudioUnit
{
public:
    bool Render(uint64_t, ClsAudioBlock& block) override
    {
        block.Silence();
        if (renders.load() == 0) thread = pthread_self();
        if (renders.load() == 1) firstAllocations = AllocationsOnThisThread();
        lastAllocations = AllocationsOnThisThread();
        renders.fetch_add(1);
        return true;
    }

    std::atomic<uint64_t> renders{0};
    pthread_t thread{};
    // Read after Stop, under the output's lock.
    uint64_t firstAllocations = 0, lastAllocations = 0;
};

int RunSeconds()
{
    const char* seconds = std::getenv("LUMIVOX_AUDIO_BENCH_SECONDS");
    return seconds ? std::max(1, std::atoi(seconds)) : 60;
}
} // namespace

static void OutputThreadPlayingSilence(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SilenceMeter meter;
    auto device = std::make_unique<TimedWaveDevice>();
    TimedWaveDevice* timed = device.get();
    auto output = ClsAudioPlayerUnitWave::Create(std::move(device));
    if (output->HasFailed())
    {
        state.SkipWithError(output->ErrorText().CStr());
        return;
    }
    output->SetSource(&meter);
    int64_t cpuNs = 0;
    int64_t wallNs = 0;
    for (auto _ : state)
    {
        if (!output->Play())
        {
            state.SkipWithError("Play failed");
            return;
        }
        // Past the start, whose four buffers and first wake are not the
        // steady state.
        while (meter.renders.load() < 8)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        clockid_t clock{};
        if (pthread_getcpuclockid(meter.thread, &clock) != 0)
        {
            state.SkipWithError("No CPU clock for the output thread");
            return;
        }
        const int64_t cpuStart = CpuNs(clock);
        const int64_t wallStart = NowNs();
        std::this_thread::sleep_for(std::chrono::seconds(RunSeconds()));
        cpuNs = CpuNs(clock) - cpuStart;
        wallNs = NowNs() - wallStart;
        output->Stop();
    }
    std::lock_guard lock(output->Mutex());
    state.counters["cpu_percent_of_a_core"] = 100.0 * static_cast<double>(cpuNs) / static_cast<double>(wallNs);
    state.counters["worst_wake_to_write_ms"] = static_cast<double>(timed->worstNs.load()) / 1e6;
    std::sort(timed->delays.begin(), timed->delays.begin() + static_cast<int64_t>(timed->delayCount));
    if (timed->delayCount > 0)
    {
        state.counters["median_wake_to_write_ms"] = static_cast<double>(timed->delays[timed->delayCount / 2]) / 1e6;
        state.counters["p99_wake_to_write_ms"] =
            static_cast<double>(timed->delays[timed->delayCount * 99 / 100]) / 1e6;
    }
    state.counters["buffers"] = static_cast<double>(meter.renders.load());
    state.counters["underruns"] = static_cast<double>(timed->inner.Underruns());
    state.counters["allocations_after_first_buffer"] =
        static_cast<double>(meter.lastAllocations - meter.firstAllocations);
}
BENCHMARK(OutputThreadPlayingSilence)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace
{
constexpr uint64_t blockFrames = ClsAudioPlayerUnitWave::bufferFrames;

// One output buffer's worth of frames.
void Size(ClsAudioBlock& block)
{
    if (!block.Resize(blockFrames, audioChannels)) std::abort();
}
} // namespace

static void VolumeGainOurs(benchmark::State& state)
{
    ClsTestConstantUnit source(0.5f);
    ClsAudioVolumeUnit volume;
    volume.source = &source;
    if (!volume.SetGain(0.7f)) std::abort();
    ClsAudioBlock block;
    Size(block);
    for (auto _ : state)
    {
        volume.Render(0, block);
        benchmark::DoNotOptimize(block.samples);
    }
}
BENCHMARK(VolumeGainOurs);

// The same source and the gain as one loop written by hand.
static void VolumeGainPlainLoop(benchmark::State& state)
{
    ClsTestConstantUnit source(0.5f);
    ClsAudioBlock block;
    Size(block);
    for (auto _ : state)
    {
        source.Render(0, block);
        for (uint64_t i = 0; i < block.SampleCount(); ++i)
            block.samples[i] *= 0.7f;
        benchmark::DoNotOptimize(block.samples);
    }
}
BENCHMARK(VolumeGainPlainLoop);

static void VolumeRampOurs(benchmark::State& state)
{
    ClsTestConstantUnit source(0.5f);
    ClsAudioVolumeUnit volume;
    volume.source = &source;
    ClsAudioBlock block;
    Size(block);
    for (auto _ : state)
    {
        // A fade that never arrives: every frame of every block ramps.
        volume.gain = 0.5f;
        volume.target = 1.0f;
        volume.mult = 1.0004f;
        volume.Render(0, block);
        benchmark::DoNotOptimize(block.samples);
    }
}
BENCHMARK(VolumeRampOurs);

static void MixTwoSourcesOurs(benchmark::State& state)
{
    ClsTestConstantUnit first(0.3f), second(0.4f);
    ClsAudioMixerUnit mixer;
    mixer.AddSource(&first);
    mixer.AddSource(&second);
    ClsAudioBlock block;
    Size(block);
    for (auto _ : state)
    {
        mixer.Render(0, block);
        benchmark::DoNotOptimize(block.samples);
    }
}
BENCHMARK(MixTwoSourcesOurs);

// The same two sources summed and clamped by one loop written by hand.
static void MixTwoSourcesPlainLoop(benchmark::State& state)
{
    ClsTestConstantUnit first(0.3f), second(0.4f);
    ClsAudioBlock block, scratch;
    Size(block);
    Size(scratch);
    for (auto _ : state)
    {
        first.Render(0, block);
        second.Render(0, scratch);
        for (uint64_t i = 0; i < block.SampleCount(); ++i)
            block.samples[i] = std::clamp(block.samples[i] + scratch.samples[i], -0.99f, 0.99f);
        benchmark::DoNotOptimize(block.samples);
    }
}
BENCHMARK(MixTwoSourcesPlainLoop);
