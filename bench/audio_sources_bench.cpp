// Decoding a 20-second stereo track (chords and noise, like music) through
// the file sources in 2205-frame blocks, each beside a plain loop over the
// same library: ov_read_float for the Vorbis unit, mpg123_read for the MP3
// unit. The catch-up pair starts 15 seconds in: the unit seeks, the plain
// loop decodes up to there and discards.

#include "playback/AudioEncoder.h"
#include "playback/AudioMP3Unit.h"
#include "playback/AudioVorbisUnit.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

namespace
{
// 2205 frames are 50 ms at 44100 Hz, so the 20-second track of 882,000 frames is exactly 400
// blocks.
constexpr uint64_t blockFrames = 2205;
constexpr uint64_t trackFrames = 20 * 44100;
// 661,500 frames: a render from here covers the last 5 seconds, 220,500 frames or 100 blocks.
constexpr uint64_t catchUpFrame = 15 * 44100;

// The fixed seed 7 gives the same noise, and so the same encoded files, on every run.
ClsTestSound Music()
{
    ClsTestSound sound = MakeTones({220, 330}, 44100, trackFrames);
    const ClsTestSound upper = MakeTones({440 * 1.26, 660 * 1.5}, 44100, trackFrames);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    // Each sample is the mean of the two tone pairs plus uniform noise of at most 0.1 either way.
    for (size_t i = 0; i < sound.samples.size(); ++i)
        sound.samples[i] = 0.5f * (sound.samples[i] + upper.samples[i]) + noise(random);
    return sound;
}

// Writes both encoded files on construction and removes them on destruction; without both files no
// benchmark can run, hence the abort.
struct Tracks
{
    Tracks()
    {
        const ClsTestSound music = Music();
        if (!WriteVorbisFile(vorbis, music) || !WriteMp3File(mp3, music)) std::abort();
    }
    ~Tracks()
    {
        std::filesystem::remove(vorbis);
        std::filesystem::remove(mp3);
    }
    const std::string folder = std::filesystem::temp_directory_path().string() + "/";
    const std::string vorbis = folder + "lumivox-bench-track.ogg";
    const std::string mp3 = folder + "lumivox-bench-track.mp3";
};

// A function-local static: the files are encoded on the first call, shared by every benchmark and
// removed at program exit.
const Tracks& TheTracks()
{
    static const Tracks tracks;
    return tracks;
}

// Renders a unit from the position until it ends; frames of sound rendered.
uint64_t RenderUnit(ClsAudioUnit& unit, uint64_t position)
{
    ClsAudioBlock block;
    if (!block.Resize(blockFrames, audioChannels)) std::abort();
    uint64_t frames = 0;
    // Render takes an absolute frame position, so each block asks for the frames just after the
    // previous one. The loop ends when Render returns false, and every block counts as a full 2205
    // frames.
    while (unit.Render(position + frames, block))
    {
        // Keeps the rendered samples observable so that the decoding is not optimised away.
        benchmark::DoNotOptimize(block.samples);
        frames += blockFrames;
    }
    return frames;
}

void VorbisUnit(benchmark::State& state, uint64_t position)
{
    const ClsString path = ClsString::FromText(TheTracks().vorbis.c_str());
    ClsAudioVorbisUnit unit;
    for (auto _ : state)
    {
        if (!unit.Open(path, 0)) std::abort();
        RenderUnit(unit, position);
        unit.Close();
    }
    // Counts the whole track per iteration even when the render starts at catchUpFrame, so the
    // catch-up pair compares only with each other.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trackFrames));
}

void PlainOvReadFloat(benchmark::State& state, uint64_t discard)
{
    for (auto _ : state)
    {
        OggVorbis_File file;
        if (ov_fopen(TheTracks().vorbis.c_str(), &file) != 0) std::abort();
        float** pcm = nullptr;
        int link = 0;
        uint64_t decoded = 0;
        long got = 0;
        // ov_read_float returns frames per channel, at most 4096; both 0 at the end and a negative
        // error stop the loop.
        while ((got = ov_read_float(&file, &pcm, 4096, &link)) > 0)
        {
            decoded += static_cast<uint64_t>(got);
            // In the discarding case every frame is still decoded, but samples are touched only
            // once the count passes the discard point.
            if (decoded > discard) benchmark::DoNotOptimize(pcm[0][0] + pcm[1][got - 1]);
        }
        ov_clear(&file);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trackFrames));
}

void BM_VorbisUnit(benchmark::State& state)
{
    VorbisUnit(state, 0);
}

void BM_PlainOvReadFloat(benchmark::State& state)
{
    PlainOvReadFloat(state, 0);
}

void BM_VorbisUnitCatchUp(benchmark::State& state)
{
    VorbisUnit(state, catchUpFrame);
}

void BM_PlainOvReadFloatDiscarding(benchmark::State& state)
{
    PlainOvReadFloat(state, catchUpFrame);
}

void BM_MP3Unit(benchmark::State& state)
{
    const ClsString path = ClsString::FromText(TheTracks().mp3.c_str());
    ClsAudioMP3Unit unit;
    for (auto _ : state)
    {
        if (!unit.Open(path)) std::abort();
        RenderUnit(unit, 0);
        unit.Close();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trackFrames));
}

void BM_PlainMpg123Read(benchmark::State& state)
{
    std::vector<float> buffer(blockFrames * 2);
    for (auto _ : state)
    {
        // A new handle each iteration, so opening is timed as with the unit's Open.
        // mpg123_format_none followed by mpg123_format pins the output to 44100 Hz stereo float,
        // so the buffer of blockFrames * 2 floats holds 2205 frames.
        mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
        if (decoder == nullptr || mpg123_format_none(decoder) != MPG123_OK ||
            mpg123_format(decoder, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK ||
            mpg123_open(decoder, TheTracks().mp3.c_str()) != MPG123_OK)
            std::abort();
        size_t got = 0;
        int result = MPG123_OK;
        // MPG123_NEW_FORMAT is not an error here and decoding continues; any other result ends the
        // loop.
        while ((result = mpg123_read(decoder, reinterpret_cast<unsigned char*>(buffer.data()),
                                     buffer.size() * sizeof(float), &got)) == MPG123_OK ||
               result == MPG123_NEW_FORMAT)
            benchmark::DoNotOptimize(buffer.data());
        mpg123_delete(decoder);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trackFrames));
}
} // namespace

BENCHMARK(BM_VorbisUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOvReadFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VorbisUnitCatchUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOvReadFloatDiscarding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MP3Unit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMpg123Read)->Unit(benchmark::kMillisecond);
