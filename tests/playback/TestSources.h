#pragma once
#include "playback/AudioUnit.h"
#include "tests/support/TestUnits.h"

#include <cstdint>
#include <limits>

// A tone that sounds from start (inclusive) to end (exclusive) of the song's
// timeline, silent and answering false outside it, and at its end once
// rendered up to end. Moving the window on is how a test queues more audio
// after the source ran out.
class ClsWindowedToneUnit : public ClsTestToneUnit
{
public:
    explicit ClsWindowedToneUnit(double frequency, uint64_t end = std::numeric_limits<uint64_t>::max())
        : ClsTestToneUnit(frequency, 0.5f), end(end)
    {
    }

    bool Render(uint64_t position, ClsAudioBlock& block) override
    {
        ClsTestToneUnit::Render(position, block);
        bool any = false;
        for (uint64_t frame = 0; frame < block.frames; ++frame)
        {
            const uint64_t k = position + frame;
            if (k >= start && k < end)
                any = true;
            else
                for (int32_t channel = 0; channel < block.channels; ++channel)
                    block.samples[frame * block.channels + channel] = 0.0f;
        }
        lastPosition = position;
        rendered = position + block.frames;
        return any;
    }
    bool AtEnd() override { return rendered >= end; }
    void Close() override { ++closes; }

    uint64_t start = 0;
    uint64_t end;
    uint64_t rendered = 0;
    uint64_t lastPosition = 0;
    int closes = 0;
};

// Pulses of four full-scale frames at a song frame, for finding where that
// frame of the song comes out.
class ClsClickUnit : public ClsAudioUnit
{
public:
    explicit ClsClickUnit(uint64_t at) : at(at) {}

    bool Render(uint64_t position, ClsAudioBlock& block) override
    {
        for (uint64_t frame = 0; frame < block.frames; ++frame)
        {
            const uint64_t k = position + frame;
            const float v = (k >= at && k < at + 4) ? 0.9f : 0.0f;
            for (int32_t channel = 0; channel < block.channels; ++channel)
                block.samples[frame * block.channels + channel] = v;
        }
        return true;
    }

    uint64_t at;
};
