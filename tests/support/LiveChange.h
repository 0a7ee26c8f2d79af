#pragma once
// A song played on through live changes of key and tempo, heard from the
// pitch unit and from the stretcher alone given the same changes at the same
// frames, and the dip a change makes in what is heard. The pitch unit's test
// and its benchmark judge it by the same measure against the same peer.
#include "tests/support/PlainStretcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The key and tempo set at a frame of what is heard.
struct LiveChange
{
    uint64_t at;
    int32_t semitones;
    int32_t percent;
};

// Ten seconds of a sustained tone at half scale, interleaved stereo with
// both channels alike, to be played looped.
inline std::vector<float> LiveChangeTone(double hertz)
{
    std::vector<float> samples(2 * 441000);
    for (uint64_t i = 0; i < samples.size() / 2; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<float>(0.5 * std::sin(2 * M_PI * hertz * static_cast<double>(i) / 44100.0));
    return samples;
}

namespace live_change
{
constexpr uint64_t blockFrames = 2205;

// Plays frames in blocks of blockFrames, cut short where a change falls, and
// makes each change between blocks; the left channel heard.
template <typename Player>
std::vector<float> Play(Player& player, const std::vector<LiveChange>& changes, uint64_t frames)
{
    std::vector<float> left;
    left.reserve(frames);
    auto next = changes.begin();
    while (left.size() < frames)
    {
        const uint64_t at = left.size();
        while (next != changes.end() && next->at <= at)
        {
            player.Change(next->semitones, next->percent);
            ++next;
        }
        uint64_t length = std::min(blockFrames, frames - at);
        if (next != changes.end()) length = std::min(length, next->at - at);
        player.Block(length, left);
    }
    return left;
}

class UnitPlayer
{
public:
    UnitPlayer(int32_t engine, const std::vector<float>& material) : loop(material)
    {
        unit.SetEngine(engine);
        unit.source = &loop;
    }
    void Change(int32_t semitones, int32_t percent)
    {
        unit.SetPitchShift(semitones);
        unit.SetTempoChange(percent);
    }
    void Block(uint64_t frames, std::vector<float>& left)
    {
        if (!block.Resize(frames, audioChannels)) std::abort();
        unit.Render(position, block);
        position += frames;
        for (uint64_t i = 0; i < frames; ++i)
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
    void Change(int32_t semitones, int32_t percent) { plain.Change(semitones, percent); }
    void Block(uint64_t frames, std::vector<float>& left)
    {
        plain.Block(frames);
        left.insert(left.end(), plain.Left().begin(), plain.Left().begin() + static_cast<int64_t>(frames));
    }

private:
    PlainStretcher plain;
};

// The level is taken in 5 ms windows a millisecond apart from the first
// change measured to 600 ms after the last (the stretcher takes some 130 ms
// to let a change through, and back in the song's own key and tempo the
// source fades in up to 210 ms after it), against the level of the 200 ms
// before that first change or of the 200 ms after those 600 ms.
constexpr uint64_t windowFrames = 220;
constexpr uint64_t hopFrames = 44;
constexpr uint64_t levelFrames = 8820;
constexpr uint64_t settleFrames = 26460;

inline double Rms(const std::vector<float>& left, uint64_t from, uint64_t frames)
{
    double sum = 0.0;
    for (uint64_t i = from; i < from + frames; ++i)
        sum += static_cast<double>(left[i]) * left[i];
    return std::sqrt(sum / static_cast<double>(frames));
}
} // namespace live_change

struct ChangeDip
{
    // The deepest window against the level before or after, whichever is
    // lower (a stretcher plays some tones softer in one key than in another:
    // that is no dip), in dB.
    double decibels;
    // How long, in all, the level stays 3 dB or more below that (ms).
    double ms;
    // The loudest window against the higher of the two levels (a swell).
    double peak;
};

// Frames heard to measure changes whose last is at to, watched for settle
// frames after it.
inline uint64_t FramesToMeasure(uint64_t to, uint64_t settle = live_change::settleFrames)
{
    return to + settle + live_change::levelFrames;
}

inline ChangeDip MeasureChangeDip(const std::vector<float>& heard, uint64_t from, uint64_t to,
                                  uint64_t settle = live_change::settleFrames)
{
    using namespace live_change;
    const double before = Rms(heard, from - levelFrames, levelFrames);
    const double after = Rms(heard, to + settle, levelFrames);
    const double reference = std::min(before, after);
    const double low = reference * std::pow(10.0, -3.0 / 20.0);
    double deepest = reference;
    double loudest = 0.0;
    uint64_t lowWindows = 0;
    for (uint64_t at = from; at + windowFrames <= to + settle; at += hopFrames)
    {
        const double rms = Rms(heard, at, windowFrames);
        deepest = std::min(deepest, rms);
        loudest = std::max(loudest, rms);
        if (rms < low) ++lowWindows;
    }
    return {20.0 * std::log10(std::max(deepest, 1e-9) / reference),
            static_cast<double>(lowWindows * hopFrames) / 44.1,
            20.0 * std::log10(std::max(loudest, 1e-9) / std::max(before, after))};
}

// The dip through the pitch unit (ours) and through the stretcher alone.
struct ChangeDips
{
    ChangeDip ours;
    ChangeDip alone;
};

// The dip the changes make from their first measured one on, watched for
// settle frames after the last.
inline ChangeDips MeasureLiveChange(int32_t engine, const std::vector<float>& material,
                                    const std::vector<LiveChange>& changes, size_t firstMeasured,
                                    uint64_t settle = live_change::settleFrames)
{
    const uint64_t from = changes[firstMeasured].at;
    const uint64_t to = changes.back().at;
    live_change::UnitPlayer unit(engine, material);
    live_change::AlonePlayer alone(engine, material);
    return {MeasureChangeDip(live_change::Play(unit, changes, FramesToMeasure(to, settle)), from, to, settle),
            MeasureChangeDip(live_change::Play(alone, changes, FramesToMeasure(to, settle)), from, to, settle)};
}
