/*
 * The writer publishes frames with a release store of written and the reader frees room with a
 * release store of read. Each side's acquire load of the other's counter makes the samples visible
 * before it touches them.
 */
#include "playback/AudioRing.h"

#include <algorithm>
#include <cstring>
#include <new>

bool ClsAudioRing::Allocate(uint64_t frames, int32_t channelCount)
{
    samples.reset(new (std::nothrow) float[frames * static_cast<uint64_t>(channelCount)]);
    // On failure, capacity and channels drop to 0, so WritableSpan offers no room and Read finds
    // nothing.
    capacity = samples ? frames : 0;
    channels = samples ? channelCount : 0;
    written.store(0);
    read.store(0);
    writeOffset = 0;
    readOffset = 0;
    return samples != nullptr;
}

void ClsAudioRing::Free()
{
    samples.reset();
    capacity = 0;
    channels = 0;
    written.store(0);
    read.store(0);
    writeOffset = 0;
    readOffset = 0;
}

uint64_t ClsAudioRing::WritableSpan(float*& at)
{
    const uint64_t w = written.load(std::memory_order_relaxed);
    // The counters only grow, so their difference stays the queued count; capacity 1000, written
    // 1300 and read 500 leave 200 free.
    const uint64_t free = capacity - (w - read.load(std::memory_order_acquire));
    at = samples.get() + writeOffset * channels;
    // The span stops at the storage end. With writeOffset 900 and 200 free, only 100 frames are
    // offered, and the next span starts at 0.
    return std::min(free, capacity - writeOffset);
}

void ClsAudioRing::CommitWrite(uint64_t frames)
{
    writeOffset += frames;
    if (writeOffset >= capacity) writeOffset -= capacity;
    written.store(written.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

uint64_t ClsAudioRing::Read(float* target, uint64_t frames)
{
    const uint64_t r = read.load(std::memory_order_relaxed);
    const uint64_t count = std::min(frames, written.load(std::memory_order_acquire) - r);
    if (count == 0) return 0;
    const uint64_t first = std::min(count, capacity - readOffset);
    std::memcpy(target, samples.get() + readOffset * channels, first * channels * sizeof(float));
    // A read that wraps from readOffset 950 with count 100 copies 50 frames from the end, then 50
    // from the start.
    if (first < count) std::memcpy(target + first * channels, samples.get(), (count - first) * channels * sizeof(float));
    readOffset += count;
    if (readOffset >= capacity) readOffset -= capacity;
    read.store(r + count, std::memory_order_release);
    return count;
}
