#include "playback/AudioPlayerUnitWave.h"

#include "foundation/Log.h"
#include "platform/CrashReport.h"
#include "platform/SdlWaveDevice.h"
#include "playback/AudioThreadPriority.h"

#include <mutex>

// Threads and state:
// - The output thread opens the device, then waits, idle, for a play or a
//   quit. A play runs a session: four buffers filled at once, then one more
//   for every buffer the device hands back, until the session ends.
// - The flags it waits on are raised by Play, Stop and the destructor (any
//   thread) and by the device's own thread for every buffer played through.
//   A raised flag stays up until taken, so none is lost while the thread is
//   busy; a stop flag left from an earlier session is recognised as stale.
// - session, playSession and playing change only under the mutex, by Play
//   and Stop. Each buffer is rendered under the mutex after checking that
//   the session the thread began with is still current, so a Stop made
//   under the mutex is never followed by a render, even when the thread was
//   already waiting for the mutex or filling its first four buffers.
// - The source is touched only under the mutex. The scratch block belongs to
//   the output thread.
// - The output is at its end only once the device has handed back every
//   buffer rendered before the source ended (soundUntil, under the mutex,
//   against playedFrames, which the device's callback adds to): a stop at
//   the end then throws nothing audible away.
// - state moves once, from opening to open or failed; errorText is written
//   before failed is stored and read only after it was seen.
// - The output thread allocates nothing after opening the device: the
//   device's buffers and the scratch block exist before the first play.

namespace
{
constexpr uint32_t playFlag = 1;
constexpr uint32_t stopFlag = 2;
constexpr uint32_t quitFlag = 4;
constexpr uint32_t deviceFlag = 8;

int16_t ToPcm16(float sample)
{
    const float scaled = sample * 32768.0f;
    // Full scale and beyond saturate rather than wrap round into a click of
    // the opposite sign; a sample that is not a number is silence.
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    if (scaled != scaled) return 0;
    return static_cast<int16_t>(scaled);
}

void ToPcm16(const float* samples, int16_t* target, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        target[i] = ToPcm16(samples[i]);
}
}

std::unique_ptr<ClsAudioPlayerUnitWave> ClsAudioPlayerUnitWave::Create()
{
    return Create(std::make_unique<ClsSdlWaveDevice>());
}

std::unique_ptr<ClsAudioPlayerUnitWave> ClsAudioPlayerUnitWave::Create(std::unique_ptr<ClsWaveDevice> device)
{
    std::unique_ptr<ClsAudioPlayerUnitWave> unit(new ClsAudioPlayerUnitWave(std::move(device)));
    unit->thread = std::thread(ThreadProc, unit.get());
    if (!unit->answered.WaitFor(openWaitMs))
        ClsLog::Printf("Sound output: the device did not open within %lld ms\n", static_cast<long long>(openWaitMs));
    else if (unit->HasFailed())
        ClsLog::Printf("Sound output: %s\n", unit->errorText.CStr());
    return unit;
}

ClsAudioPlayerUnitWave::ClsAudioPlayerUnitWave(std::unique_ptr<ClsWaveDevice> device) : device(std::move(device))
{
}

ClsAudioPlayerUnitWave::~ClsAudioPlayerUnitWave()
{
    Stop();
    wake.Raise(quitFlag);
    thread.join();
}

const ClsString& ClsAudioPlayerUnitWave::ErrorText() const
{
    static const ClsString none;
    return HasFailed() ? errorText : none;
}

void ClsAudioPlayerUnitWave::SetSource(ClsAudioUnit* unit)
{
    std::lock_guard lock(mutex);
    source = unit;
}

bool ClsAudioPlayerUnitWave::Play()
{
    if (HasFailed()) return false;
    std::lock_guard lock(mutex);
    if (playing.load()) return true;
    playSession.store(session.fetch_add(1) + 1);
    position.store(0);
    soundUntil = 0;
    playedFrames.store(0);
    playing.store(true);
    wake.Raise(playFlag);
    return true;
}

void ClsAudioPlayerUnitWave::Stop()
{
    std::lock_guard lock(mutex);
    if (playing.load())
    {
        session.fetch_add(1);
        playing.store(false);
        position.store(0);
        wake.Raise(stopFlag);
    }
    if (source) source->Close();
}

bool ClsAudioPlayerUnitWave::Render(uint64_t at, ClsAudioBlock& block)
{
    std::lock_guard lock(mutex);
    return source && source->Render(at, block);
}

bool ClsAudioPlayerUnitWave::AtEnd()
{
    std::lock_guard lock(mutex);
    // Stopped, the device holds nothing more to be heard.
    return (!source || source->AtEnd()) && (!playing.load() || playedFrames.load() >= soundUntil);
}

void ClsAudioPlayerUnitWave::DeviceFinished(void* context)
{
    auto* unit = static_cast<ClsAudioPlayerUnitWave*>(context);
    unit->playedFrames.fetch_add(bufferFrames);
    unit->wake.Raise(deviceFlag);
}

void ClsAudioPlayerUnitWave::ThreadProc(ClsAudioPlayerUnitWave* unit)
{
    try
    {
        unit->Run();
    }
    catch (...)
    {
        WriteCrashDump();
    }
}

void ClsAudioPlayerUnitWave::Run()
{
    RaiseAudioThreadPriority();
    const bool opened = OpenDevice();
    answered.Set();
    if (!opened) return;
    while (!(wake.WaitAndTake(playFlag | quitFlag) & quitFlag))
    {
        PlaySession();
        device->Reset();
    }
    device->Close();
}

bool ClsAudioPlayerUnitWave::OpenDevice()
{
    if (!scratch.Resize(bufferFrames, audioChannels))
        errorText.AssignText("Out of memory for the sound buffers");
    else if (!device->Open(bufferFrames, bufferCount, DeviceFinished, this))
        errorText.AssignText(device->ErrorText().c_str());
    else
    {
        state.store(State::open);
        return true;
    }
    state.store(State::failed);
    return false;
}

void ClsAudioPlayerUnitWave::PlaySession()
{
    const uint64_t current = playSession.load();
    for (uint32_t i = 0; i < bufferCount; ++i)
        if (!FillBuffer(current)) return;
    while (true)
    {
        const uint32_t taken = wake.WaitAndTake(stopFlag | deviceFlag);
        if ((taken & stopFlag) && session.load() != current) return;
        if (!(taken & deviceFlag)) continue;
        // Every buffer handed back so far is refilled, not only the one that
        // raised the flag.
        while (device->FreeBuffer())
            if (!FillBuffer(current)) return;
    }
}

bool ClsAudioPlayerUnitWave::FillBuffer(uint64_t current)
{
    int16_t* target = device->FreeBuffer();
    if (!target) return true;
    {
        std::lock_guard lock(mutex);
        if (session.load() != current) return false;
        const bool sounding = source && !source->AtEnd();
        if (!source || !source->Render(position.load(), scratch)) scratch.Silence();
        // A Stop from inside the render (on this thread, under this lock)
        // also keeps the buffer from being heard.
        if (session.load() != current) return false;
        position.fetch_add(bufferFrames);
        if (sounding) soundUntil = position.load();
    }
    ToPcm16(scratch.samples, target, scratch.SampleCount());
    device->Queue();
    if (void (*notice)() = afterBuffer.load()) notice();
    return true;
}
