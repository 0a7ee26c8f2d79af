/*
 * A wave device driven entirely by the test. One mutex guards the buffer ring, the counters, the
 * flags and the recording. Every change notifies the single condition variable changed, so waits
 * on either thread re-check their conditions. The output thread opens the device, takes free
 * buffers and queues them; the test thread calls PlayBuffer to consume the oldest queued buffer
 * and then fire the finished callback, as a sound card would. Open resets the counters, so the
 * waits count from the latest Open, while the recording lasts until ClearRecording.
 */
#include "tests/support/MemoryWaveDevice.h"

#include <chrono>

template <class Condition>
bool ClsMemoryWaveDevice::WaitUntil(std::unique_lock<std::mutex>& lock, Condition condition)
{
    // wait_for with a predicate re-checks it after spurious wakeups and returns its final value,
    // so false means it still did not hold after waitMs (5000 ms).
    return changed.wait_for(lock, std::chrono::milliseconds(waitMs), condition);
}

void ClsMemoryWaveDevice::FailOpen(const std::string& reason)
{
    std::lock_guard lock(mutex);
    failReason = reason;
}

void ClsMemoryWaveDevice::HoldOpen()
{
    std::lock_guard lock(mutex);
    holdOpen = true;
}

void ClsMemoryWaveDevice::ReleaseOpen()
{
    std::lock_guard lock(mutex);
    holdOpen = false;
    changed.notify_all();
}

bool ClsMemoryWaveDevice::Open(uint32_t bufferFrames, uint32_t bufferCount, FinishedFunction finishedFunction,
    void* finishedContext)
{
    std::unique_lock lock(mutex);
    // Unlike WaitUntil this has no time limit, so a held Open blocks its caller until ReleaseOpen.
    changed.wait(lock, [this] { return !holdOpen; });
    // Every Open fails for as long as failReason is non-empty.
    if (!failReason.empty())
    {
        errorText = failReason;
        return false;
    }
    if (!ring.Allocate(bufferFrames, bufferCount))
    {
        errorText = "Out of memory for the sound buffers";
        return false;
    }
    finished = finishedFunction;
    context = finishedContext;
    open = true;
    // The counters restart here, which is why the waits count calls since this Open; the notify
    // also wakes WaitForQueued, which needs open.
    queuedTotal = freeBufferCalls = resets = 0;
    changed.notify_all();
    return true;
}

int16_t* ClsMemoryWaveDevice::FreeBuffer()
{
    std::lock_guard lock(mutex);
    // Counted on every call, whatever the ring hands back.
    ++freeBufferCalls;
    changed.notify_all();
    return ring.FreeBuffer();
}

void ClsMemoryWaveDevice::Queue()
{
    std::lock_guard lock(mutex);
    ring.Queue();
    ++queuedTotal;
    changed.notify_all();
}

void ClsMemoryWaveDevice::Reset()
{
    std::lock_guard lock(mutex);
    ring.Clear();
    ++resets;
    changed.notify_all();
}

void ClsMemoryWaveDevice::Close()
{
    std::lock_guard lock(mutex);
    ring.Free();
    open = false;
    changed.notify_all();
}

bool ClsMemoryWaveDevice::PlayBuffer()
{
    {
        // The lock lives only in this block, so it is released before finished runs. The callback
        // may call FreeBuffer or Queue, which take the same non-recursive mutex and would deadlock
        // if it were still held.
        std::unique_lock lock(mutex);
        // On a timeout nothing is recorded or released.
        if (!WaitUntil(lock, [this] { return ring.QueuedBuffer() != nullptr; })) return false;
        const int16_t* buffer = ring.QueuedBuffer();
        recording.insert(recording.end(), buffer, buffer + ring.SamplesPerBuffer());
        ring.Release();
    }
    // Outside the lock, as a device's own thread would call it.
    finished(context);
    return true;
}

bool ClsMemoryWaveDevice::PlayBuffers(uint64_t count)
{
    // Stops at the first timeout; buffers already played stay in the recording.
    for (uint64_t i = 0; i < count; ++i)
        if (!PlayBuffer()) return false;
    return true;
}

bool ClsMemoryWaveDevice::WaitForQueued(uint32_t count)
{
    std::unique_lock lock(mutex);
    // Also requires open, so a closed device never satisfies this wait.
    return WaitUntil(lock, [this, count] { return open && ring.QueuedCount() >= count; });
}

bool ClsMemoryWaveDevice::WaitForQueuedTotal(uint64_t count)
{
    std::unique_lock lock(mutex);
    return WaitUntil(lock, [this, count] { return queuedTotal >= count; });
}

bool ClsMemoryWaveDevice::WaitForFreeBufferCalls(uint64_t count)
{
    std::unique_lock lock(mutex);
    return WaitUntil(lock, [this, count] { return freeBufferCalls >= count; });
}

bool ClsMemoryWaveDevice::WaitForResets(uint64_t count)
{
    std::unique_lock lock(mutex);
    return WaitUntil(lock, [this, count] { return resets >= count; });
}

std::vector<int16_t> ClsMemoryWaveDevice::Recording()
{
    std::lock_guard lock(mutex);
    // Returns a copy taken under the lock, so the test can inspect it while the output thread
    // keeps queueing.
    return recording;
}

void ClsMemoryWaveDevice::ClearRecording()
{
    std::lock_guard lock(mutex);
    recording.clear();
}

uint64_t ClsMemoryWaveDevice::QueuedTotal()
{
    std::lock_guard lock(mutex);
    return queuedTotal;
}

uint64_t ClsMemoryWaveDevice::FreeBufferCalls()
{
    std::lock_guard lock(mutex);
    return freeBufferCalls;
}

uint64_t ClsMemoryWaveDevice::Resets()
{
    std::lock_guard lock(mutex);
    return resets;
}

bool ClsMemoryWaveDevice::IsOpen()
{
    std::lock_guard lock(mutex);
    return open;
}
