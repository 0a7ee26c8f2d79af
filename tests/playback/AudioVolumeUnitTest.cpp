/*
 * Checks the volume unit's gain and ramp against constant and tone sources rendered offline. It
 * covers fixed gains, the range SetGain takes, linear and exponential ramps over blocks of varied
 * length, ramps whose step points away from their target, sources that refuse to render, and end
 * and close passing through to the source. Tests set the ramp fields directly through Start and
 * render. They then read the applied gain back as output divided by the constant input, and
 * compare it with timings and step sizes worked out from the ramp values.
 */
#include "playback/AudioVolumeUnit.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/SoundAnalysis.h"
#include "tests/support/TestUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Frames in 10 ms, the unit of a linear ramp's add.
constexpr uint64_t tenMs = 441;

// The gain the unit applied to each frame of a constant source.
std::vector<float> AppliedGains(ClsAudioVolumeUnit& unit, float value, uint64_t frames, uint64_t blockFrames)
{
    // Takes channel 0 of the interleaved stereo render; dividing by the constant input leaves the
    // gain, so value must not be zero.
    std::vector<float> gains = Channel(RenderOffline(unit, frames, blockFrames), 2, 0);
    for (float& gain : gains)
        gain /= value;
    return gains;
}

struct Ramp
{
    // A linear ramp moves by add once every 441 frames.
    float gain, target, add, mult;
};

void Start(ClsAudioVolumeUnit& unit, const Ramp& ramp)
{
    unit.gain = ramp.gain;
    unit.target = ramp.target;
    unit.add = ramp.add;
    unit.mult = ramp.mult;
}

// Returns 0 for fewer than two gains.
float LargestStep(const std::vector<float>& gains)
{
    float largest = 0.0f;
    for (uint64_t i = 1; i < gains.size(); ++i)
        largest = std::max(largest, std::abs(gains[i] - gains[i - 1]));
    return largest;
}
}

TEST(AudioVolumeUnitTest, FixedGainsScaleTheSource)
{
    ClsTestToneUnit tone(997.0, 0.77f);
    const std::vector<float> direct = RenderOffline(tone, 1000, 256);
    ClsAudioVolumeUnit unit;
    unit.source = &tone;
    // The default gain of 1 must leave the output bit for bit equal to the source.
    EXPECT_EQ(RenderOffline(unit, 1000, 256), direct) << "gain 1 leaves every bit";
    ASSERT_TRUE(unit.SetGain(0.0f));
    for (const float sample : RenderOffline(unit, 1000, 256))
        ASSERT_EQ(sample, 0.0f);
    ASSERT_TRUE(unit.SetGain(0.5f));
    const std::vector<float> half = RenderOffline(unit, 1000, 256);
    for (uint64_t i = 0; i < half.size(); ++i)
        ASSERT_EQ(half[i], direct[i] * 0.5f);
}

TEST(AudioVolumeUnitTest, SetGainTakesOnlyLevelsFromZeroToOne)
{
    ClsAudioVolumeUnit unit;
    // add and target put the unit in a ramp, to show that refused calls leave that ramp alone.
    unit.add = 0.1f;
    unit.target = 0.2f;
    for (const float refused : {-0.1f, 1.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        EXPECT_FALSE(unit.SetGain(refused));
        // The gain keeps its default of 1.
        EXPECT_EQ(unit.gain, 1.0f);
        EXPECT_TRUE(unit.IsRamping());
    }
    EXPECT_TRUE(unit.SetGain(0.0f));
    EXPECT_EQ(unit.target, 0.0f);
    // An accepted level becomes the target and ends the ramp.
    EXPECT_FALSE(unit.IsRamping());
}

TEST(AudioVolumeUnitTest, LinearRampAddsPerTenMillisecondsAndSnapsToItsTarget)
{
    ClsTestConstantUnit source(0.5f);
    ClsAudioVolumeUnit unit;
    unit.source = &source;
    // From 0.5 to 1.0 adding 0.1 per 441-frame block, the gain reads 0.6, 0.7, 0.8 and 0.9, then
    // 1.0 on the fifth block. At that point add goes back to 0 and mult to 1.
    Start(unit, {0.5f, 1.0f, 0.1f, 1.0f});
    ClsAudioBlock block;
    for (const float expected : {0.6f, 0.7f, 0.8f, 0.9f})
    {
        ASSERT_TRUE(block.Resize(tenMs, 2));
        ASSERT_TRUE(unit.Render(0, block));
        EXPECT_NEAR(unit.gain, expected, 1e-4);
        EXPECT_TRUE(unit.IsRamping());
    }
    ASSERT_TRUE(block.Resize(tenMs, 2));
    ASSERT_TRUE(unit.Render(0, block));
    EXPECT_EQ(unit.gain, 1.0f);
    EXPECT_EQ(unit.add, 0.0f);
    EXPECT_EQ(unit.mult, 1.0f);
    // The last sample is 0.5 × 1.0.
    EXPECT_EQ(block.samples[block.SampleCount() - 1], 0.5f);
}

TEST(AudioVolumeUnitTest, RampsTakeTheSameTimeWithoutStepsWhateverTheBlockLength)
{
    struct RampCase
    {
        const char* name;
        Ramp ramp;
        // When the gain passes 0.5, in ms.
        double halfwayMs;
        uint64_t frames;
    };
    // A two-second linear fade as the players set it (1 / (2 s x 100)), and
    // an exponential fade down at 1/1.002 per ms: ln 2 / ln 1.002 = 346.9 ms
    // to half.
    const std::vector<RampCase> cases{
        {"linear up", {0.0f, 1.0f, 0.005f, 1.0f}, 1000.0, 44100 * 5 / 2},
        {"exponential down", {1.0f, 0.0f, 0.0f, 1.0f / 1.002f}, 346.9, 44100 * 4},
    };
    // 64 and 4096 do not divide 441, and 2205 is five 441-frame steps, so each ramp is checked
    // with steps both mid-block and on block edges.
    for (const RampCase& test : cases)
        for (const uint64_t blockFrames : {64u, 2205u, 4096u})
        {
            ClsTestConstantUnit source(0.5f);
            ClsAudioVolumeUnit unit;
            unit.source = &source;
            Start(unit, test.ramp);
            const std::vector<float> gains = AppliedGains(unit, 0.5f, test.frames, blockFrames);
            std::vector<double> envelope = RmsEnvelope(gains, 44);
            // FirstCrossing gives a window index; each window is 44 frames, so index 1002 is 1002
            // × 44 × 1000 / 44100 = 999.7 ms.
            const double halfwayMs = FirstCrossing(envelope, 0.5) * 44 * 1000.0 / 44100.0;
            EXPECT_NEAR(halfwayMs, test.halfwayMs, 2.0) << test.name << ", blocks of " << blockFrames;
            // No zipper: no frame moves further than the last one does,
            // which lands the ramp on its target from within arrival.
            EXPECT_LE(LargestStep(gains), ClsAudioVolumeUnit::arrival * 1.05f) << test.name << ", blocks of " << blockFrames;
            EXPECT_FALSE(unit.IsRamping()) << test.name << ", blocks of " << blockFrames;
            // The last gain must equal the target exactly.
            EXPECT_EQ(gains.back(), test.ramp.target) << test.name << ", blocks of " << blockFrames;
        }
}

TEST(AudioVolumeUnitTest, ARampAlwaysHeadsForItsTarget)
{
    struct TurnCase
    {
        const char* name;
        Ramp ramp;
    };
    // The players set a new target and add while an exponential fade is
    // live (mult stays), or start a fade up from silence.
    const std::vector<TurnCase> cases{
        {"fading down, new target above, adding up", {0.8f, 1.0f, 0.005f, 1.0f / 1.0004f}},
        {"nearly silent, new target above, adding up", {0.05f, 1.0f, 0.005f, 1.0f / 1.0004f}},
        {"rising, new target below, adding down", {0.6f, 0.1f, -0.005f, 1.0004f}},
        {"linear ramp pointing away from its target", {0.5f, 1.0f, -0.1f, 1.0f}},
        {"exponential fade up from silence", {0.0f, 1.0f, 0.0f, 1.01f}},
    };
    // Each case starts with add or mult pointing away from the target, or, for the fade up from 0,
    // a mult that on its own cannot move a gain of 0. The gain must still move only toward the
    // target.
    for (const TurnCase& test : cases)
    {
        ClsTestConstantUnit source(1.0f);
        ClsAudioVolumeUnit unit;
        unit.source = &source;
        Start(unit, test.ramp);
        // Four seconds in 4096-frame blocks.
        const std::vector<float> gains = AppliedGains(unit, 1.0f, 44100 * 4, 4096);
        const bool up = test.ramp.target > test.ramp.gain;
        // Moves one way only, by small steps, never past the target, and
        // arrives.
        for (uint64_t i = 1; i < gains.size(); ++i)
            ASSERT_TRUE(up ? gains[i] >= gains[i - 1] : gains[i] <= gains[i - 1]) << test.name << " at " << i;
        // A turn that jumped would move by 0.1 or more at once.
        EXPECT_LT(LargestStep(gains), 0.001f) << test.name;
        // The ramp must end exactly on its target.
        EXPECT_EQ(gains.back(), test.ramp.target) << test.name;
        EXPECT_FALSE(unit.IsRamping()) << test.name;
    }
}

TEST(AudioVolumeUnitTest, ARefusingSourceLeavesTheBlockButTheRampMovesOn)
{
    ClsTestConstantUnit source(0.3f, false);
    ClsAudioVolumeUnit unit;
    unit.source = &source;
    // One 441-frame render moves the gain from 0.5 to 0.6 even though it fails.
    Start(unit, {0.5f, 1.0f, 0.1f, 1.0f});
    ClsAudioBlock block;
    ASSERT_TRUE(block.Resize(tenMs, 2));
    block.samples[0] = 0.25f;
    EXPECT_FALSE(unit.Render(0, block));
    // The refused render leaves the block's sample untouched.
    EXPECT_EQ(block.samples[0], 0.25f);
    EXPECT_NEAR(unit.gain, 0.6f, 1e-4);
    // With no source at all, the gain still moves on, to 0.7.
    unit.source = nullptr;
    EXPECT_FALSE(unit.Render(0, block));
    EXPECT_NEAR(unit.gain, 0.7f, 1e-4);
}

TEST(AudioVolumeUnitTest, EndAndCloseFollowTheSource)
{
    ClsTestConstantUnit source(0.3f, true, true);
    ClsAudioVolumeUnitEx unit;
    // With no source, the unit is at its end, and Close has nothing to pass on.
    EXPECT_TRUE(unit.AtEnd());
    unit.Close();
    unit.source = &source;
    EXPECT_TRUE(unit.AtEnd());
    source.atEnd = false;
    // With a source, AtEnd reads the source's own flag.
    EXPECT_FALSE(unit.AtEnd());
    unit.Close();
    // Only the Close made with a source attached reaches it.
    EXPECT_EQ(source.closes.load(), 1u);
}
