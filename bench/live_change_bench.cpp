// Live changes of key and tempo while a song plays, through the pitch unit
// beside the stretcher alone given the same changes at the same frames, side
// by side in one run, on sustained tones and on the dense mix: single
// changes into a new key or tempo and back to the song's own, the key
// slider dragged, and the key toggled. Each case is made at 8 positions in
// the song (1543 frames apart: through a feed's span, the stretcher's hops
// and the tone's phase), as the stretcher alone dips from 1 to 15 dB on the
// same change depending on where it falls.
//
// Counters, each the worst over the positions: worst_less_dB is ours less
// the stretcher alone's deepest dip at the position where ours is deepest
// below it (0 or above: no deeper anywhere), with ours_dB and alone_dB
// there; deeper is the count of positions where ours is more than 0.5 dB
// deeper; ours_min_dB and alone_min_dB the deepest dip of each anywhere;
// ours_ms and alone_ms the most time, in all, 3 dB or more below (see
// tests/support/LiveChange.h), and the loudest swell of each.
#include "StretchMaterial.h"
#include "tests/support/LiveChange.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int positions = 8;
constexpr uint64_t positionStep = 1543;
// The song plays a second in its own key and tempo before the first change
// and two seconds in the new key and tempo before it is changed back.
constexpr uint64_t leadFrames = 44100;
constexpr uint64_t changedFrames = 88200;

constexpr uint64_t Frames(uint64_t ms)
{
    return ms * 441 / 10;
}

// The changes at one position, with the index of the first one measured.
struct Scene
{
    std::vector<LiveChange> changes;
    size_t firstMeasured;
};

// Runs the scenes the case makes at each position and reports the worst.
template <typename MakeScene>
void ReportWorst(benchmark::State& state, int32_t engine, int64_t hertz, MakeScene makeScene)
{
    const std::vector<float> tone = hertz > 0 ? LiveChangeTone(static_cast<double>(hertz)) : std::vector<float>();
    const std::vector<float>& material = hertz > 0 ? tone : StretchMaterial(true);
    std::vector<ChangeDips> dips;
    for (auto _ : state)
    {
        dips.clear();
        for (int p = 0; p < positions; ++p)
        {
            const Scene scene = makeScene(static_cast<uint64_t>(p) * positionStep);
            dips.push_back(MeasureLiveChange(engine, material, scene.changes, scene.firstMeasured));
        }
    }
    const auto less = [](const ChangeDips& d) { return d.ours.decibels - d.alone.decibels; };
    const auto worst =
        std::min_element(dips.begin(), dips.end(), [&](const auto& a, const auto& b) { return less(a) < less(b); });
    state.counters["worst_less_dB"] = less(*worst);
    state.counters["ours_dB"] = worst->ours.decibels;
    state.counters["alone_dB"] = worst->alone.decibels;
    state.counters["deeper"] =
        static_cast<double>(std::count_if(dips.begin(), dips.end(), [&](const auto& d) { return less(d) < -0.5; }));
    double oursMin = 0.0, aloneMin = 0.0, oursMs = 0.0, aloneMs = 0.0, oursPeak = -100.0, alonePeak = -100.0;
    for (const ChangeDips& d : dips)
    {
        oursMin = std::min(oursMin, d.ours.decibels);
        aloneMin = std::min(aloneMin, d.alone.decibels);
        oursMs = std::max(oursMs, d.ours.ms);
        aloneMs = std::max(aloneMs, d.alone.ms);
        oursPeak = std::max(oursPeak, d.ours.peak);
        alonePeak = std::max(alonePeak, d.alone.peak);
    }
    state.counters["ours_min_dB"] = oursMin;
    state.counters["alone_min_dB"] = aloneMin;
    state.counters["ours_ms"] = oursMs;
    state.counters["alone_ms"] = aloneMs;
    state.counters["ours_peak_dB"] = oursPeak;
    state.counters["alone_peak_dB"] = alonePeak;
}

// A single change into a new key and tempo, or back from it to the song's
// own.
void BM_LiveChangeDip(benchmark::State& state)
{
    const auto semitones = static_cast<int32_t>(state.range(1));
    const auto percent = static_cast<int32_t>(state.range(2));
    const bool back = state.range(3) != 0;
    ReportWorst(state, static_cast<int32_t>(state.range(0)), state.range(4),
                [&](uint64_t offset)
                {
                    if (!back) return Scene{{{leadFrames + offset, semitones, percent}}, 0};
                    return Scene{{{leadFrames, semitones, percent}, {leadFrames + changedFrames + offset, 0, 0}}, 1};
                });
}

// The key or tempo slider dragged from a setting to another in even steps
// over 200 ms, after two seconds at the first.
void BM_LiveChangeDrag(benchmark::State& state)
{
    const bool key = state.range(1) != 0;
    const auto from = static_cast<int32_t>(state.range(2));
    const auto to = static_cast<int32_t>(state.range(3));
    ReportWorst(state, static_cast<int32_t>(state.range(0)), state.range(4),
                [&](uint64_t offset)
                {
                    Scene scene{{}, 1};
                    if (from != 0) scene.changes.push_back({leadFrames, key ? from : 0, key ? 0 : from});
                    else scene.firstMeasured = 0;
                    const int32_t steps = std::abs(to - from);
                    for (int32_t k = 1; k <= steps; ++k)
                    {
                        const int32_t value = from + (to > from ? k : -k);
                        const uint64_t at = leadFrames + changedFrames + offset +
                                            Frames(static_cast<uint64_t>((k - 1) * 200 / std::max(steps - 1, 1)));
                        scene.changes.push_back({at, key ? value : 0, key ? 0 : value});
                    }
                    return scene;
                });
}

// The key toggled between the song's own and a semitone up every 50 ms, 8
// times, ending in the song's own.
void BM_LiveChangeToggle(benchmark::State& state)
{
    ReportWorst(state, static_cast<int32_t>(state.range(0)), state.range(1),
                [&](uint64_t offset)
                {
                    Scene scene{{}, 0};
                    for (int32_t k = 0; k < 8; ++k)
                        scene.changes.push_back(
                            {leadFrames + changedFrames + offset + Frames(50 * static_cast<uint64_t>(k)),
                             k % 2 == 0 ? 1 : 0, 0});
                    return scene;
                });
}

const int hertzCases[] = {220, 330, 440, 494, 0};

// Engine (0 the finer, -1 the faster), semitones, tempo percent, the change
// measured (0 into the new key and tempo, 1 back to the song's own), the
// material (a tone of so many hertz, or 0 the mix).
void ChangeCases(benchmark::internal::Benchmark* bench)
{
    for (const int engine : {0, -1})
        for (const auto& change : {std::pair{2, 10}, std::pair{0, 10}, std::pair{2, 0}})
            for (const int back : {0, 1})
                for (const int hertz : hertzCases)
                    bench->Args({engine, change.first, change.second, back, hertz});
    bench->ArgNames({"engine", "pitch", "tempo", "back", "hertz"})->Iterations(1)->Unit(benchmark::kMillisecond);
}

// Engine, key (1) or tempo (0), from, to, material.
void DragCases(benchmark::internal::Benchmark* bench)
{
    for (const int engine : {0, -1})
        for (const auto& drag : {std::array{1, 3, 0}, std::array{1, 0, 3}, std::array{0, 10, 0}})
            for (const int hertz : hertzCases)
                bench->Args({engine, drag[0], drag[1], drag[2], hertz});
    bench->ArgNames({"engine", "key", "from", "to", "hertz"})->Iterations(1)->Unit(benchmark::kMillisecond);
}

void ToggleCases(benchmark::internal::Benchmark* bench)
{
    for (const int engine : {0, -1})
        for (const int hertz : hertzCases)
            bench->Args({engine, hertz});
    bench->ArgNames({"engine", "hertz"})->Iterations(1)->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_LiveChangeDip)->Apply(ChangeCases);
BENCHMARK(BM_LiveChangeDrag)->Apply(DragCases);
BENCHMARK(BM_LiveChangeToggle)->Apply(ToggleCases);
