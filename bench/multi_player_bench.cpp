// The multi-track player's whole graph, three Vorbis tracks on each of its two
// chains (the second in another key and tempo, as after a switch), beside two
// stretchers alone fed the same material already decoded and mixed: processor
// time per second of output and the worst 2205-frame block, taking turns
// block by block. The graph runs without read-ahead here, so that all of its
// work falls on the measured thread.
//
// With LUMIVOX_SOAK_SECONDS set, a soak also plays songs through the real
// output (SDL; bench/soak.sh runs it on the dummy driver beside busy cores)
// and reports underruns and the worst late measure.
#include "data/Database.h"
#include "data/Settings.h"
#include "platform/SdlWaveDevice.h"
#include "playback/AudioEncoder.h"
#include "playback/AudioVorbisUnit.h"
#include "playback/MultiPlayer.h"
#include "tests/support/CallTimes.h"
#include "tests/support/OfflineRender.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Stretcher = RubberBand::RubberBandStretcher;

constexpr uint64_t blockFrames = ClsAudioPlayerUnitWave::bufferFrames;
constexpr uint64_t fileFrames = 12 * audioFramesPerSecond;
// One second of output per iteration.
constexpr uint64_t blocksPerIteration = 20;
constexpr int32_t switchedPitch = 2;
constexpr int32_t switchedTempo = 10;

// Six track files, three per chain, encoded once into a folder of the
// bench's; and a database for the settings the player reads.
struct Fixture
{
    Fixture()
    {
        folder = std::filesystem::temp_directory_path() / ("lumivox-player-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const double chords[2][3] = {{220.0, 277.2, 329.6}, {246.9, 311.1, 370.0}};
        for (int chain = 0; chain < 2; ++chain)
            for (int track = 0; track < 3; ++track)
            {
                const std::string path = (folder / ("track" + std::to_string(chain * 3 + track) + ".ogg")).string();
                const double hertz = chords[chain][track];
                if (!WriteVorbisFile(path, MakeTones({hertz, hertz * 1.5}, 44100, fileFrames))) std::abort();
                files[chain][track] = ClsString::FromText(path.c_str());
            }
        if (!ClsDatabase::Instance().Open(ClsString::FromText((folder / "client.db").c_str()), 1000)) std::abort();
    }
    ~Fixture()
    {
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        std::filesystem::remove_all(folder);
    }
    void Set(const char* key, int32_t value)
    {
        ClsVariant variant = ClsVariant::FromInt(value);
        if (!ClsSettings::Instance().Set(ClsString::FromText(key), variant)) std::abort();
    }
    // Queues the chain's three tracks on the player's current chain.
    bool QueueSong(ClsMultiPlayer& player, int chain, uint64_t at)
    {
        for (int32_t kind = ClsMultiPlayer::mainTrack; kind <= ClsMultiPlayer::vocalsTrack; ++kind)
            if (!player.Queue(files[chain][kind - 1], at, kind, 0.6f, 0.5f)) return false;
        return true;
    }
    // What a chain's tracks give, decoded and mixed as the player mixes them.
    std::vector<float> Mixed(int chain)
    {
        std::vector<float> mix(fileFrames * audioChannels);
        for (const ClsString& file : files[chain])
        {
            ClsAudioVorbisUnit unit;
            if (!unit.Open(file, 0)) std::abort();
            const std::vector<float> samples = RenderOffline(unit, fileFrames, 4096);
            for (size_t i = 0; i < mix.size(); ++i)
                mix[i] = std::clamp(mix[i] + 0.5f * samples[i], -0.99f, 0.99f);
        }
        return mix;
    }

    std::filesystem::path folder;
    ClsString files[2][3];
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// One stretcher fed a chain's material as the pitch unit feeds it.
class PlainChain
{
public:
    PlainChain(int32_t engine, int32_t pitch, int32_t tempo, std::vector<float> material)
        : stretcher(44100, 2,
                    static_cast<Stretcher::Options>(engine < 0 ? ClsAudioPitchUnit::fasterOptions
                                                               : ClsAudioPitchUnit::finerOptions),
                    1.0, 1.0),
          material(std::move(material))
    {
        stretcher.setMaxProcessSize(ClsAudioPitchUnit::maxFeedFrames);
        stretcher.setPitchScale(std::pow(2.0, pitch / 12.0));
        stretcher.setTimeRatio(1.0 / (tempo / 100.0 + 1.0));
    }
    // Adds the next block of its output to the mix.
    void AddTo(std::vector<float>& mix)
    {
        uint64_t produced = 0;
        while (produced < blockFrames)
        {
            if (stretcher.available() < static_cast<int>(blockFrames - produced)) Feed();
            const size_t got = stretcher.retrieve(out, std::min<size_t>(blockFrames - produced, stretcher.available()));
            for (size_t i = 0; i < got; ++i)
            {
                mix[2 * (produced + i)] += left[i];
                mix[2 * (produced + i) + 1] += right[i];
            }
            produced += got;
        }
    }

private:
    void Feed()
    {
        const uint64_t n = std::clamp<uint64_t>(stretcher.getSamplesRequired(), 4096, ClsAudioPitchUnit::maxFeedFrames);
        for (uint64_t i = 0; i < n; ++i, position = (position + 1) % fileFrames)
        {
            inLeft[i] = material[2 * position];
            inRight[i] = material[2 * position + 1];
        }
        const float* const in[2] = {inLeft, inRight};
        stretcher.process(in, n, false);
    }

    Stretcher stretcher;
    std::vector<float> material;
    uint64_t position = 0;
    float inLeft[ClsAudioPitchUnit::maxFeedFrames];
    float inRight[ClsAudioPitchUnit::maxFeedFrames];
    float left[blockFrames];
    float right[blockFrames];
    float* const out[2] = {left, right};
};

void PlayerGraphBesideStretchersAlone(benchmark::State& state)
{
    const auto engine = static_cast<int32_t>(state.range(0));
    Fixture& fixture = TheFixture();
    fixture.Set("useDoubleBuffer", 0);
    fixture.Set("pitchChoice", engine);
    MemoryOutput memory = CreateMemoryOutput();
    ClsMultiPlayer player(std::move(memory.output));
    std::fill(std::begin(player.trackVolumes), std::end(player.trackVolumes), 1.0f);
    player.fadeTime = 2.0f;
    PlainChain alone[2] = {{engine, 0, 0, fixture.Mixed(0)},
                           {engine, switchedPitch, switchedTempo, fixture.Mixed(1)}};
    if (!fixture.QueueSong(player, 0, 0)) state.SkipWithError("queue failed");
    player.SwitchChain(switchedPitch, switchedTempo);
    if (!fixture.QueueSong(player, 1, player.Position())) state.SkipWithError("queue failed");
    ClsAudioBlock block;
    if (!block.Resize(blockFrames, audioChannels)) state.SkipWithError("no memory");
    std::vector<float> mix(blockFrames * audioChannels);
    ClsCallTimes ours;
    ClsCallTimes peer;
    uint64_t position = 0;
    for (auto _ : state)
        for (uint64_t b = 0; b < blocksPerIteration; ++b, position += blockFrames)
        {
            ours.Time(
                [&]
                {
                    // As the output thread renders each buffer.
                    std::lock_guard lock(player.Output().Mutex());
                    player.MasterVolume().Render(position, block);
                });
            peer.Time(
                [&]
                {
                    std::fill(mix.begin(), mix.end(), 0.0f);
                    for (PlainChain& chain : alone) chain.AddTo(mix);
                });
            benchmark::DoNotOptimize(block.samples[0]);
            benchmark::DoNotOptimize(mix[0]);
        }
    const double seconds = static_cast<double>(state.iterations());
    state.counters["ours_ms_per_s"] = static_cast<double>(ours.totalNs) / 1e6 / seconds;
    state.counters["alone_ms_per_s"] = static_cast<double>(peer.totalNs) / 1e6 / seconds;
    state.counters["cpu_ratio"] = static_cast<double>(ours.totalNs) / static_cast<double>(peer.totalNs);
    state.counters["ours_worst_ms"] = static_cast<double>(ours.worstNs) / 1e6;
    state.counters["alone_worst_ms"] = static_cast<double>(peer.worstNs) / 1e6;
    player.StopAll();
}
// Engine choices: the finer engine, then the faster one. Ten seconds each,
// within the tracks.
BENCHMARK(PlayerGraphBesideStretchersAlone)->Arg(0)->Arg(-1)->Iterations(10)->Unit(benchmark::kMillisecond);

// Songs through the real output in real time: every ten seconds a switch to
// the other chain in another key and tempo, with a new song queued on it as
// the arrangement player does, so both chains play at once around each
// switch.
void Soak(benchmark::State& state)
{
    const int64_t seconds = std::atoll(std::getenv("LUMIVOX_SOAK_SECONDS"));
    Fixture& fixture = TheFixture();
    fixture.Set("useDoubleBuffer", 1);
    fixture.Set("pitchChoice", 0);
    auto device = std::make_unique<ClsSdlWaveDevice>();
    ClsSdlWaveDevice* sdl = device.get();
    ClsMultiPlayer player(ClsAudioPlayerUnitWave::Create(std::move(device)));
    std::fill(std::begin(player.trackVolumes), std::end(player.trackVolumes), 1.0f);
    player.fadeTime = 2.0f;
    double worstLate = 0.0;
    int64_t songs = 0;
    for (auto _ : state)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int chain = 0;
        if (!fixture.QueueSong(player, chain, 0)) state.SkipWithError("queue failed");
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            worstLate = std::max({worstLate, player.LateMeasure(0), player.LateMeasure(1)});
            chain = 1 - chain;
            player.SwitchChain(chain * switchedPitch, chain * switchedTempo);
            // As the arrangement player hands a state over 600 ms ahead.
            if (!fixture.QueueSong(player, chain, player.Position() + audioFramesPerSecond * 6 / 10))
                state.SkipWithError("queue failed");
            ++songs;
        }
        worstLate = std::max({worstLate, player.LateMeasure(0), player.LateMeasure(1)});
        player.StopAll();
    }
    state.counters["underruns"] = static_cast<double>(sdl->Underruns());
    state.counters["late_measure"] = worstLate;
    state.counters["switches"] = static_cast<double>(songs);
}
const bool soakRegistered = std::getenv("LUMIVOX_SOAK_SECONDS") &&
                            benchmark::RegisterBenchmark("Soak", Soak)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
