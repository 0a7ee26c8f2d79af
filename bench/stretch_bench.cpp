// The pitch and tempo unit beside the stretcher alone, with the same options,
// the same 4096-frame feeds and the same material: processor time per second
// of output and the worst 2205-frame block. Beside them, the double buffer's
// copy out of its ring against a plain memcpy of the same frames.
#include "playback/AudioRing.h"
#include "playback/DoubleBufferUnit.h"
#include "playback/PitchUnit.h"
#include "tests/support/TestUnits.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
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

// The material, on the song's timeline, looped.
class LoopUnit : public ClsAudioUnit
{
public:
    bool Render(uint64_t position, ClsAudioBlock& block) override
    {
        const std::vector<float>& material = Material();
        for (uint64_t done = 0; done < block.frames;)
        {
            const uint64_t at = (position + done) % materialFrames;
            const uint64_t n = std::min(block.frames - done, materialFrames - at);
            std::memcpy(block.samples + done * 2, material.data() + at * 2, n * 2 * sizeof(float));
            done += n;
        }
        return true;
    }
};

int32_t Engine(const benchmark::State& state) { return static_cast<int32_t>(state.range(0)); }
int32_t Pitch(const benchmark::State& state) { return static_cast<int32_t>(state.range(1)); }
int32_t Tempo(const benchmark::State& state) { return static_cast<int32_t>(state.range(2)); }

void Report(benchmark::State& state, double worstNs)
{
    state.counters["worst_block_us"] = worstNs / 1000.0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blocksPerIteration * blockFrames));
}

void BM_PitchUnit(benchmark::State& state)
{
    LoopUnit loop;
    ClsAudioPitchUnit unit;
    unit.SetEngine(Engine(state));
    unit.SetPitchShift(Pitch(state));
    unit.SetTempoChange(Tempo(state));
    unit.source = &loop;
    ClsAudioBlock block;
    if (!block.Resize(blockFrames, audioChannels)) state.SkipWithError("no memory");
    uint64_t position = 0;
    double worstNs = 0.0;
    for (auto _ : state)
        for (uint64_t b = 0; b < blocksPerIteration; ++b)
        {
            const auto start = Clock::now();
            unit.Render(position, block);
            worstNs = std::max(worstNs, std::chrono::duration<double, std::nano>(Clock::now() - start).count());
            position += blockFrames;
            benchmark::DoNotOptimize(block.samples);
        }
    Report(state, worstNs);
}

void BM_StretcherAlone(benchmark::State& state)
{
    using Stretcher = RubberBand::RubberBandStretcher;
    const int32_t options = Engine(state) < 0 ? ClsAudioPitchUnit::fasterOptions : ClsAudioPitchUnit::finerOptions;
    Stretcher stretcher(44100, 2, static_cast<Stretcher::Options>(options), 1.0, 1.0);
    stretcher.setMaxProcessSize(ClsAudioPitchUnit::maxFeedFrames);
    stretcher.setPitchScale(std::pow(2.0f, static_cast<float>(Pitch(state)) / 12.0f));
    const int32_t tempo = Tempo(state);
    stretcher.setTimeRatio(tempo == 0 ? 1.0 : 1.0 / (tempo / 100.0 + 1.0));
    // The material in planar halves, as the stretcher takes it.
    std::vector<float> left(materialFrames + ClsAudioPitchUnit::feedFrames), right(left.size());
    const std::vector<float>& material = Material();
    for (uint64_t i = 0; i < left.size(); ++i)
    {
        left[i] = material[2 * (i % materialFrames)];
        right[i] = material[2 * (i % materialFrames) + 1];
    }
    std::vector<float> outLeft(blockFrames), outRight(blockFrames);
    uint64_t position = 0;
    double worstNs = 0.0;
    for (auto _ : state)
        for (uint64_t b = 0; b < blocksPerIteration; ++b)
        {
            const auto start = Clock::now();
            uint64_t produced = 0;
            while (produced < blockFrames)
            {
                if (static_cast<uint64_t>(std::max(stretcher.available(), 0)) < blockFrames - produced)
                {
                    const uint64_t at = position % materialFrames;
                    const float* const in[2] = {left.data() + at, right.data() + at};
                    stretcher.process(in, ClsAudioPitchUnit::feedFrames, false);
                    position += ClsAudioPitchUnit::feedFrames;
                }
                const uint64_t k = std::min<uint64_t>(blockFrames - produced, std::max(stretcher.available(), 0));
                if (k == 0) break;
                float* const at[2] = {outLeft.data() + produced, outRight.data() + produced};
                produced += stretcher.retrieve(at, k);
            }
            worstNs = std::max(worstNs, std::chrono::duration<double, std::nano>(Clock::now() - start).count());
            benchmark::DoNotOptimize(outLeft.data());
        }
    Report(state, worstNs);
}

// Each case of the unit runs right beside the same case of the stretcher
// alone, so that both see the machine in the same state.
struct Contender
{
    const char* name;
    void (*function)(benchmark::State&);
};

const bool stretchCasesRegistered = [] {
    for (const int engine : {-1, 0})
        for (const int pitch : {0, 2, -5})
            for (const int tempo : {0, 10, 25})
                for (const Contender& contender :
                     {Contender{"PitchUnit", BM_PitchUnit}, Contender{"StretcherAlone", BM_StretcherAlone}})
                    benchmark::RegisterBenchmark(contender.name, contender.function)
                        ->Args({engine, pitch, tempo})
                        ->ArgNames({"engine", "pitch", "tempo"})
                        ->Unit(benchmark::kMillisecond)
                        // On a shared machine the quickest repetition is the
                        // one least disturbed by others.
                        ->ComputeStatistics("min", [](const std::vector<double>& values) {
                            return *std::min_element(values.begin(), values.end());
                        });
    return true;
}();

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

BENCHMARK(BM_RingCopyOut);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_DoubleBufferRead);
