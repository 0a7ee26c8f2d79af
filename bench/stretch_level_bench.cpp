// Levels through the pitch and tempo unit beside the stretcher alone, with
// the same options, feeds and material, measured side by side in one run: a
// 494 Hz tone and a dense mix, in the song's own key and tempo, two
// semitones up and 25 % faster. Reported as counters in dB against the
// material's own level: ours (two plays of a unit, the second after a Close,
// as a song played again; a third after the other material was played, as a
// song after another one), alone, and ours less alone. The measure is the
// RMS of the left channel from half a second to four seconds of output,
// against the RMS of the song frames it plays.
#include "StretchMaterial.h"
#include "playback/PitchUnit.h"
#include "tests/support/PlainStretcher.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr uint64_t blockFrames = 2205;
constexpr uint64_t settleBlocks = 10;
constexpr uint64_t measuredBlocks = 70;

double Decibels(double level, double reference)
{
    return 20.0 * std::log10(level / reference);
}

// RMS of the measured blocks, each given as its left channel.
class LevelMeter
{
public:
    void Add(uint64_t block, const float* left, uint64_t frames)
    {
        if (block < settleBlocks) return;
        for (uint64_t i = 0; i < frames; ++i)
            sum += static_cast<double>(left[i]) * left[i];
        count += frames;
    }
    double Rms() const { return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count)); }

private:
    double sum = 0.0;
    uint64_t count = 0;
};

double UnitLevel(ClsAudioPitchUnit& unit, ClsAudioBlock& block)
{
    LevelMeter meter;
    std::vector<float> left(blockFrames);
    for (uint64_t b = 0; b < settleBlocks + measuredBlocks; ++b)
    {
        unit.Render(b * blockFrames, block);
        for (uint64_t i = 0; i < blockFrames; ++i)
            left[i] = block.samples[2 * i];
        meter.Add(b, left.data(), blockFrames);
    }
    return meter.Rms();
}

void BM_LevelBesideStretcherAlone(benchmark::State& state)
{
    const auto engine = static_cast<int32_t>(state.range(0));
    const auto pitch = static_cast<int32_t>(state.range(1));
    const auto tempo = static_cast<int32_t>(state.range(2));
    const bool dense = state.range(3) != 0;
    const std::vector<float>& material = StretchMaterial(dense);
    // The material's own level over the song frames that the measured
    // output plays, which a faster tempo reads more of.
    const double speed = tempo / 100.0 + 1.0;
    const auto first = static_cast<uint64_t>(static_cast<double>(settleBlocks * blockFrames) * speed);
    const auto last = static_cast<uint64_t>(static_cast<double>((settleBlocks + measuredBlocks) * blockFrames) * speed);
    LevelMeter source;
    std::vector<float> materialLeft;
    for (uint64_t i = first; i < last; ++i)
        materialLeft.push_back(material[2 * (i % stretchMaterialFrames)]);
    source.Add(settleBlocks, materialLeft.data(), materialLeft.size());
    double ours[3] = {};
    double alone = 0.0;
    for (auto _ : state)
    {
        LoopUnit loop(material);
        LoopUnit other(StretchMaterial(!dense));
        ClsAudioPitchUnit unit;
        unit.SetEngine(engine);
        unit.SetPitchShift(pitch);
        unit.SetTempoChange(tempo);
        unit.source = &loop;
        ClsAudioBlock block;
        if (!block.Resize(blockFrames, audioChannels))
        {
            state.SkipWithError("no memory");
            return;
        }
        ours[0] = UnitLevel(unit, block);
        unit.Close();
        ours[1] = UnitLevel(unit, block);
        unit.Close();
        unit.source = &other;
        UnitLevel(unit, block);
        unit.Close();
        unit.source = &loop;
        ours[2] = UnitLevel(unit, block);
        PlainStretcher plain(engine, pitch, tempo, material, blockFrames);
        LevelMeter meter;
        for (uint64_t b = 0; b < settleBlocks + measuredBlocks; ++b)
        {
            plain.Block();
            meter.Add(b, plain.Left().data(), blockFrames);
        }
        alone = meter.Rms();
    }
    state.counters["ours_dB"] = Decibels(ours[0], source.Rms());
    state.counters["ours_again_dB"] = Decibels(ours[1], source.Rms());
    state.counters["ours_after_other_dB"] = Decibels(ours[2], source.Rms());
    state.counters["alone_dB"] = Decibels(alone, source.Rms());
    state.counters["ours_less_alone_dB"] = Decibels(ours[0], alone);
    state.counters["ours_after_other_less_alone_dB"] = Decibels(ours[2], alone);
}

// Engine (0 the finer, -1 the faster), semitones, tempo percent, material
// (0 the tone, 1 the mix).
void LevelCases(benchmark::internal::Benchmark* bench)
{
    for (const int engine : {0, -1})
        for (const auto& change : {std::pair{0, 0}, std::pair{2, 0}, std::pair{0, 25}})
            for (const int dense : {0, 1})
                bench->Args({engine, change.first, change.second, dense});
    bench->ArgNames({"engine", "pitch", "tempo", "mix"})->Iterations(1)->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_LevelBesideStretcherAlone)->Apply(LevelCases);
