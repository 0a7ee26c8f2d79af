/*
 * Manages a block's sample memory with malloc and free, freeing only memory the block owns.
 */
#include "playback/AudioUnit.h"

#include <cstdlib>
#include <cstring>

bool ClsAudioBlock::Resize(uint64_t newFrames, int32_t newChannels)
{
    const uint64_t count = newFrames * static_cast<uint64_t>(newChannels);
    // Borrowed memory is always replaced by a fresh allocation. An owned block of the same sample
    // count keeps its memory, so 2x512 and 4x256 share it.
    if (!owned || !samples || count != SampleCount())
    {
        // A count of 0 leaves the block with no samples and owned false.
        float* fresh = count ? static_cast<float*>(std::malloc(count * sizeof(float))) : nullptr;
        if (!fresh && count) return false;
        Free();
        samples = fresh;
        owned = fresh != nullptr;
    }
    frames = newFrames;
    channels = newChannels;
    Silence();
    return true;
}

void ClsAudioBlock::Free()
{
    if (owned) std::free(samples);
    samples = nullptr;
    frames = 0;
    channels = 0;
    owned = false;
}

void ClsAudioBlock::Silence()
{
    if (samples) std::memset(samples, 0, SampleCount() * sizeof(float));
}
