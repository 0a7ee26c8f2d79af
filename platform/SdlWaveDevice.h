#pragma once
#include "platform/PcmBufferRing.h"
#include "platform/WaveDevice.h"

#include <atomic>
#include <cstdint>

// The wave device on SDL's default audio output. SDL's callback only copies
// from the ring of buffers; it never allocates, locks or waits. When the
// ring runs dry while playing, the callback plays silence and counts an
// underrun.
//
// SDL's device is open only from the first Queue to the next Reset, so an
// idle output has no thread of SDL's waking for every period.
//
// Threads: Open, FreeBuffer, Queue, Reset and Close belong to the producer;
// the callback runs on SDL's audio thread. Reset closes SDL's device first
// (which waits for a running callback to end), so Clear never meets it.
class ClsSdlWaveDevice final : public ClsWaveDevice
{
public:
    ClsSdlWaveDevice() = default;
    ~ClsSdlWaveDevice() override { Close(); }

    [[nodiscard]] bool Open(uint32_t bufferFrames, uint32_t bufferCount,
        FinishedFunction finished, void* context) override;
    int16_t* FreeBuffer() override { return ring.FreeBuffer(); }
    void Queue() override;
    void Reset() override;
    void Close() override;

    // Callbacks that found no queued buffer while playing.
    uint64_t Underruns() const { return underruns.load(); }
    // Whether SDL's device, and so its thread, is open now.
    bool IsDeviceOpen() const { return device != 0; }

private:
    static void ReleaseSdl();
    // Under the SDL audio mutex. Open leaves the device paused.
    [[nodiscard]] bool OpenSdlDevice();
    void CloseSdlDevice();
    static void Callback(void* userdata, uint8_t* stream, int length);
    void Fill(int16_t* target, uint32_t samples);

    ClsPcmBufferRing ring;
    uint32_t device = 0;
    bool subsystemStarted = false;
    FinishedFunction finished = nullptr;
    void* context = nullptr;
    // The callback's own: the buffer it is playing and how far it got.
    const int16_t* playing = nullptr;
    uint32_t played = 0;
    std::atomic<uint64_t> underruns{0};
};
