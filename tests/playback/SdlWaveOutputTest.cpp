/*
 * Tests the wave output unit against a memory device made to fail or hang on opening, and against
 * SDL drivers chosen through the SDL_AUDIODRIVER variable. A fixture gives each test a fresh log,
 * so a test can count how often a message was written. Whether the device fails, hangs or has no
 * driver, Create must return within about openWaitMs and report the trouble through HasFailed,
 * ErrorText and a refused Play. The dummy and disk drivers check that playback moves the position
 * on, and that a recorded tone keeps its pitch, level and continuity.
 */
#include "foundation/Log.h"
#include "platform/ScopedEnvironment.h"
#include "platform/TempFolder.h"
#include "playback/AudioPlayerUnitWave.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/SoundAnalysis.h"
#include "tests/support/TestUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

namespace
{
// A fresh log for one test.
class WaveOutputLogTest : public ::testing::Test
{
protected:
    // Each test logs to a file in its own temporary folder, so LogCount sees only that test's
    // lines.
    void SetUp() override { ClsLog::Open(logPath.c_str(), false); }
    void TearDown() override { ClsLog::Close(); }

    uint64_t LogCount(const std::string& text) const
    {
        const std::string all = ReadWholeFile(logPath);
        uint64_t count = 0;
        // The search restarts one character past each hit, so overlapping matches count: "aa" in
        // "aaa" counts 2.
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }

    ClsTempFolder folder;
    // Members initialise in declaration order, so folder must stay above logPath, whose
    // initialiser reads folder's path.
    std::string logPath = folder.Path() + "Lumivox.log";
};

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Waits up to five seconds for the output's position to reach the frames.
bool WaitForPosition(ClsAudioPlayerUnitWave& output, uint64_t frames)
{
    const auto start = std::chrono::steady_clock::now();
    // Polls every 5 ms and gives up after 5000 ms, so a stalled output fails the test instead of
    // hanging it.
    while (output.Position() < frames)
    {
        if (MillisecondsSince(start) > 5000) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
}

TEST_F(WaveOutputLogTest, WithoutADeviceCreateReturnsAtOnceAndPlayReportsTheFailure)
{
    auto device = std::make_unique<ClsMemoryWaveDevice>();
    device->FailOpen("No sound card");
    const auto start = std::chrono::steady_clock::now();
    auto output = ClsAudioPlayerUnitWave::Create(std::move(device));
    EXPECT_LT(MillisecondsSince(start), ClsAudioPlayerUnitWave::openWaitMs);
    EXPECT_TRUE(output->HasFailed());
    EXPECT_STREQ(output->ErrorText().CStr(), "No sound card");
    EXPECT_FALSE(output->Play());
    EXPECT_FALSE(output->IsPlaying());
    // Stop after a failed open does not make a later Play succeed, and the two refused Play calls
    // still leave a single log line.
    output->Stop();
    EXPECT_FALSE(output->Play());
    EXPECT_EQ(LogCount("Sound output: No sound card\n"), 1u);
}

TEST_F(WaveOutputLogTest, ADeviceThatHangsOnOpeningHoldsCreateUpForOneSecondOnly)
{
    ClsTestProbeUnit probe;
    auto device = std::make_unique<ClsMemoryWaveDevice>();
    ClsMemoryWaveDevice* memory = device.get();
    // The device's open stays pending, so Create has to stop waiting after openWaitMs; the upper
    // bound allows 500 ms of slack.
    memory->HoldOpen();
    const auto start = std::chrono::steady_clock::now();
    auto output = ClsAudioPlayerUnitWave::Create(std::move(device));
    const int64_t waited = MillisecondsSince(start);
    EXPECT_GE(waited, ClsAudioPlayerUnitWave::openWaitMs);
    EXPECT_LT(waited, ClsAudioPlayerUnitWave::openWaitMs + 500);
    EXPECT_EQ(LogCount("Sound output: the device did not open within 1000 ms\n"), 1u);
    // A device that opens late still plays.
    output->SetSource(&probe);
    ASSERT_TRUE(output->Play());
    memory->ReleaseOpen();
    ASSERT_TRUE(memory->PlayBuffers(5));
    EXPECT_FALSE(output->HasFailed());
}

TEST_F(WaveOutputLogTest, WithoutAnSdlDriverCreateFailsAtOnce)
{
    // A driver name SDL does not know makes the open fail straight away rather than after the
    // wait.
    ClsScopedEnvironment driver("SDL_AUDIODRIVER", "no-such-driver");
    const auto start = std::chrono::steady_clock::now();
    auto output = ClsAudioPlayerUnitWave::Create();
    EXPECT_LT(MillisecondsSince(start), ClsAudioPlayerUnitWave::openWaitMs);
    EXPECT_TRUE(output->HasFailed());
    EXPECT_FALSE(output->ErrorText().IsEmpty());
    EXPECT_FALSE(output->Play());
    // Counting only the prefix checks that exactly one sound output line was logged, whatever
    // SDL's error text is.
    EXPECT_EQ(LogCount("Sound output: "), 1u);
}

TEST(SdlWaveOutputTest, PlaysThroughTheDummyDriver)
{
    ClsScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    ClsTestToneUnit tone(440.0, 0.5f);
    auto output = ClsAudioPlayerUnitWave::Create();
    ASSERT_FALSE(output->HasFailed()) << output->ErrorText().CStr();
    output->SetSource(&tone);
    ASSERT_TRUE(output->Play());
    // Past the four buffers of the start: the device has handed buffers back.
    EXPECT_TRUE(WaitForPosition(*output, 8 * ClsAudioPlayerUnitWave::bufferFrames));
    output->Stop();
    EXPECT_FALSE(output->IsPlaying());
}

TEST(SdlWaveOutputTest, TheDiskDriverRecordsTheToneAtItsFrequency)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "output.raw";
    ClsScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    ClsScopedEnvironment file("SDL_DISKAUDIOFILE", path);
    ClsTestToneUnit tone(523.25, 0.5f);
    {
        auto output = ClsAudioPlayerUnitWave::Create();
        ASSERT_FALSE(output->HasFailed()) << output->ErrorText().CStr();
        output->SetSource(&tone);
        ASSERT_TRUE(output->Play());
        ASSERT_TRUE(WaitForPosition(*output, 16 * ClsAudioPlayerUnitWave::bufferFrames));
        output->Stop();
    }
    const std::string bytes = ReadWholeFile(path);
    // The file is read as interleaved 16-bit stereo; integer division drops an odd trailing byte.
    std::vector<int16_t> recording(bytes.size() / sizeof(int16_t));
    std::memcpy(recording.data(), bytes.data(), recording.size() * sizeof(int16_t));
    const std::vector<float> left = Channel(recording, 2, 0);
    ASSERT_GE(left.size(), 8192u);
    EXPECT_NEAR(DominantFrequency(left), 523.25, 0.1);
    EXPECT_NEAR(ToneAmplitude(left, 523.25), 0.5, 0.02);
    EXPECT_EQ(Channel(recording, 2, 1), left);
    // Silence before the start and after the stop; in between the tone never
    // drops out.
    const std::vector<double> envelope = RmsEnvelope(left, 441);
    // 0.2 lies between silence and 0.5 / sqrt(2), about 0.354, the RMS of a sine with amplitude
    // 0.5.
    const auto sounding = [](double rms) { return rms >= 0.2; };
    const int64_t first = std::find_if(envelope.begin(), envelope.end(), sounding) - envelope.begin();
    // Turns the reverse hit into a forward index: with 10 windows and the last sounding one at 7,
    // find_if returns rbegin() + 2, rend() minus that is 8, minus 1 gives 7.
    const int64_t last = envelope.rend() - std::find_if(envelope.rbegin(), envelope.rend(), sounding) - 1;
    EXPECT_GE(last - first, 30) << "at least 300 ms of tone";
    // Windows first and last are skipped because they can straddle the start or the stop.
    for (int64_t window = first + 1; window < last; ++window)
        ASSERT_NEAR(envelope[window], 0.5 / std::sqrt(2.0), 0.01) << "window " << window;
}
