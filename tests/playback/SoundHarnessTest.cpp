/*
 * Checks the harness's own sound tools before other tests rely on them. It covers frequency and
 * amplitude measures on synthetic sines, click onsets, envelope crossings and RMS, per-thread
 * allocation counting, and recording a tone unit through the memory output. Each input is built by
 * hand, so the expected answer is known exactly.
 */
#include "tests/support/AllocationCounter.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/SoundAnalysis.h"
#include "tests/support/TestUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

namespace
{
// Sampled at 44100 per second, so Sine(441, 44100) holds exactly 441 whole cycles.
std::vector<float> Sine(double frequency, uint64_t count, double amplitude = 1.0)
{
    std::vector<float> samples(count);
    for (uint64_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / 44100.0));
    return samples;
}
}

TEST(SoundHarnessTest, DominantFrequencyFindsATone)
{
    // One second of samples per tone, and each must be found within 0.05 Hz, including the
    // fractional 997.3 and 12345.6.
    for (const double frequency : {55.0, 440.0, 997.3, 12345.6})
        EXPECT_NEAR(DominantFrequency(Sine(frequency, 44100)), frequency, 0.05) << frequency;
}

TEST(SoundHarnessTest, ToneAmplitudeSeparatesPresentFromAbsent)
{
    const std::vector<float> tone = Sine(1000.0, 22050, 0.5);
    EXPECT_NEAR(ToneAmplitude(tone, 1000.0), 0.5, 0.01);
    // A 1500 Hz probe on a pure 1000 Hz tone must read almost nothing.
    EXPECT_LT(ToneAmplitude(tone, 1500.0), 0.001);
}

TEST(SoundHarnessTest, ClickOnsetsAreFoundToTheSample)
{
    std::vector<float> samples(10000, 0.0f);
    // Each click is 20 samples alternating ±0.8, starting at -0.8 since every onset index is even;
    // the clicks lie at least 2245 samples apart.
    for (const uint64_t at : {100u, 2345u, 9000u})
        for (uint64_t i = at; i < at + 20; ++i)
            samples[i] = 0.8f * ((i % 2) ? 1.0f : -1.0f);
    EXPECT_EQ(ClickOnsets(samples, 0.1f, 500), (std::vector<uint64_t>{100, 2345, 9000}));
}

TEST(SoundHarnessTest, EnvelopeCrossingsGoEitherWay)
{
    const std::vector<double> rising{0.0, 0.2, 0.5, 0.9, 1.0};
    const std::vector<double> falling{1.0, 0.7, 0.4, 0.1};
    // The rising list first reaches 0.5 at index 2; the falling list first reaches 0.4 at index 2
    // and never reaches 0.0, giving -1.
    EXPECT_EQ(FirstCrossing(rising, 0.5), 2);
    EXPECT_EQ(FirstCrossing(falling, 0.4), 2);
    EXPECT_EQ(FirstCrossing(falling, 0.0), -1);
    // 4410-sample windows split one second into 10, each holding 44.1 cycles, yet every RMS must
    // still be 0.5/√2 ≈ 0.354.
    const std::vector<double> envelope = RmsEnvelope(Sine(441.0, 44100, 0.5), 4410);
    ASSERT_EQ(envelope.size(), 10u);
    for (const double value : envelope)
        EXPECT_NEAR(value, 0.5 / std::sqrt(2.0), 0.001);
}

TEST(SoundHarnessTest, AllocationsAreCountedPerThread)
{
    const uint64_t before = AllocationsOnThisThread();
    // Kept where the compiler cannot see them, so that neither allocation is
    // optimised away.
    static void* volatile kept;
    auto owned = std::make_unique<int>(7);
    kept = owned.get();
    kept = malloc(16);
    free(kept);
    // make_unique and malloc count as two; free adds none.
    EXPECT_EQ(AllocationsOnThisThread() - before, 2u);
    uint64_t otherThread = 0;
    // The new thread allocates nothing between its two reads, so a zero shows the count is not
    // shared with this thread.
    std::thread([&otherThread] {
        const uint64_t start = AllocationsOnThisThread();
        otherThread = AllocationsOnThisThread() - start;
    }).join();
    EXPECT_EQ(otherThread, 0u);
}

TEST(SoundHarnessTest, MemoryOutputRecordsTheGraph)
{
    ClsTestToneUnit tone(441.0, 0.5f);
    const std::vector<int16_t> recording = RecordThroughOutput(tone, 20);
    // 20 blocks of 2205 frames are 44100 frames, one second, with two interleaved samples each.
    ASSERT_EQ(recording.size(), 20u * 2205 * 2);
    const std::vector<float> left = Channel(recording, 2, 0);
    EXPECT_NEAR(DominantFrequency(left), 441.0, 0.05);
    EXPECT_NEAR(ToneAmplitude(left, 441.0), 0.5, 0.01);
    // The right channel must equal the left exactly.
    EXPECT_EQ(Channel(recording, 2, 1), left);
}
