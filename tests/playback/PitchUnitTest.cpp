#include "playback/PitchUnit.h"

#include "tests/playback/TestSources.h"
#include "tests/support/LiveChange.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/SoundAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr uint64_t blockFrames = 2205;

// The left channel of frames [first, first + count) of interleaved stereo.
std::vector<float> Left(const std::vector<float>& interleaved, uint64_t first, uint64_t count)
{
    const std::vector<float> left = Channel(interleaved, audioChannels, 0);
    return {left.begin() + static_cast<int64_t>(first), left.begin() + static_cast<int64_t>(first + count)};
}

double MeasureFrequency(const std::vector<float>& out, uint64_t first, uint64_t count)
{
    return DominantFrequency(Left(out, first, count));
}

double Rms(const std::vector<float>& out, uint64_t first, uint64_t count)
{
    return RmsEnvelope(Left(out, first, count), count).front();
}

// Renders blocks from the unit as an output would, appending them to out.
void RenderBlocks(ClsAudioUnit& unit, uint64_t& position, int blocks, std::vector<float>& out,
                  uint64_t frames = blockFrames)
{
    const std::vector<float> rendered = RenderOffline(unit, frames * blocks, frames, position);
    out.insert(out.end(), rendered.begin(), rendered.end());
    position += frames * blocks;
}

// The frequency the unit plays at and how fast it reads its source: input
// frames per output frame, over 40 blocks after 10 to settle.
struct Playing
{
    double hertz;
    double inputPerOutput;
};
Playing MeasurePlaying(ClsAudioPitchUnit& unit)
{
    std::vector<float> out;
    uint64_t position = 0;
    RenderBlocks(unit, position, 10, out);
    const uint64_t inputBefore = unit.InputPosition();
    RenderBlocks(unit, position, 40, out);
    return {MeasureFrequency(out, 22050, 66150),
            static_cast<double>(unit.InputPosition() - inputBefore) / (40.0 * blockFrames)};
}

// A steady tone at half scale through a unit of the engine, played on in
// one key and tempo after another.
struct ChangedTone
{
    ChangedTone(int32_t engine, double hertz) : steady(hertz, 0.5f)
    {
        unit.SetEngine(engine);
        unit.source = &steady;
    }
    void Play(int32_t semitones, int32_t percent, int blocks)
    {
        unit.SetPitchShift(semitones);
        unit.SetTempoChange(percent);
        RenderBlocks(unit, at, blocks, heard);
    }

    ClsTestToneUnit steady;
    ClsAudioPitchUnit unit;
    std::vector<float> heard;
    uint64_t at = 0;
};

// The deepest 5 ms of the 600 ms heard from a change, in dB against the
// level before the change or after those, whichever is lower (a stretcher
// plays some tones softer in one key than in another: that is no dip).
double DeepestDipDb(const std::vector<float>& heard, uint64_t changedAt)
{
    constexpr uint64_t window = 220;
    constexpr uint64_t watched = 26460;
    constexpr uint64_t levelFrames = 8820;
    const double level = std::min(Rms(heard, changedAt - levelFrames, levelFrames),
                                  Rms(heard, changedAt + watched, levelFrames));
    const std::vector<double> envelope = RmsEnvelope(Left(heard, changedAt, watched), window);
    return 20.0 * std::log10(*std::min_element(envelope.begin(), envelope.end()) / level);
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

    ClsWindowedToneUnit tone{440.0};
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
    ClsWindowedToneUnit burst(440.0, 176400);
    ClsAudioPitchUnit shortened;
    shortened.SetEngine(GetParam().engine);
    shortened.SetTempoChange(25);
    shortened.source = &burst;
    std::vector<float> burstOut;
    uint64_t at = 0;
    RenderBlocks(shortened, at, 80, burstOut);
    const std::vector<double> envelope = RmsEnvelope(Channel(burstOut, audioChannels, 0), 441);
    const auto lastLoud = std::find_if(envelope.rbegin(), envelope.rend(), [](double rms) { return rms > 0.1; });
    EXPECT_NEAR(static_cast<double>(envelope.rend() - lastLoud) * 441.0, 141120.0, 2205.0);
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
    ClsClickUnit click(100000);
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
        const std::vector<float> left = Channel(out, audioChannels, 0);
        const auto peak = std::max_element(left.begin(), left.end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_NEAR(static_cast<double>(peak - left.begin()), 100000.0, 2.0);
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
        ClsWindowedToneUnit tone(440.0);
        ClsAudioPitchUnit unit;
        unit.source = &tone;
        unit.SetEngine(c.first);
        unit.SetPitchShift(2);
        unit.SetTempoChange(25);
        unit.SetEngine(c.second);
        EXPECT_EQ(unit.EngineChoice(), c.second);
        const Playing playing = MeasurePlaying(unit);
        EXPECT_NEAR(playing.hertz, 493.88, 493.88 * 0.003);
        // Within one feed.
        EXPECT_NEAR(playing.inputPerOutput, 1.25, 4096.0 / 88200.0);
    }
}

TEST(PitchUnit, RestartContinuesTheSongAtThePosition)
{
    ClsWindowedToneUnit tone(440.0);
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

TEST(PitchUnit, SettingsOutsideTheirRangeAreHeldAtTheLimit)
{
    struct Case
    {
        int32_t semitones, percent;
        double hertz, inputPerOutput;
    };
    for (const Case& c : {Case{40, 0, 880.0, 1.0}, Case{-40, 0, 220.0, 1.0}, Case{0, -100, 440.0, 0.5},
                          Case{0, -1000, 440.0, 0.5}, Case{0, 1000, 440.0, 2.0}})
    {
        SCOPED_TRACE(testing::Message() << c.semitones << " semitones, " << c.percent << " %");
        ClsWindowedToneUnit tone(440.0);
        ClsAudioPitchUnit unit;
        unit.SetEngine(-1);
        unit.source = &tone;
        unit.SetPitchShift(c.semitones);
        unit.SetTempoChange(c.percent);
        EXPECT_EQ(unit.PitchShift(), c.semitones);
        EXPECT_EQ(unit.TempoChange(), c.percent);
        const Playing playing = MeasurePlaying(unit);
        EXPECT_NEAR(playing.hertz, c.hertz, c.hertz * 0.003);
        EXPECT_NEAR(playing.inputPerOutput, c.inputPerOutput, 8192.0 / 88200.0);
    }
}

// Leaving the song's own key and tempo, the source fades out into what the
// stretcher still puts out of the song as it was: the level holds through
// the fade, with no hole where the two could cancel. (What the stretcher
// does once the change reaches its output is its own.)
TEST_P(PitchUnitEngine, LeavingTheSongsOwnKeyAndTempoFadesWithoutAHole)
{
    struct Change
    {
        int32_t semitones;
        int32_t percent;
    };
    for (const Change change : {Change{2, 10}, Change{0, 10}, Change{-3, 25}, Change{0, -20}, Change{2, 0}})
    {
        ChangedTone tone(GetParam().engine, 440.0);
        tone.Play(0, 0, 20);
        tone.Play(change.semitones, change.percent, 2);
        const std::vector<float>& heard = tone.heard;
        const uint64_t changedAt = 20 * blockFrames;
        const double level = Rms(heard, changedAt - blockFrames, blockFrames);
        const std::vector<double> envelope =
            RmsEnvelope(Left(heard, changedAt, ClsAudioPitchUnit::crossfadeFrames + 256), 256);
        const double lowest = *std::min_element(envelope.begin(), envelope.end());
        EXPECT_GT(lowest, 0.9 * level) << change.semitones << " semitones, " << change.percent << "%";
    }
}

// Back in the song's own key and tempo after a while in another, the source
// fades in where the stretcher's sound is: where the clock put it, off by
// what the stretcher held, the two partly cancelled into a hole of 3 to
// 13 dB for some 10 ms. Tones on which the stretcher alone makes no dip of
// its own on that change.
TEST(PitchUnit, ComingBackToTheSongsOwnKeyAndTempoFadesInWithoutAHole)
{
    const struct
    {
        int32_t engine;
        double hertz;
        int32_t semitones;
        int32_t percent;
    } cases[] = {{0, 330.0, 2, 10}, {0, 440.0, 2, 0}, {-1, 440.0, 0, 10}, {-1, 440.0, 2, 0}};
    for (const auto& c : cases)
    {
        ChangedTone tone(c.engine, c.hertz);
        tone.Play(0, 0, 20);
        tone.Play(c.semitones, c.percent, 40);
        tone.Play(0, 0, 20);
        EXPECT_GT(DeepestDipDb(tone.heard, 60 * blockFrames), -2.5)
            << "engine " << c.engine << ", " << c.hertz << " Hz, " << c.semitones << " semitones, " << c.percent
            << "%";
    }
}

// Into another tempo in the song's own key, on a tone the finer engine
// plays 3 dB softer in the song's own tempo than the source it passes
// through (and in the new one as loud as the source): the level holds as
// the source fades out into the stretcher's sound. Faded out into its
// softer sound of the song as it was, the level sank 3.2 dB for some 35 ms,
// where the stretcher alone, already softer, dipped 0.1 dB.
TEST(PitchUnit, IntoAnotherTempoTheLevelHolds)
{
    for (const int32_t percent : {10, -10, 25})
    {
        ChangedTone tone(0, 494.0);
        tone.Play(0, 0, 20);
        tone.Play(0, percent, 40);
        EXPECT_GT(DeepestDipDb(tone.heard, 20 * blockFrames), -0.7) << percent << "%";
    }
}

// Back in the song's own key and tempo on a tone the finer engine plays 3 dB
// softer there than the source it passes through: the stretcher's softer
// sound of the song's own comes through before the source fades in, and
// the key toggled every 50 ms keeps it coming long after the level match
// begun at leaving has ended. Put out as it came, it dipped 3.2 dB below
// the level before and after, where the stretcher alone, softer from then
// on, made no dip; followed too slowly, 1 to 1.4 dB. The stretcher's own
// dip on that change comes once the source has faded in, so the level
// holds within half a dB. Toggled, the stretcher's dips are heard, and sank
// 3 dB deeper than the stretcher alone's.
TEST(PitchUnit, BackInTheSongsOwnKeyAndTempoTheLevelHoldsWhereverItFalls)
{
    constexpr uint64_t lead = 17640;
    const std::vector<float> material = LiveChangeTone(494.0);
    for (const bool toggled : {false, true})
        for (uint64_t k = 0; k < 4; ++k)
        {
            const uint64_t at = 3 * lead + 3086 * k;
            std::vector<LiveChange> changes;
            if (toggled)
                for (uint64_t t = 0; t < 8; ++t)
                    changes.push_back({at + 2205 * t, t % 2 == 0 ? 1 : 0, 0});
            else
                changes = {{lead, 0, 10}, {at, 0, 0}};
            const ChangeDips dips = MeasureLiveChange(0, material, changes, toggled ? 0 : 1, 13230);
            EXPECT_GT(dips.ours.decibels, (toggled ? dips.alone.decibels : 0.0) - 0.5)
                << (toggled ? "toggled" : "back from 10%") << ", " << 3086 * k << " frames later";
        }
}

// A key or a tempo changed while the song plays, away from its own and back:
// the sound glides from the source to the stretcher and back, with no gap and
// no click, and ends in the new key.
TEST_P(PitchUnitEngine, AChangeWhilePlayingGlidesIntoAndOutOfTheSongsOwnKeyAndTempo)
{
    ClsTestToneUnit steady(220.0, 0.5f);
    unit.source = &steady;
    const auto change = [&](int32_t semitones, int32_t percent)
    {
        unit.SetPitchShift(semitones);
        unit.SetTempoChange(percent);
    };
    RenderBlocks(unit, position, 20, out);
    change(2, 0);
    RenderBlocks(unit, position, 20, out);
    EXPECT_NEAR(MeasureFrequency(out, 30 * blockFrames, 8 * blockFrames), 246.94, 1.0);
    change(0, 0);
    RenderBlocks(unit, position, 20, out);
    change(0, 25);
    RenderBlocks(unit, position, 20, out);
    change(0, 0);
    RenderBlocks(unit, position, 20, out);
    EXPECT_NEAR(MeasureFrequency(out, 90 * blockFrames, 8 * blockFrames), 220.0, 1.0);
    const std::vector<float> left = Left(out, 10 * blockFrames, 90 * blockFrames);
    const std::vector<double> envelope = RmsEnvelope(left, blockFrames / 5);
    const double level = 0.5 / std::sqrt(2.0);
    // Two tones a tone apart crossfaded beat: a short dip, not a gap.
    for (size_t k = 0; k < envelope.size(); ++k)
    {
        EXPECT_GT(envelope[k], 0.4 * level) << k;
        EXPECT_LT(envelope[k], 1.5 * level) << k;
    }
    // Back from two semitones up, the faster engine's own change (the
    // stretcher alone, before the source fades in) leaves 0.0103 in one
    // window here; a click stands well above that.
    const std::vector<double> edges = RmsEnvelope(HighPass(left, 4000.0), blockFrames / 5);
    for (size_t k = 0; k < edges.size(); ++k)
        EXPECT_LT(edges[k], 0.012) << k;
}

// A live change dips no deeper than the stretcher alone given the same
// change at the same frame, wherever in a feed's span it falls (the
// stretcher alone dips from 0 to 15 dB on the same change depending on
// that). Out of the song's own key, the source faded for a fixed 23 ms into
// the stretcher's sound of the song as it was; where the stretcher held
// little of that at the change, the fade ran on into the new key and the two
// tones beat into a hole of 4 to 10 dB (the finer engine, one position in
// eight; here 2560 frames on) where the stretcher alone dipped 0.1 to
// 0.7 dB. The faster engine's return to the song's own key is watched too.
TEST(PitchUnit, ALiveChangeDipsNoDeeperThanTheStretcherAloneWhereverItFalls)
{
    const struct
    {
        int32_t engine;
        double hertz;
        int32_t semitones, percent;
        bool back;
    } cases[] = {{0, 440.0, 2, 0, false}, {0, 330.0, 2, 10, false}, {-1, 440.0, 2, 0, true}};
    // Clear of the stretcher's start; the dip of a change into a new key
    // comes within its fade, and back, within 300 ms.
    constexpr uint64_t lead = 17640;
    for (const auto& c : cases)
    {
        const std::vector<float> material = LiveChangeTone(c.hertz);
        for (uint64_t k = 0; k < (c.back ? 2 : 4); ++k)
        {
            const uint64_t offset = c.back ? 2048 * k : 2048 + 512 * k;
            const std::vector<LiveChange> changes =
                c.back ? std::vector<LiveChange>{{lead, c.semitones, c.percent}, {3 * lead + offset, 0, 0}}
                       : std::vector<LiveChange>{{lead + offset, c.semitones, c.percent}};
            const ChangeDips dips =
                MeasureLiveChange(c.engine, material, changes, changes.size() - 1, c.back ? 13230 : 4410);
            EXPECT_GT(dips.ours.decibels, dips.alone.decibels - 0.5)
                << "engine " << c.engine << ", " << c.hertz << " Hz, " << c.semitones << " semitones, " << c.percent
                << "%" << (c.back ? " and back" : "") << ", " << offset << " frames later";
        }
    }
}
