#include "tests/playback/MultiPlayerPacing.h"

#include <chrono>
#include <thread>

namespace
{
// Every chain that has something to play has topped its read-ahead up after
// the last read.
bool ReadAheadReady(ClsMultiPlayer& player)
{
    if (!player.UsesDoubleBuffer()) return true;
    for (int32_t chain = 0; chain < ClsMultiPlayer::chainCount; ++chain)
    {
        ClsMultiPlayer::ChainEdit edit(player, chain);
        if (!player.ChainMixer(chain).AtEnd() &&
            player.QueuedFrames(chain) < ClsAudioDoubleBufferUnit::topUpBelowFrames)
            return false;
    }
    return true;
}
} // namespace

bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Looks again shortly, leaving the core to the threads it waits for:
        // the fill threads' rings tell no one when they are topped up.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

bool PlayPaced(ClsMultiPlayer& player, ClsMemoryWaveDevice& device, uint64_t count,
               const std::function<void()>& afterBuffer)
{
    const auto ready = [&] { return ReadAheadReady(player); };
    if (!device.WaitForQueued(ClsAudioPlayerUnitWave::bufferCount)) return false;
    for (uint64_t played = 0; played < count; ++played)
    {
        const uint64_t queued = device.QueuedTotal();
        if (!WaitUntil(ready) || !device.PlayBuffer() || !device.WaitForQueuedTotal(queued + 1)) return false;
        // What runs after the buffer finds the fillers done with its read.
        if (!WaitUntil(ready)) return false;
        if (afterBuffer) afterBuffer();
    }
    return true;
}
