#include "playback/AudioVolumeUnit.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double msPerFrame = 1000.0 / audioFramesPerSecond;
}

bool ClsAudioVolumeUnit::SetGain(float g)
{
    if (!(g >= 0.0f && g <= 1.0f)) return false;
    gain = target = g;
    add = 0.0f;
    mult = 1.0f;
    return true;
}

bool ClsAudioVolumeUnit::Render(uint64_t position, ClsAudioBlock& block)
{
    if (!source || !source->Render(position, block))
    {
        if (IsRamping()) RunRamp(nullptr, block.frames, block.channels);
        return false;
    }
    if (IsRamping())
        RunRamp(block.samples, block.frames, block.channels);
    else
        Scale(block.samples, block.SampleCount(), gain);
    return true;
}

void ClsAudioVolumeUnit::RunRamp(float* samples, uint64_t frames, int32_t channels)
{
    const bool up = target > gain;
    // Signs are taken from the direction, so that a ramp given a target on
    // the other side turns round instead of jumping or standing still.
    const double ratio = mult > 0.0f ? std::abs(std::log(double{mult})) * msPerFrame : 0.0;
    const double factor = std::exp(up ? ratio : -ratio);
    const double step = std::abs(double{add}) / 10.0 * msPerFrame * (up ? 1.0 : -1.0);
    // A ramp that cannot move (a factor of 0 or below) would never arrive.
    const bool stuck = factor == 1.0 && step == 0.0;
    double g = gain;
    if (up && mult != 1.0f) g = std::max(g, double{arrival});
    uint64_t frame = 0;
    for (; frame < frames; ++frame)
    {
        g = g * factor + step;
        if (stuck || (up ? g >= target - arrival : g <= target + arrival)) break;
        if (!samples) continue;
        for (int32_t channel = 0; channel < channels; ++channel)
            samples[frame * channels + channel] *= static_cast<float>(g);
    }
    gain = static_cast<float>(g);
    if (frame == frames) return;
    // Arrived inside the block: the rest of it plays at the target.
    gain = target;
    add = 0.0f;
    mult = 1.0f;
    if (samples) Scale(samples + frame * channels, (frames - frame) * channels, gain);
}

void ClsAudioVolumeUnit::Scale(float* samples, uint64_t count, float g)
{
    if (g == 1.0f) return;
    if (g == 0.0f)
    {
        std::fill_n(samples, count, 0.0f);
        return;
    }
    for (uint64_t i = 0; i < count; ++i)
        samples[i] *= g;
}

bool ClsAudioVolumeUnit::AtEnd()
{
    return !source || source->AtEnd();
}

void ClsAudioVolumeUnit::Close()
{
    if (source) source->Close();
}
