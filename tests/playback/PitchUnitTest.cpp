#include "playback/PitchUnit.h"

#include "TestSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr uint64_t blockFrames = 2205;

// Frequency of the left channel from its rising zero crossings, interpolated
// between samples.
double MeasureFrequency(const std::vector<float>& samples, uint64_t firstFrame, uint64_t frames)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (uint64_t i = firstFrame + 1; i < firstFrame + frames; ++i)
    {
        const float a = samples[2 * (i - 1)], b = samples[2 * i];
        if (a < 0.0f && b >= 0.0f)
        {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * 44100.0 / (last - first);
}

double Rms(const std::vector<float>& samples, uint64_t firstFrame, uint64_t frames)
{
    double sum = 0.0;
    for (uint64_t i = 2 * firstFrame; i < 2 * (firstFrame + frames); ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / static_cast<double>(2 * frames));
}

// Renders blocks from the unit as an output would, appending them to out.
void RenderBlocks(ClsAudioUnit& unit, uint64_t& position, int blocks, std::vector<float>& out,
                  uint64_t frames = blockFrames)
{
    ClsAudioBlock block;
    ASSERT_TRUE(block.Resize(frames, audioChannels));
    for (int b = 0; b < blocks; ++b)
    {
        unit.Render(position, block);
        out.insert(out.end(), block.samples, block.samples + block.SampleCount());
        position += frames;
    }
}

struct EngineCase
{
    int32_t engine;
    const char* name;
};
const EngineCase engines[] = {{-1, "Faster"}, {0, "Finer"}};

class PitchUnitEngine : public ::testing::TestWithParam<EngineCase>
{
protected:
    void SetUp() override
    {
        unit.SetEngine(GetParam().engine);
        unit.source = &tone;
    }

    ToneSource tone{440.0};
    ClsAudioPitchUnit unit;
    uint64_t position = 0;
    std::vector<float> out;
};

INSTANTIATE_TEST_SUITE_P(Engines, PitchUnitEngine, ::testing::ValuesIn(engines),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

TEST_P(PitchUnitEngine, ShiftsTheToneBySemitones)
{
    struct Case
    {
        int32_t semitones;
        double hertz;
    };
    for (const Case& c : {Case{2, 493.88}, Case{-5, 329.63}, Case{0, 440.0}})
    {
        SCOPED_TRACE(c.semitones);
        unit.Close();
        unit.SetPitchShift(c.semitones);
        out.clear();
        position = 0;
        RenderBlocks(unit, position, 40, out);
        EXPECT_NEAR(MeasureFrequency(out, 22050, 66150), c.hertz, c.hertz * 0.003);
    }
}

TEST_P(PitchUnitEngine, FasterTempoReadsTheSongFasterAndShortensIt)
{
    unit.SetTempoChange(25);
    RenderBlocks(unit, position, 10, out);
    const uint64_t inputBefore = unit.InputPosition();
    RenderBlocks(unit, position, 100, out);
    // 100 blocks are 220,500 frames out: 275,625 in, within one feed.
    const double advanced = static_cast<double>(unit.InputPosition() - inputBefore);
    EXPECT_NEAR(advanced, 275625.0, 4096.0);

    // Four seconds of tone come out in 0.8 of the time.
    ToneSource burst(440.0, 176400);
    ClsAudioPitchUnit shortened;
    shortened.SetEngine(GetParam().engine);
    shortened.SetTempoChange(25);
    shortened.source = &burst;
    std::vector<float> burstOut;
    uint64_t at = 0;
    RenderBlocks(shortened, at, 80, burstOut);
    uint64_t lastLoud = 0;
    for (uint64_t i = 0; i + 441 < burstOut.size() / 2; i += 441)
        if (Rms(burstOut, i, 441) > 0.1) lastLoud = i + 441;
    EXPECT_NEAR(static_cast<double>(lastLoud), 141120.0, 2205.0);
    EXPECT_NEAR(MeasureFrequency(burstOut, 22050, 88200), 440.0, 440.0 * 0.003);
}

TEST_P(PitchUnitEngine, KeepsSoundingWhenTracksAreQueuedAfterTheSourceEnded)
{
    tone.end = 44100;
    RenderBlocks(unit, position, 40, out);
    ASSERT_TRUE(unit.AtEnd());
    EXPECT_LT(Rms(out, 66150, 22050), 1e-3) << "the tail has died away";

    // New audio from two seconds on, as when the player queues a track.
    tone.start = 88200;
    tone.end = 88200 * 4;
    ASSERT_FALSE(unit.AtEnd());
    out.clear();
    RenderBlocks(unit, position, 40, out);
    EXPECT_GT(Rms(out, 22050, 44100), 0.2);
    EXPECT_NEAR(MeasureFrequency(out, 22050, 44100), 440.0, 440.0 * 0.003);
}

TEST_P(PitchUnitEngine, ASourceAtItsEndGivesSilenceAndFalse)
{
    tone.end = 0;
    ClsAudioBlock block;
    ASSERT_TRUE(block.Resize(blockFrames, audioChannels));
    EXPECT_FALSE(unit.Render(0, block));
    EXPECT_TRUE(std::all_of(block.samples, block.samples + block.SampleCount(), [](float s) { return s == 0.0f; }));
}

// The clock leads the song frame being put out by the input the stretcher
// holds; the unit's constant for it is what the engine measures, and the song
// itself comes out on time.
TEST_P(PitchUnitEngine, ClockLeadsTheOutputByTheStartDelay)
{
    ClickSource click(100000);
    unit.source = &click;
    for (uint64_t frames : {uint64_t{2205}, uint64_t{2700}})
    {
        SCOPED_TRACE(frames);
        unit.Close();
        out.clear();
        position = 0;
        double leadSum = 0.0;
        const int blocks = 120;
        ClsAudioBlock block;
        ASSERT_TRUE(block.Resize(frames, audioChannels));
        for (int b = 0; b < blocks; ++b)
        {
            unit.Render(position, block);
            out.insert(out.end(), block.samples, block.samples + block.SampleCount());
            position += frames;
            leadSum += static_cast<double>(unit.InputPosition() - position);
        }
        uint64_t peak = 0;
        for (uint64_t i = 0; i < out.size() / 2; ++i)
            if (std::fabs(out[2 * i]) > std::fabs(out[2 * peak])) peak = i;
        EXPECT_NEAR(static_cast<double>(peak), 100000.0, 2.0);
        EXPECT_NEAR(leadSum / blocks, static_cast<double>(unit.StartDelayFrames()), 256.0);
    }
}

TEST(PitchUnit, ANewEngineTakesOverPitchAndTempo)
{
    struct Case
    {
        int32_t first, second;
    };
    for (const Case& c : {Case{0, -1}, Case{-1, 0}, Case{-1, -2}, Case{0, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        ToneSource tone(440.0);
        ClsAudioPitchUnit unit;
        unit.source = &tone;
        unit.SetEngine(c.first);
        unit.SetPitchShift(2);
        unit.SetTempoChange(25);
        unit.SetEngine(c.second);
        EXPECT_EQ(unit.EngineChoice(), c.second);
        std::vector<float> out;
        uint64_t position = 0;
        RenderBlocks(unit, position, 10, out);
        const uint64_t inputBefore = unit.InputPosition();
        RenderBlocks(unit, position, 40, out);
        EXPECT_NEAR(MeasureFrequency(out, 22050, 66150), 493.88, 493.88 * 0.003);
        EXPECT_NEAR(static_cast<double>(unit.InputPosition() - inputBefore), 110250.0, 4096.0);
    }
}

TEST(PitchUnit, RestartContinuesTheSongAtThePosition)
{
    ToneSource tone(440.0);
    ClsAudioPitchUnit unit;
    unit.source = &tone;
    unit.Restart(500000);
    ClsAudioBlock block;
    ASSERT_TRUE(block.Resize(blockFrames, audioChannels));
    EXPECT_TRUE(unit.Render(0, block));
    // Fed in whole pieces from the restart position on.
    EXPECT_EQ(tone.lastPosition + ClsAudioPitchUnit::feedFrames, unit.InputPosition());
    EXPECT_EQ((unit.InputPosition() - 500000) % ClsAudioPitchUnit::feedFrames, 0u);
    EXPECT_GE(unit.InputPosition(), 500000 + blockFrames);

    unit.Close();
    EXPECT_EQ(unit.InputPosition(), 0u);
    EXPECT_EQ(tone.closes, 1);
    EXPECT_TRUE(unit.Render(7000, block));
    EXPECT_EQ(unit.InputPosition() % ClsAudioPitchUnit::feedFrames, 7000 % ClsAudioPitchUnit::feedFrames);
}

TEST(PitchUnit, TempoOutsideItsRangeIsHeldAtTheLimit)
{
    for (int32_t percent : {-100, -1000, 1000})
    {
        SCOPED_TRACE(percent);
        ToneSource tone(440.0);
        ClsAudioPitchUnit unit;
        unit.source = &tone;
        unit.SetTempoChange(percent);
        EXPECT_EQ(unit.TempoChange(), percent);
        std::vector<float> out;
        uint64_t position = 0;
        RenderBlocks(unit, position, 10, out);
        const uint64_t inputBefore = unit.InputPosition();
        RenderBlocks(unit, position, 40, out);
        const double expected = 88200.0 * (percent < 0 ? 0.5 : 2.0);
        EXPECT_NEAR(static_cast<double>(unit.InputPosition() - inputBefore), expected, 8192.0);
    }
}
