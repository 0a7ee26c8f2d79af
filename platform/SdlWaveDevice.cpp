#include "platform/SdlWaveDevice.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
// SDL's subsystem counts and device list are not guarded: two outputs may
// open or close at once on their own threads.
std::mutex sdlAudioMutex;

// A device period of 1024 frames: 23 ms, well inside the 50 ms buffers.
constexpr uint16_t devicePeriodFrames = 1024;
}

bool ClsSdlWaveDevice::Open(uint32_t bufferFrames, uint32_t bufferCount, FinishedFunction finishedFunction,
    void* finishedContext)
{
    Close();
    std::lock_guard lock(sdlAudioMutex);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        errorText = SDL_GetError();
        ReleaseSdl();
        return false;
    }
    subsystemStarted = true;
    if (!ring.Allocate(bufferFrames, bufferCount))
    {
        errorText = "Out of memory for the sound buffers";
        return false;
    }
    finished = finishedFunction;
    context = finishedContext;
    // Opened once to learn that the output plays the format, then closed
    // until something is queued: SDL's thread of an open device keeps
    // waking for every period even while paused, playing silence.
    if (!OpenSdlDevice()) return false;
    CloseSdlDevice();
    return true;
}

bool ClsSdlWaveDevice::OpenSdlDevice()
{
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(framesPerSecond);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<uint8_t>(channels);
    wanted.samples = devicePeriodFrames;
    wanted.callback = Callback;
    wanted.userdata = this;
    // No allowed changes: SDL converts wherever the hardware differs.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device != 0) return true;
    errorText = SDL_GetError();
    return false;
}

void ClsSdlWaveDevice::CloseSdlDevice()
{
    // Returns once SDL's thread has ended: no callback runs after it.
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
}

void ClsSdlWaveDevice::Queue()
{
    ring.Queue();
    if (device != 0 || !subsystemStarted) return;
    std::lock_guard lock(sdlAudioMutex);
    // An output that went away while idle plays nothing; the buffers stay
    // queued until the next Reset, and errorText says why.
    if (OpenSdlDevice()) SDL_PauseAudioDevice(device, 0);
}

void ClsSdlWaveDevice::Reset()
{
    {
        std::lock_guard lock(sdlAudioMutex);
        CloseSdlDevice();
    }
    ring.Clear();
    playing = nullptr;
    played = 0;
}

void ClsSdlWaveDevice::Close()
{
    std::lock_guard lock(sdlAudioMutex);
    if (!subsystemStarted) return;
    CloseSdlDevice();
    playing = nullptr;
    played = 0;
    ring.Free();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted = false;
    ReleaseSdl();
    // SDL keeps an error text for every thread that called it, and frees it
    // by itself only on threads it made; the output's own thread ends here.
    SDL_TLSCleanup();
}

void ClsSdlWaveDevice::ReleaseSdl()
{
    // With no other part of SDL in use, its process-wide state (hints, error
    // texts, driver lists) is released as well.
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

void ClsSdlWaveDevice::Callback(void* userdata, uint8_t* stream, int length)
{
    static_cast<ClsSdlWaveDevice*>(userdata)->Fill(reinterpret_cast<int16_t*>(stream),
        static_cast<uint32_t>(length) / sizeof(int16_t));
}

void ClsSdlWaveDevice::Fill(int16_t* target, uint32_t samples)
{
    while (samples > 0)
    {
        if (!playing)
        {
            playing = ring.QueuedBuffer();
            played = 0;
            if (!playing)
            {
                std::memset(target, 0, samples * sizeof(int16_t));
                underruns.fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
        const uint32_t count = std::min(samples, ring.SamplesPerBuffer() - played);
        std::memcpy(target, playing + played, count * sizeof(int16_t));
        target += count;
        samples -= count;
        played += count;
        if (played == ring.SamplesPerBuffer())
        {
            playing = nullptr;
            ring.Release();
            finished(context);
        }
    }
}
