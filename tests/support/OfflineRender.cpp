/*
 * Test helpers that get a unit's sound into memory: RenderOffline calls Render block by block into
 * one vector, and the memory output pairs a wave output with an in-memory device whose buffers the
 * test plays itself.
 */
#include "tests/support/OfflineRender.h"

#include <algorithm>

std::vector<float> RenderOffline(ClsAudioUnit& unit, uint64_t frames, uint64_t blockFrames, uint64_t position)
{
    std::vector<float> rendered;
    rendered.reserve(frames * audioChannels);
    ClsAudioBlock block;
    for (uint64_t done = 0; done < frames; done += blockFrames)
    {
        // For 1000 frames in blocks of 256, the block lengths run 256, 256, 256, 232.
        const uint64_t length = std::min(blockFrames, frames - done);
        if (!block.Resize(length, audioChannels)) return {};
        unit.Render(position + done, block);
        rendered.insert(rendered.end(), block.samples, block.samples + block.SampleCount());
    }
    return rendered;
}

MemoryOutput CreateMemoryOutput()
{
    auto device = std::make_unique<ClsMemoryWaveDevice>();
    MemoryOutput memory;
    // The pointer is taken before the move, so the test keeps a handle on the device that the
    // output now owns.
    memory.device = device.get();
    memory.output = ClsAudioPlayerUnitWave::Create(std::move(device));
    return memory;
}

std::vector<int16_t> RecordThroughOutput(ClsAudioUnit& graph, uint64_t buffers)
{
    MemoryOutput memory = CreateMemoryOutput();
    memory.output->SetSource(&graph);
    if (!memory.output->Play() || !memory.device->PlayBuffers(buffers)) return {};
    memory.output->Stop();
    return memory.device->Recording();
}
