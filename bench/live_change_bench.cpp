// A live change of key and tempo while a song plays, into a new key and
// tempo and back to the song's own, through the pitch unit beside the
// stretcher alone given the same change at the same moment, side by side in
// one run, on sustained tones and on the dense mix. Reported as counters:
// the deepest dip after the change in dB against the level before it or
// after it, whichever is lower (a stretcher plays some tones softer or
// louder in one key than in another: that is no dip), and how long the level
// stays 3 dB or more below that around the deepest point (ms), and the
// loudest window against the higher of the two levels (a swell); ours,
// alone, and ours less alone (0 or above: no deeper).
#include "StretchMaterial.h"
#include "tests/support/PlainStretcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr uint64_t blockFrames = 2205;
// The song plays this long in its own key and tempo, then as long in the
// new one, then this long back in its own.
constexpr uint64_t leadBlocks = 20;
constexpr uint64_t changedBlocks = 40;
constexpr uint64_t tailBlocks = 20;
// The level is measured in 5 ms windows a millisecond apart over the 600 ms
// after the change (the stretcher takes some 130 ms to let a change
// through, and back in the song's own key and tempo the source fades in up
// to 210 ms after it), against the average of the 200 ms before it or of the
// 200 ms after those.
constexpr uint64_t windowFrames = 220;
constexpr uint64_t hopFrames = 44;
constexpr uint64_t levelFrames = 8820;
constexpr uint64_t afterFrames = 26460;

struct Dip
{
    double decibels;
    double ms;
    // The loudest window against the level before or after, whichever is
    // higher: a swell the change makes.
    double peak;
};

double Rms(const std::vector<float>& left, uint64_t from, uint64_t frames)
{
    double sum = 0.0;
    for (uint64_t i = from; i < from + frames; ++i)
        sum += static_cast<double>(left[i]) * left[i];
    return std::sqrt(sum / static_cast<double>(frames));
}

Dip MeasureDip(const std::vector<float>& left, uint64_t changedAt)
{
    const double reference =
        std::min(Rms(left, changedAt - levelFrames, levelFrames), Rms(left, changedAt + afterFrames, levelFrames));
    std::vector<double> envelope;
    for (uint64_t at = changedAt; at + windowFrames <= changedAt + afterFrames; at += hopFrames)
        envelope.push_back(Rms(left, at, windowFrames));
    const auto deepest = std::min_element(envelope.begin(), envelope.end());
    const double low = reference * std::pow(10.0, -3.0 / 20.0);
    auto first = deepest;
    while (first != envelope.begin() && *(first - 1) < low) --first;
    auto last = deepest;
    while (last + 1 != envelope.end() && *(last + 1) < low) ++last;
    const double ms = *deepest < low ? static_cast<double>((last - first) * hopFrames + windowFrames) / 44.1 : 0.0;
    const double higher =
        std::max(Rms(left, changedAt - levelFrames, levelFrames), Rms(left, changedAt + afterFrames, levelFrames));
    const double loudest = *std::max_element(envelope.begin(), envelope.end());
    return {20.0 * std::log10(std::max(*deepest, 1e-9) / reference), ms, 20.0 * std::log10(loudest / higher)};
}

// Plays the material, changes to pitch and tempo after leadBlocks and back
// changedBlocks later; fills the left channel heard, block by block.
template <typename Player>
std::vector<float> PlayChanges(Player& player, int32_t pitch, int32_t tempo)
{
    std::vector<float> left;
    for (uint64_t b = 0; b < leadBlocks + changedBlocks + tailBlocks; ++b)
    {
        if (b == leadBlocks) player.Change(pitch, tempo);
        if (b == leadBlocks + changedBlocks) player.Change(0, 0);
        player.Block(left);
    }
    return left;
}

// The pitch unit on a loop of the material, played as the output would.
class UnitPlayer
{
public:
    UnitPlayer(int32_t engine, const std::vector<float>& material) : loop(material)
    {
        unit.SetEngine(engine);
        unit.source = &loop;
        if (!block.Resize(blockFrames, audioChannels)) std::abort();
    }
    void Change(int32_t pitch, int32_t tempo)
    {
        unit.SetPitchShift(pitch);
        unit.SetTempoChange(tempo);
    }
    void Block(std::vector<float>& left)
    {
        unit.Render(position, block);
        position += blockFrames;
        for (uint64_t i = 0; i < blockFrames; ++i)
            left.push_back(block.samples[2 * i]);
    }

private:
    LoopUnit loop;
    ClsAudioPitchUnit unit;
    ClsAudioBlock block;
    uint64_t position = 0;
};

class AlonePlayer
{
public:
    AlonePlayer(int32_t engine, const std::vector<float>& material) : plain(engine, 0, 0, material, blockFrames) {}
    void Change(int32_t pitch, int32_t tempo) { plain.Change(pitch, tempo); }
    void Block(std::vector<float>& left)
    {
        plain.Block();
        left.insert(left.end(), plain.Left().begin(), plain.Left().end());
    }

private:
    PlainStretcher plain;
};

// A sustained tone at half scale, interleaved stereo with both channels
// alike.
std::vector<float> Tone(double hertz)
{
    std::vector<float> samples(stretchMaterialFrames * 2);
    for (uint64_t i = 0; i < stretchMaterialFrames; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<float>(0.5 * std::sin(2 * M_PI * hertz * static_cast<double>(i) / 44100.0));
    return samples;
}

void BM_LiveChangeDip(benchmark::State& state)
{
    const auto engine = static_cast<int32_t>(state.range(0));
    const auto pitch = static_cast<int32_t>(state.range(1));
    const auto tempo = static_cast<int32_t>(state.range(2));
    const bool back = state.range(3) != 0;
    const auto hertz = static_cast<double>(state.range(4));
    const std::vector<float> tone = hertz > 0 ? Tone(hertz) : std::vector<float>();
    const std::vector<float>& material = hertz > 0 ? tone : StretchMaterial(true);
    const uint64_t changedAt = (back ? leadBlocks + changedBlocks : leadBlocks) * blockFrames;
    Dip ours{};
    Dip alone{};
    for (auto _ : state)
    {
        UnitPlayer unit(engine, material);
        AlonePlayer plain(engine, material);
        ours = MeasureDip(PlayChanges(unit, pitch, tempo), changedAt);
        alone = MeasureDip(PlayChanges(plain, pitch, tempo), changedAt);
    }
    state.counters["ours_dB"] = ours.decibels;
    state.counters["ours_ms"] = ours.ms;
    state.counters["alone_dB"] = alone.decibels;
    state.counters["alone_ms"] = alone.ms;
    state.counters["ours_less_alone_dB"] = ours.decibels - alone.decibels;
    state.counters["ours_peak_dB"] = ours.peak;
    state.counters["alone_peak_dB"] = alone.peak;
}

// Engine (0 the finer, -1 the faster), semitones, tempo percent, the change
// measured (0 into the new key and tempo, 1 back to the song's own), the
// material (a tone of so many hertz, or 0 the mix).
void ChangeCases(benchmark::internal::Benchmark* bench)
{
    for (const int engine : {0, -1})
        for (const auto& change : {std::pair{2, 10}, std::pair{0, 10}, std::pair{2, 0}})
            for (const int back : {0, 1})
                for (const int hertz : {220, 330, 440, 494, 0})
                    bench->Args({engine, change.first, change.second, back, hertz});
    bench->ArgNames({"engine", "pitch", "tempo", "back", "hertz"})->Iterations(1)->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_LiveChangeDip)->Apply(ChangeCases);
