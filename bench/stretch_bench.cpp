// The pitch and tempo unit beside the stretcher alone, with the same options,
// the same 4096-frame feeds and the same material: processor time per second
// of output and the worst 2205-frame block. Beside them, the double buffer's
// copy out of its ring against a plain memcpy of the same frames.
#include "playback/AudioRing.h"
#include "playback/DoubleBufferUnit.h"
#include "playback/PitchUnit.h"
#include "tests/support/CallTimes.h"
#include "tests/support/PlainStretcher.h"
#include "tests/support/TestUnits.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr uint64_t blockFrames = 2205;
// One second of output per iteration.
constexpr uint64_t blocksPerIteration = 20;
// The material: ten seconds of a chord, looped.
constexpr uint64_t materialFrames = 441000;

const std::vector<float>& Material()
{
    static const std::vector<float> material = [] {
        std::vector<float> samples(materialFrames * 2);
        for (uint64_t i = 0; i < materialFrames; ++i)
        {
            const double t = static_cast<double>(i) / 44100.0;
            const float v = static_cast<float>(0.2 * std::sin(2 * M_PI * 220.0 * t) + 0.2 * std::sin(2 * M_PI * 277.2 * t) +
                                               0.2 * std::sin(2 * M_PI * 329.6 * t));
            samples[2 * i] = v;
            samples[2 * i + 1] = v;
        }
        return samples;
    }();
    return material;
}

// The unit and the stretcher alone take turns block by block, so that both
// meet the machine in the same state; each call is timed on the thread's
// processor clock, which the load of other programs does not stretch.
void BM_PitchUnitBesideStretcher(benchmark::State& state)
{
    const auto engine = static_cast<int32_t>(state.range(0));
    const auto pitch = static_cast<int32_t>(state.range(1));
    const auto tempo = static_cast<int32_t>(state.range(2));
    LoopUnit loop(Material());
    ClsAudioPitchUnit unit;
    unit.SetEngine(engine);
    unit.SetPitchShift(pitch);
    unit.SetTempoChange(tempo);
    unit.source = &loop;
    PlainStretcher plain(engine, pitch, tempo, Material(), blockFrames);
    ClsAudioBlock block;
    if (!block.Resize(blockFrames, audioChannels)) state.SkipWithError("no memory");
    uint64_t position = 0;
    ClsCallTimes ours, alone;
    for (auto _ : state)
        for (uint64_t b = 0; b < blocksPerIteration; ++b)
        {
            // The first of a pair measures slower; each goes first half the time.
            const auto renderOurs = [&] { ours.Time([&] { unit.Render(position, block); }); };
            const auto renderAlone = [&] { alone.Time([&] { plain.Block(); }); };
            benchmark::DoNotOptimize(plain.Left().data());
            if (b % 2 == 0)
            {
                renderOurs();
                renderAlone();
            }
            else
            {
                renderAlone();
                renderOurs();
            }
            position += blockFrames;
            benchmark::DoNotOptimize(block.samples);
        }
    // An iteration is one second of output from each.
    const double seconds = static_cast<double>(state.iterations());
    state.counters["ours_ms_per_s"] = static_cast<double>(ours.totalNs) / 1e6 / seconds;
    state.counters["alone_ms_per_s"] = static_cast<double>(alone.totalNs) / 1e6 / seconds;
    state.counters["cpu_ratio"] = static_cast<double>(ours.totalNs) / static_cast<double>(alone.totalNs);
    state.counters["ours_worst_ms"] = static_cast<double>(ours.worstNs) / 1e6;
    state.counters["alone_worst_ms"] = static_cast<double>(alone.worstNs) / 1e6;
}

void StretchCases(benchmark::internal::Benchmark* bench)
{
    for (const int engine : {-1, 0})
        for (const int pitch : {0, 2, -5})
            for (const int tempo : {0, 10, 25})
                bench->Args({engine, pitch, tempo});
    bench->ArgNames({"engine", "pitch", "tempo"})->Unit(benchmark::kMillisecond)->MinTime(3.0);
}

// The copy out of a ring holding the frames, as the double buffer's read
// does it, against memcpy of the same frames.
void BM_RingCopyOut(benchmark::State& state)
{
    ClsAudioRing ring;
    if (!ring.Allocate(ClsAudioDoubleBufferUnit::ringFrames, audioChannels)) state.SkipWithError("no memory");
    std::vector<float> block(blockFrames * audioChannels);
    for (auto _ : state)
    {
        float* at = nullptr;
        ring.WritableSpan(at);
        ring.CommitWrite(blockFrames);
        benchmark::DoNotOptimize(ring.Read(block.data(), blockFrames));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockFrames * audioChannels * sizeof(float)));
}

// The same walk through half a second of frames, 2205 at a time.
void BM_Memcpy(benchmark::State& state)
{
    std::vector<float> source(ClsAudioDoubleBufferUnit::ringFrames * audioChannels, 0.5f);
    std::vector<float> block(blockFrames * audioChannels);
    uint64_t offset = 0;
    for (auto _ : state)
    {
        std::memcpy(block.data(), source.data() + offset * audioChannels, block.size() * sizeof(float));
        offset = (offset + blockFrames) % ClsAudioDoubleBufferUnit::ringFrames;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockFrames * audioChannels * sizeof(float)));
}

// A whole read of the double buffer with its fill thread behind it: copy
// out, waking the filler and the late record. Each read is timed once the
// filler has the frames ready, as at a device's pace.
void BM_DoubleBufferRead(benchmark::State& state)
{
    ClsTestConstantUnit constant(0.25f);
    ClsAudioDoubleBufferUnit buffer;
    buffer.source = &constant;
    ClsAudioBlock block;
    if (!block.Resize(blockFrames, audioChannels) || !buffer.Prepare(0)) state.SkipWithError("no memory");
    uint64_t position = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        while (buffer.QueuedFrames() < blockFrames) std::this_thread::yield();
        state.ResumeTiming();
        buffer.Render(position, block);
        position += blockFrames;
    }
    buffer.Close();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockFrames * audioChannels * sizeof(float)));
}
} // namespace

BENCHMARK(BM_PitchUnitBesideStretcher)->Apply(StretchCases);
BENCHMARK(BM_RingCopyOut);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_DoubleBufferRead);
