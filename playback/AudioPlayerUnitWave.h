#pragma once
#include "foundation/String.h"
#include "foundation/Thread.h"
#include "platform/WakeFlags.h"
#include "platform/WaveDevice.h"
#include "playback/AudioPlayerUnit.h"

#include <atomic>
#include <memory>
#include <thread>

// The output unit on a wave device: a time-critical thread that keeps four
// buffers of 2205 frames (50 ms) queued, rendering the source into each one
// the device hands back.
class ClsAudioPlayerUnitWave final : public ClsAudioPlayerUnit
{
public:
    static constexpr uint32_t bufferFrames = 2205;
    static constexpr uint32_t bufferCount = 4;
    // Create gives up waiting for the device to open after this long.
    static constexpr int64_t openWaitMs = 1000;

    // The unit on the default sound output.
    static std::unique_ptr<ClsAudioPlayerUnitWave> Create();
    // Starts the output thread on the device and returns once the device is
    // open, has failed (logged, and Play then answers false), or openWaitMs
    // has passed.
    static std::unique_ptr<ClsAudioPlayerUnitWave> Create(std::unique_ptr<ClsWaveDevice> device);
    ~ClsAudioPlayerUnitWave() override;

    void Stop() override;
    void SetSource(ClsAudioUnit* unit) override;
    bool IsPlaying() override { return playing.load(); }
    [[nodiscard]] bool Play() override;
    uint64_t Position() override { return position.load(); }
    bool Render(uint64_t at, ClsAudioBlock& block) override;
    // The source is at its end and, while playing, the device has played
    // every buffer that could hold its sound: a stop now cuts nothing off.
    bool AtEnd() override;

    bool HasFailed() const { return state.load() == State::failed; }
    // Why the device could not be opened; empty unless HasFailed.
    const ClsString& ErrorText() const;

    // A test's seam, never set by the program: when set, the output thread
    // calls it after each buffer it queued on the device, so that a test
    // waits for the output instead of polling its position.
    static inline std::atomic<void (*)()> afterBuffer{nullptr};

private:
    enum class State
    {
        opening,
        open,
        failed
    };

    explicit ClsAudioPlayerUnitWave(std::unique_ptr<ClsWaveDevice> device);
    static void ThreadProc(ClsAudioPlayerUnitWave* unit);
    static void DeviceFinished(void* context);
    void Run();
    [[nodiscard]] bool OpenDevice();
    // Returns when the session has ended.
    void PlaySession();
    // Fills the next free buffer, if any; false when the session has ended.
    [[nodiscard]] bool FillBuffer(uint64_t session);

    std::unique_ptr<ClsWaveDevice> device;
    std::thread thread;
    ClsEvent answered;
    ClsWakeFlags wake;
    std::atomic<State> state{State::opening};
    ClsString errorText;
    // Under the mutex: the source, and every change of playing and the
    // sessions.
    ClsAudioUnit* source = nullptr;
    // The output thread's own.
    ClsAudioBlock scratch;
    std::atomic<bool> playing{false};
    std::atomic<uint64_t> position{0};
    // Under the mutex: the output position after the last buffer rendered
    // while the source had not ended.
    uint64_t soundUntil = 0;
    // Frames the device has played through in this session; the device's
    // thread adds to it.
    std::atomic<uint64_t> playedFrames{0};
    // Each Play and each Stop starts a new session; the one a Play started is
    // playSession. The thread renders only while the session it began with
    // is still the current one.
    std::atomic<uint64_t> session{0};
    std::atomic<uint64_t> playSession{0};
};
