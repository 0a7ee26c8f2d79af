#pragma once
#include "playback/AudioUnit.h"

#include <atomic>
#include <cstdint>
#include <functional>

// Sources for graphs under test. Each renders stereo with both channels
// alike and is rendered by one thread at a time, as every unit is.

// A sine wave whose phase follows the position it is asked for.
class ClsTestToneUnit : public ClsAudioUnit
{
public:
    ClsTestToneUnit(double frequency, float amplitude) : frequency(frequency), amplitude(amplitude) {}
    bool Render(uint64_t position, ClsAudioBlock& block) override;

    double frequency;
    float amplitude;
};

// One value in every sample; Render answers with result (false leaves the
// block untouched, as a source with nothing to give may).
class ClsTestConstantUnit : public ClsAudioUnit
{
public:
    explicit ClsTestConstantUnit(float value, bool result = true, bool atEnd = false)
        : value(value), result(result), atEnd(atEnd)
    {
    }
    bool Render(uint64_t position, ClsAudioBlock& block) override;
    bool AtEnd() override { return atEnd; }
    void Close() override { ++closes; }

    float value;
    bool result;
    bool atEnd;
    std::atomic<uint64_t> closes{0};
};

// Renders silence and records what it was asked: how often, at which
// positions, and how many allocations its rendering thread had made by
// each call. onRender, when set, runs inside Render (on the rendering
// thread, under whatever lock it holds).
class ClsTestProbeUnit : public ClsAudioUnit
{
public:
    bool Render(uint64_t position, ClsAudioBlock& block) override;
    void Close() override { ++closes; }

    std::atomic<uint64_t> renders{0};
    std::atomic<uint64_t> lastPosition{0};
    // The rendering thread's allocation count at the first and at the latest
    // render.
    std::atomic<uint64_t> firstAllocations{0};
    std::atomic<uint64_t> lastAllocations{0};
    std::atomic<uint64_t> closes{0};
    std::function<void(uint64_t position)> onRender;
};
