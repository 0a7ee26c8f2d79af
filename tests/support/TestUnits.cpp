/*
 * Render bodies of the test sources: a tone computed from the position alone, a constant with a
 * chosen answer, and a probe that records its calls.
 */
#include "tests/support/TestUnits.h"

#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <numbers>

bool ClsTestToneUnit::Render(uint64_t position, ClsAudioBlock& block)
{
    // Radians per frame. At 441 Hz this is 2π/100, so the wave repeats every 100 frames.
    const double step = 2.0 * std::numbers::pi * frequency / static_cast<double>(audioFramesPerSecond);
    for (uint64_t frame = 0; frame < block.frames; ++frame)
    {
        // The phase from the position taken modulo one period's worth of
        // frames keeps it exact however long the tone has played.
        const double phase = std::fmod(static_cast<double>(position + frame) * step, 2.0 * std::numbers::pi);
        const float sample = amplitude * static_cast<float>(std::sin(phase));
        for (int32_t channel = 0; channel < block.channels; ++channel)
            block.samples[frame * block.channels + channel] = sample;
    }
    return true;
}

bool ClsTestConstantUnit::Render(uint64_t, ClsAudioBlock& block)
{
    if (!result) return false;
    for (uint64_t i = 0; i < block.SampleCount(); ++i)
        block.samples[i] = value;
    return true;
}

bool ClsTestProbeUnit::Render(uint64_t position, ClsAudioBlock& block)
{
    // Read before the rest of Render runs, so the count is the thread's allocations up to this
    // call.
    const uint64_t allocations = AllocationsOnThisThread();
    // fetch_add returns the count before this call, so only the first render stores
    // firstAllocations.
    if (renders.fetch_add(1) == 0) firstAllocations.store(allocations);
    lastAllocations.store(allocations);
    lastPosition.store(position);
    block.Silence();
    if (onRender) onRender(position);
    return true;
}
