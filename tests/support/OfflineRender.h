#pragma once
#include "playback/AudioPlayerUnitWave.h"
#include "tests/support/MemoryWaveDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

// Renders frames of the unit from the position in blocks of blockFrames
// (the last one shorter), stereo, straight into memory; blocks whose Render
// answers false are kept as the unit left them.
std::vector<float> RenderOffline(ClsAudioUnit& unit, uint64_t frames, uint64_t blockFrames, uint64_t position = 0);

// A wave output unit on a memory device that the test drives.
struct MemoryOutput
{
    ClsMemoryWaveDevice* device = nullptr;
    std::unique_ptr<ClsAudioPlayerUnitWave> output;
};
MemoryOutput CreateMemoryOutput();

// Plays the graph through a memory output for the number of 2205-frame
// buffers and returns the 16-bit stereo samples the device received; empty
// when the output did not deliver them.
std::vector<int16_t> RecordThroughOutput(ClsAudioUnit& graph, uint64_t buffers);
