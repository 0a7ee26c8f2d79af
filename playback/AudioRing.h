#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

// Interleaved float frames passed in order from one writer thread to one
// reader thread. The two sides meet only through two atomic frame counters,
// so neither ever waits for the other; each works in place within the
// contiguous span the ring hands it, which ends at the end of the storage.
class ClsAudioRing
{
public:
    // Storage for frames x channels samples, empty. Only while neither side
    // uses the ring; false when the memory cannot be had (the ring is then
    // without storage).
    [[nodiscard]] bool Allocate(uint64_t frames, int32_t channels);
    void Free();
    int32_t Channels() const { return channels; }

    // Frames written and not yet read; from either side.
    uint64_t QueuedFrames() const
    {
        // Read first: written never falls behind a read seen before it.
        const uint64_t r = read.load(std::memory_order_acquire);
        return written.load(std::memory_order_acquire) - r;
    }

    // Writer: the free frames from the write position on, at most up to the
    // end of the storage; then CommitWrite of those filled.
    uint64_t WritableSpan(float*& at);
    void CommitWrite(uint64_t frames);
    // Reader: copies up to frames out, across the end of the storage; the
    // number copied.
    uint64_t Read(float* target, uint64_t frames);

private:
    std::unique_ptr<float[]> samples;
    uint64_t capacity = 0;
    int32_t channels = 0;
    // Frames ever written and read; each changed only by its own side.
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> read{0};
    // Where each side is in the storage, kept by that side alone so that
    // neither divides.
    uint64_t writeOffset = 0;
    uint64_t readOffset = 0;
};
