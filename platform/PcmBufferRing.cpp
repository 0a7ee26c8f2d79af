/*
 * Keeps one block of 16-bit stereo samples cut into equal buffers and tracks them with two
 * counters that only grow: queued counts buffers the producer has handed over, and released counts
 * those the consumer has given back. Their difference is the number in flight, and each counter
 * taken modulo the buffer count picks its buffer, so no slot index ever has to wrap.
 */
#include "platform/PcmBufferRing.h"

#include <cstdlib>

bool ClsPcmBufferRing::Allocate(uint32_t bufferFrames, uint32_t bufferCount)
{
    Free();
    // Two samples per frame, multiplied in 64 bits: 65536 frames × 2 × 65536 buffers would wrap a
    // 32-bit product to 0.
    const uint64_t total = uint64_t{bufferFrames} * 2 * bufferCount;
    if (total == 0) return false;
    samples = static_cast<int16_t*>(std::calloc(total, sizeof(int16_t)));
    if (!samples) return false;
    samplesPerBuffer = bufferFrames * 2;
    count = bufferCount;
    return true;
}

void ClsPcmBufferRing::Free()
{
    std::free(samples);
    samples = nullptr;
    samplesPerBuffer = 0;
    count = 0;
    queued.store(0);
    released.store(0);
}

int16_t* ClsPcmBufferRing::Buffer(uint64_t index) const
{
    return samples + index % count * samplesPerBuffer;
}

int16_t* ClsPcmBufferRing::FreeBuffer()
{
    const uint64_t next = queued.load(std::memory_order_relaxed);
    // The unsigned difference stays correct as the counters grow; once it reaches count, the next
    // buffer is one the consumer has not released.
    if (!samples || next - released.load(std::memory_order_acquire) >= count) return nullptr;
    return Buffer(next);
}

void ClsPcmBufferRing::Queue()
{
    queued.fetch_add(1, std::memory_order_release);
}

const int16_t* ClsPcmBufferRing::QueuedBuffer()
{
    const uint64_t next = released.load(std::memory_order_relaxed);
    if (!samples || next == queued.load(std::memory_order_acquire)) return nullptr;
    return Buffer(next);
}

void ClsPcmBufferRing::Release()
{
    released.fetch_add(1, std::memory_order_release);
}

uint32_t ClsPcmBufferRing::QueuedCount() const
{
    return static_cast<uint32_t>(queued.load() - released.load());
}

void ClsPcmBufferRing::Clear()
{
    released.store(queued.load());
}
