#pragma once
#include <cstdint>
#include <string>

// A sound output of 16-bit stereo PCM at 44,100 frames per second, fed with
// a fixed set of equal buffers that were all allocated when it opened. One
// thread (the producer) fills free buffers and queues them; the device plays
// them in order on a thread of its own and hands each back as free once it
// has been played through.
class ClsWaveDevice
{
public:
    // Called on the device's own thread for every buffer played through. It
    // must not block, allocate or lock: it runs inside the sound callback.
    using FinishedFunction = void (*)(void* context);

    static constexpr uint32_t framesPerSecond = 44100;
    static constexpr uint32_t channels = 2;

    virtual ~ClsWaveDevice() = default;

    // Opens the default output with bufferCount free buffers of bufferFrames
    // frames each. False, with ErrorText saying why, when there is no output
    // or it cannot play the format.
    [[nodiscard]] virtual bool Open(uint32_t bufferFrames, uint32_t bufferCount,
        FinishedFunction finished, void* context) = 0;
    // The producer's side. FreeBuffer gives the next buffer to fill
    // (bufferFrames x 2 interleaved samples), or null while every buffer is
    // queued; Queue queues that buffer behind the others and starts playing
    // when the device was idle.
    virtual int16_t* FreeBuffer() = 0;
    virtual void Queue() = 0;
    // Stops playing at once and frees every queued buffer without calling
    // finished for it.
    virtual void Reset() = 0;
    virtual void Close() = 0;

    const std::string& ErrorText() const { return errorText; }

protected:
    std::string errorText;
};
