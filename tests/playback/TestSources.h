#pragma once
#include "playback/AudioUnit.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

// A sine tone on the song's timeline: frame k of the song is
// amplitude * sin(2 pi f k / 44100), from start (inclusive) to end
// (exclusive); outside it the unit renders silence and answers false. Moving
// end on is how a test queues more audio after the source ran out.
class ToneSource : public ClsAudioUnit
{
public:
    explicit ToneSource(double frequency, uint64_t end = std::numeric_limits<uint64_t>::max())
        : frequency(frequency), end(end)
    {
    }

    bool Render(uint64_t position, ClsAudioBlock& block) override
    {
        ++renders;
        lastPosition = position;
        bool any = false;
        for (uint64_t i = 0; i < block.frames; ++i)
        {
            const uint64_t k = position + i;
            float v = 0.0f;
            if (k >= start && k < end)
            {
                v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(k) / 44100.0));
                any = true;
            }
            for (int32_t c = 0; c < block.channels; ++c) block.samples[i * block.channels + c] = v;
        }
        rendered = position + block.frames;
        return any;
    }
    bool AtEnd() override { return rendered >= end; }
    void Close() override { ++closes; }

    double frequency;
    double amplitude = 0.5;
    uint64_t start = 0;
    uint64_t end;
    uint64_t rendered = 0;
    uint64_t lastPosition = 0;
    int renders = 0;
    int closes = 0;
};

// Short full-scale pulses of a few frames at the given song frames, for
// measuring where a frame of the song comes out.
class ClickSource : public ClsAudioUnit
{
public:
    explicit ClickSource(uint64_t at) : at(at) {}

    bool Render(uint64_t position, ClsAudioBlock& block) override
    {
        for (uint64_t i = 0; i < block.frames; ++i)
        {
            const uint64_t k = position + i;
            const float v = (k >= at && k < at + 4) ? 0.9f : 0.0f;
            for (int32_t c = 0; c < block.channels; ++c) block.samples[i * block.channels + c] = v;
        }
        return true;
    }

    uint64_t at;
};
