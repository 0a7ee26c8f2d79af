#pragma once
#include "platform/PcmBufferRing.h"
#include "platform/WaveDevice.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A wave device that plays nothing by itself: the test takes each queued
// buffer in turn, as a sound card would, so an output renders its graph
// offline, deterministically and as fast as the test drives it. Every
// buffer taken is kept in the recording.
//
// The producer side is the output thread's; PlayBuffer and the waits belong
// to the test's thread. Waits give up after five seconds.
class ClsMemoryWaveDevice final : public ClsWaveDevice
{
public:
    static constexpr int64_t waitMs = 5000;

    // Before Open: makes it fail with the reason.
    void FailOpen(const std::string& reason);
    // Before Open: makes it wait until ReleaseOpen, as a device that hangs.
    void HoldOpen();
    void ReleaseOpen();

    [[nodiscard]] bool Open(uint32_t bufferFrames, uint32_t bufferCount,
        FinishedFunction finished, void* context) override;
    int16_t* FreeBuffer() override;
    void Queue() override;
    void Reset() override;
    void Close() override;

    // Waits for the oldest queued buffer, appends it to the recording and
    // hands it back as played. False when none came.
    [[nodiscard]] bool PlayBuffer();
    [[nodiscard]] bool PlayBuffers(uint64_t count);
    // Waits until count buffers are queued at once.
    [[nodiscard]] bool WaitForQueued(uint32_t count);
    // Waits until count buffers have been queued since Open.
    [[nodiscard]] bool WaitForQueuedTotal(uint64_t count);
    // Waits until FreeBuffer has been called count times since Open.
    [[nodiscard]] bool WaitForFreeBufferCalls(uint64_t count);
    // Waits until Reset has been called count times since Open.
    [[nodiscard]] bool WaitForResets(uint64_t count);

    // Interleaved stereo samples of every buffer played.
    std::vector<int16_t> Recording();
    void ClearRecording();
    // Buffers queued since Open.
    uint64_t QueuedTotal();
    // Calls of FreeBuffer since Open: the output asks for a buffer before it
    // takes its lock to render.
    uint64_t FreeBufferCalls();
    uint64_t Resets();
    bool IsOpen();

private:
    template <class Condition> [[nodiscard]] bool WaitUntil(std::unique_lock<std::mutex>& lock, Condition condition);

    ClsPcmBufferRing ring;
    FinishedFunction finished = nullptr;
    void* context = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::string failReason;
    bool holdOpen = false;
    bool open = false;
    std::vector<int16_t> recording;
    uint64_t queuedTotal = 0;
    uint64_t freeBufferCalls = 0;
    uint64_t resets = 0;
};
