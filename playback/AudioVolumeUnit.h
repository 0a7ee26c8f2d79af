#pragma once
#include "playback/AudioUnit.h"

// Applies a gain to its source, moving it towards a target by a ramp: linear
// (add) and exponential (mult) parts may run together. A ramp always heads
// for its target, whichever way its add and mult point, and ends there:
// gain = target, add 0, mult 1. Both parts run by the time rendered, frame
// by frame, so a ramp takes the same time and has no steps whatever the
// block length.
//
// The fields are set by the players under the lock of whoever renders the
// unit: a ramp starts by setting target and add or mult, leaving the gain.
class ClsAudioVolumeUnit : public ClsAudioUnit
{
public:
    // Within this distance of its target a ramp has arrived. An exponential
    // ramp up from silence starts from here, as a fall ends here.
    static constexpr float arrival = 0.0005f;

    // The gain at once, ramp ended; only for 0 <= g <= 1 (false otherwise).
    bool SetGain(float g);
    bool IsRamping() const { return add != 0.0f || mult != 1.0f; }

    bool Render(uint64_t position, ClsAudioBlock& block) override;
    bool AtEnd() override;
    void Close() override;

    ClsAudioUnit* source = nullptr;
    float gain = 1.0f;
    // Gain added per 10 ms of audio rendered.
    float add = 0.0f;
    // Factor applied to the gain per millisecond of audio rendered.
    float mult = 1.0f;
    float target = 1.0f;

private:
    // Moves the ramp on by the block's frames, applying it to the samples
    // when there are any.
    void RunRamp(float* samples, uint64_t frames, int32_t channels);
    static void Scale(float* samples, uint64_t count, float g);
};

// The volume unit of one playing track file of a song.
class ClsAudioVolumeUnitEx : public ClsAudioVolumeUnit
{
public:
    // 1 main band, 2 acoustic guitars, 3 vocals; other values are silent tracks.
    int32_t trackKind = 0;
    // The track's own mixing level.
    float level = 0.0f;
    // The level of the mode it was queued in (Talk plays softer), on top of
    // its track kind's volume.
    float modeLevel = 1.0f;
};
