#pragma once
#include <cstdint>

// Every unit renders the same format: interleaved 32-bit float, two channels,
// 44,100 frames per second, full scale at +-1.0. Positions and lengths count
// frames (one sample per channel).
constexpr int32_t audioChannels = 2;
constexpr uint64_t audioFramesPerSecond = 44100;

// Milliseconds of a position or length, rounded down.
constexpr uint64_t AudioFramesToMs(uint64_t frames)
{
    return frames * 1000 / audioFramesPerSecond;
}

// Samples that a unit renders into. A block either owns its samples (C
// allocator) or borrows memory of another object, which it never frees.
// The unit that uses a block as scratch holds it by value.
struct ClsAudioBlock
{
    ClsAudioBlock() = default;
    ~ClsAudioBlock() { Free(); }
    ClsAudioBlock(const ClsAudioBlock&) = delete;
    ClsAudioBlock& operator=(const ClsAudioBlock&) = delete;

    // Owns room for exactly frames x channels samples (reallocating only when
    // the size differs or the memory was borrowed) and zero-fills them. On an
    // allocation failure the block is left as it was.
    [[nodiscard]] bool Resize(uint64_t newFrames, int32_t newChannels);
    void Free();
    void Silence();
    uint64_t SampleCount() const { return frames * static_cast<uint64_t>(channels); }

    float* samples = nullptr;
    uint64_t frames = 0;
    int32_t channels = 0;
    bool owned = false;
};

// A node of the pull-model audio graph. No unit owns the units below it:
// whoever builds a graph owns its units.
class ClsAudioUnit
{
public:
    ClsAudioUnit() = default;
    virtual ~ClsAudioUnit() = default;
    ClsAudioUnit(const ClsAudioUnit&) = delete;
    ClsAudioUnit& operator=(const ClsAudioUnit&) = delete;

    // Fills all of the block's samples (its frames and channels are the
    // caller's and stay) with the audio at the position. As a rule true means
    // the block holds this unit's audio and false that nothing was rendered;
    // callers that mix ignore false.
    virtual bool Render(uint64_t position, ClsAudioBlock& block) = 0;
    // True when rendering further would give nothing but silence.
    virtual bool AtEnd() { return false; }
    // Releases files and decoders and resets the unit (and the units below
    // it) so that it can be opened or started again.
    virtual void Close() {}
};
