#include "platform/ScopedEnvironment.h"
#include "platform/SdlWaveDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
// Waits up to five seconds for what the device's thread brings about.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void CountFinished(void* context)
{
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
}
}

TEST(SdlWaveDeviceTest, PlaysQueuedBuffersAndThenSilenceCountingUnderruns)
{
    ClsScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    ClsSdlWaveDevice device;
    std::atomic<int> finished{0};
    ASSERT_TRUE(device.Open(2205, 4, CountFinished, &finished)) << device.ErrorText();
    for (int i = 0; i < 2; ++i)
    {
        int16_t* buffer = device.FreeBuffer();
        ASSERT_NE(buffer, nullptr);
        std::fill_n(buffer, 2205 * 2, int16_t{1000});
        device.Queue();
    }
    EXPECT_TRUE(WaitFor([&] { return finished.load() == 2 && device.Underruns() > 0; }));
    device.Reset();
    const uint64_t underruns = device.Underruns();
    // Paused: the callback no longer runs, so nothing more is counted.
    device.Close();
    EXPECT_EQ(device.Underruns(), underruns);
    EXPECT_EQ(finished.load(), 2);
}

TEST(SdlWaveDeviceTest, ResetFreesEveryQueuedBufferWithoutFinishingIt)
{
    ClsScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    ClsSdlWaveDevice device;
    std::atomic<int> finished{0};
    // Ten-second buffers: none is played through before the resets.
    ASSERT_TRUE(device.Open(441000, 4, CountFinished, &finished)) << device.ErrorText();
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(device.FreeBuffer(), nullptr);
        device.Queue();
    }
    EXPECT_EQ(device.FreeBuffer(), nullptr);
    device.Reset();
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(device.FreeBuffer(), nullptr);
        device.Queue();
    }
    device.Reset();
    EXPECT_EQ(finished.load(), 0);
}

// SDL's thread of an open device wakes for every period even while paused:
// an output with nothing queued keeps no device open, and one that played
// and was reset plays again once something is queued.
TEST(SdlWaveDeviceTest, TheDeviceIsOpenOnlyWhileSomethingIsQueued)
{
    ClsScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    ClsSdlWaveDevice device;
    std::atomic<int> finished{0};
    ASSERT_TRUE(device.Open(2205, 4, CountFinished, &finished)) << device.ErrorText();
    EXPECT_FALSE(device.IsDeviceOpen());
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_NE(device.FreeBuffer(), nullptr);
        device.Queue();
        EXPECT_TRUE(device.IsDeviceOpen());
        EXPECT_TRUE(WaitFor([&] { return finished.load() == round; }));
        device.Reset();
        EXPECT_FALSE(device.IsDeviceOpen());
    }
    device.Close();
    EXPECT_EQ(finished.load(), 2);
}
