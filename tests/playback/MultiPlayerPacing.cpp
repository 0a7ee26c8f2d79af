#include "tests/playback/MultiPlayerPacing.h"

#include "tests/support/PlaybackNotices.h"

#include <chrono>
#include <thread>

namespace
{
// Every chain that has something to play has topped its read-ahead up after
// the last read. A chain whose tracks have ended still has the stretcher's
// tail to give: until the read-ahead has that too, a read could find the
// ring short and play silence where the tail belongs. A chain whose filler
// is in mid-step is not ready yet, and its notice comes once the step is
// done: waiting for its lock instead would spin a core the fillers need
// (the locks hand their priority on), a third of a paced play's time.
bool ReadAheadReady(ClsMultiPlayer& player)
{
    if (!player.UsesDoubleBuffer()) return true;
    for (int32_t chain = 0; chain < ClsMultiPlayer::chainCount; ++chain)
    {
        const ClsMultiPlayer::ChainEdit edit(player, chain, std::try_to_lock);
        if (!edit.Held()) return false;
        if (!player.ReadAheadEnded(chain) &&
            player.QueuedFrames(chain) < ClsAudioDoubleBufferUnit::topUpBelowFrames)
            return false;
    }
    return true;
}

std::chrono::steady_clock::time_point Deadline()
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(5);
}
} // namespace

bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = Deadline();
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Looks again shortly, leaving the core to the threads it waits for.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

bool PlayPaced(ClsMultiPlayer& player, ClsMemoryWaveDevice& device, uint64_t count,
               const std::function<void()>& afterBuffer)
{
    // The rings change only when a filler steps (every read wakes one) or
    // when this thread changes the chains: each wait has a deadline of its
    // own, so fillers that stall fail the play instead of hanging it.
    const auto ready = [&]
    { return FillNotices().WaitUntil([&] { return ReadAheadReady(player); }, Deadline()); };
    if (!device.WaitForQueued(ClsAudioPlayerUnitWave::bufferCount)) return false;
    for (uint64_t played = 0; played < count; ++played)
    {
        const uint64_t queued = device.QueuedTotal();
        if (!ready() || !device.PlayBuffer() || !device.WaitForQueuedTotal(queued + 1)) return false;
        // What runs after the buffer finds the fillers done with its read.
        if (!ready()) return false;
        if (afterBuffer) afterBuffer();
    }
    return true;
}
