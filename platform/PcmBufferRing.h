#pragma once
#include <atomic>
#include <cstdint>

// Equal buffers of 16-bit stereo samples passed in order from one producer
// thread to one consumer thread. All memory is allocated up front; the two
// sides meet only through two atomic counters, so neither ever waits.
class ClsPcmBufferRing
{
public:
    ClsPcmBufferRing() = default;
    ~ClsPcmBufferRing() { Free(); }
    ClsPcmBufferRing(const ClsPcmBufferRing&) = delete;
    ClsPcmBufferRing& operator=(const ClsPcmBufferRing&) = delete;

    // Every buffer free. Only while neither side uses the ring.
    [[nodiscard]] bool Allocate(uint32_t bufferFrames, uint32_t bufferCount);
    void Free();
    uint32_t SamplesPerBuffer() const { return samplesPerBuffer; }

    // Producer: the next buffer to fill, or null while all are queued; then
    // Queue to hand it over.
    int16_t* FreeBuffer();
    void Queue();
    // Consumer: the oldest queued buffer, or null while none is; then Release
    // to hand it back.
    const int16_t* QueuedBuffer();
    void Release();
    // Buffers queued and not yet released; exact only on either side.
    uint32_t QueuedCount() const;
    // Frees every queued buffer. Only while the consumer is kept out.
    void Clear();

private:
    int16_t* Buffer(uint64_t index) const;

    int16_t* samples = nullptr;
    uint32_t samplesPerBuffer = 0;
    uint32_t count = 0;
    std::atomic<uint64_t> queued{0};
    std::atomic<uint64_t> released{0};
};
