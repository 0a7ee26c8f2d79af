/*
 * Tests ClsAudioMP3Unit against MP3 files encoded on the fly into a temporary folder, with all
 * output rendered in blocks of 2205 frames. Any source comes out stereo at 44100 Hz with its
 * length and pitch. Render ignores the position it is given and streams on. Short and truncated
 * files end after silence. A refused file is logged, gives one silent block and then ends.
 * Resampling keeps a tone pure, data that is not MPEG audio is refused, tags and padding are
 * skipped, and output never goes past full scale.
 */
#include "playback/AudioMP3Unit.h"

#include "playback/SourceTestSupport.h"
#include "tests/support/SoundAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// This is 50 ms at 44100 Hz.
constexpr uint64_t blockFrames = 2205;

ClsString Str(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

// Frames up to the last one that is not near silence.
uint64_t SoundingFrames(const std::vector<float>& out)
{
    // out is interleaved stereo, so n samples reach (n + 1) / 2 frames. For example, a sounding
    // sample at index 4 (n = 5) gives 3 frames.
    for (uint64_t n = out.size(); n > 0; --n)
        if (std::fabs(out[n - 1]) > 0.01f) return (n + 1) / 2;
    return 0;
}

// Distortion and noise against the tone, in dB: what is left of the samples
// once the best fitting sine of that frequency (and any offset) is taken out.
double ThdPlusNoise(const std::vector<float>& samples, double hertz)
{
    // These are the running sums for a least-squares fit of y to a·sin + b·cos + d, with the rate
    // taken as 44100 Hz.
    double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, n = 0, ys = 0, yc = 0, y1 = 0;
    const double w = 2.0 * M_PI * hertz / 44100.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double s = std::sin(w * static_cast<double>(i)), c = std::cos(w * static_cast<double>(i));
        const double y = samples[i];
        ss += s * s, sc += s * c, cc += c * c, s1 += s, c1 += c, n += 1;
        ys += y * s, yc += y * c, y1 += y;
    }
    // The normal equations of y = a sin + b cos + d, by Cramer's rule.
    const double m[3][3] = {{ss, sc, s1}, {sc, cc, c1}, {s1, c1, n}};
    const double r[3] = {ys, yc, y1};
    const auto det = [](const double a[3][3])
    {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double x[3];
    for (int k = 0; k < 3; ++k)
    {
        double a[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] = j == k ? r[i] : m[i][j];
        // Column k of m is replaced by r, so x holds a, b and d in that order.
        x[k] = det(a) / det(m);
    }
    double residual = 0, signal = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double fit =
            x[0] * std::sin(w * static_cast<double>(i)) + x[1] * std::cos(w * static_cast<double>(i)) + x[2];
        residual += (samples[i] - fit) * (samples[i] - fit);
        signal += fit * fit;
    }
    // This is the residual energy over the fitted sine's energy; -60 dB means the leftover has a
    // millionth of the tone's power.
    return 10.0 * std::log10(residual / signal);
}

class AudioMP3UnitTest : public ::testing::Test
{
protected:
    // Writes the sound as MP3 in the test's folder and returns its path; a failed write is
    // reported, but the path is still returned.
    std::string Encode(const std::string& name, const ClsTestSound& sound)
    {
        const std::string path = folder.Path() + name;
        EXPECT_TRUE(WriteMp3File(path, sound));
        return path;
    }

    ClsTempFolder folder;
    ClsLogCapture log;
};
} // namespace

TEST_F(AudioMP3UnitTest, EveryPreviewComesOutAt44100HzStereoWithItsLengthAndPitch)
{
    // The cases cover mono and stereo at 44100 and 48000 Hz, so both filling two channels and
    // resampling are exercised.
    const struct
    {
        long rate;
        std::vector<double> frequencies;
    } cases[] = {
        {44100, {440, 660}},
        {44100, {440}},
        {48000, {440}},
        {48000, {550, 330}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.frequencies.size() << " channels");
        // The file lasts two seconds at the source's rate, so about 88200 output frames are
        // expected whatever that rate is.
        const std::string path = Encode("preview.mp3", MakeTones(c.frequencies, c.rate, 2 * c.rate));
        ClsAudioMP3Unit unit;
        ASSERT_TRUE(unit.Open(Str(path)));
        const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
        EXPECT_NEAR(static_cast<double>(SoundingFrames(out)), 2.0 * 44100, 64);
        EXPECT_NEAR(FrequencyOfChannel(out, 0), c.frequencies.front(), 0.5);
        EXPECT_NEAR(FrequencyOfChannel(out, 1), c.frequencies.back(), 0.5);
        // A mono source must be copied to both channels sample for sample.
        if (c.frequencies.size() == 1)
        {
            for (size_t i = 0; i < out.size(); i += 2)
                ASSERT_EQ(out[i], out[i + 1]) << i / 2;
        }
        EXPECT_TRUE(unit.AtEnd());
    }
    EXPECT_EQ(log.Take(), "");
}

TEST_F(AudioMP3UnitTest, PreviewStreamsFromItsStartWhateverThePosition)
{
    const std::string path = Encode("preview.mp3", MakeTones({440, 660}, 44100, 44100));
    ClsAudioMP3Unit reference;
    ASSERT_TRUE(reference.Open(Str(path)));
    const std::vector<float> expected = RenderToEnd(reference, 0, blockFrames);
    ClsAudioMP3Unit unit;
    ASSERT_TRUE(unit.Open(Str(path)));
    ClsAudioBlock block;
    ASSERT_TRUE(block.Resize(blockFrames, audioChannels));
    std::vector<float> out;
    // The positions are out of order and far past the end. Since the unit streams regardless, the
    // four blocks must match the start of a straight render.
    for (uint64_t position : {uint64_t{500000}, uint64_t{0}, uint64_t{7}, uint64_t{123456789}})
    {
        ASSERT_TRUE(unit.Render(position, block));
        out.insert(out.end(), block.samples, block.samples + block.SampleCount());
    }
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
}

TEST_F(AudioMP3UnitTest, ShortPreviewGivesItsSamplesThenSilenceThenItsEnd)
{
    const std::string path = Encode("short.mp3", MakeTones({440, 440}, 44100, 1000));
    ClsAudioMP3Unit unit;
    ASSERT_TRUE(unit.Open(Str(path)));
    const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
    // The 1000 frames fit in one block, so exactly one stereo block of 2205 frames comes back,
    // with silence after the tone.
    ASSERT_EQ(out.size(), blockFrames * 2);
    EXPECT_NEAR(static_cast<double>(SoundingFrames(out)), 1000, 32);
    EXPECT_TRUE(unit.AtEnd());
}

TEST_F(AudioMP3UnitTest, TruncatedPreviewEndsCleanly)
{
    std::vector<unsigned char> bytes =
        ReadBytes(Encode("whole.mp3", MakeTones({440, 660}, 44100, 2 * 44100)));
    // This keeps the first 60% of the bytes. At a constant 128 kbit/s that is about 60% of the 2
    // s, within 5%.
    bytes.resize(bytes.size() * 6 / 10);
    const std::string path = folder.Path() + "truncated.mp3";
    ASSERT_TRUE(WriteBytes(path, bytes));
    ClsAudioMP3Unit unit;
    ASSERT_TRUE(unit.Open(Str(path)));
    const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
    EXPECT_NEAR(static_cast<double>(SoundingFrames(out)), 0.6 * 2 * 44100, 0.05 * 2 * 44100);
    EXPECT_NEAR(FrequencyOfChannel(out, 0), 440, 0.5);
    EXPECT_TRUE(unit.AtEnd());
}

TEST_F(AudioMP3UnitTest, RefusedFileIsLoggedThenRendersSilenceOnceAndEnds)
{
    const std::string missing = folder.Path() + "missing.mp3";
    // The file holds 3000 bytes of text under an .mp3 name.
    const std::string text = folder.File("text.mp3", std::string(3000, 'x'));
    const struct
    {
        std::string path;
        std::string logged;
    } cases[] = {
        {missing, "Failed to open file: " + missing + "\n"},
        {text, "Failed to decode MP3 file " + text + ": "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        ClsAudioMP3Unit unit;
        EXPECT_FALSE(unit.Open(Str(c.path)));
        // rfind(prefix, 0) == 0 checks that the log starts with the expected message; only the
        // prefix is fixed, since the decode reason follows it.
        EXPECT_EQ(log.Take().rfind(c.logged, 0), 0u);
        // The unit is not at its end before the first Render. The refused unit still delivers one
        // silent block, then reports its end, and the next Render returns false.
        EXPECT_FALSE(unit.AtEnd());
        ClsAudioBlock block;
        ASSERT_TRUE(block.Resize(blockFrames, audioChannels));
        // The block is filled with 0.5 first, so the all-zero check proves that Render wrote the
        // silence.
        std::fill_n(block.samples, block.SampleCount(), 0.5f);
        EXPECT_TRUE(unit.Render(0, block));
        EXPECT_TRUE(std::all_of(block.samples, block.samples + block.SampleCount(),
                                [](float x) { return x == 0.0f; }));
        EXPECT_TRUE(unit.AtEnd());
        EXPECT_FALSE(unit.Render(blockFrames, block));
        // The refused file is no longer held open by the process.
        EXPECT_FALSE(ProcessHoldsFileOpen(c.path));
    }
}

// A preview at another rate than the output's is resampled cleanly: a pure
// tone stays pure, its distortion and noise more than 60 dB below it.
TEST_F(AudioMP3UnitTest, ResampledPreviewsKeepAPureTonePure)
{
    for (const long rate : {22050L, 48000L})
    {
        SCOPED_TRACE(rate);
        const std::string path = Encode("tone.mp3", MakeTones({1000}, rate, 2 * rate));
        ClsAudioMP3Unit unit;
        ASSERT_TRUE(unit.Open(Str(path)));
        const std::vector<float> left = Channel(RenderToEnd(unit, 0, blockFrames), 2, 0);
        // At least 1.5 s must come out. Frames 22050 to 66150 (0.5 s to 1.5 s) are measured, which
        // leaves out the start and the tail.
        ASSERT_GT(left.size(), 66150u);
        const double measured =
            ThdPlusNoise(std::vector<float>(left.begin() + 22050, left.begin() + 66150), 1000.0);
        EXPECT_LT(measured, -60.0);
    }
}

// A file that is not MPEG audio from end to end is refused, whatever a
// decoder could make of it: quiet 16-bit samples hold false frame headers
// (here MPEG 2.5 at 11,025 Hz), which were played as full-scale noise.
TEST_F(AudioMP3UnitTest, AFileThatIsNotAConsistentMpegStreamIsRefused)
{
    for (const double hertz : {110.0, 330.0, 440.0})
    {
        SCOPED_TRACE(hertz);
        ClsTestSound quiet = MakeTones({hertz, hertz}, 44100, 44100);
        // At this scale the tone peaks at 0.001, about 33 in 16 bits.
        for (float& sample : quiet.samples)
            sample *= 0.002f;
        const std::string path = folder.Path() + "quiet.wav";
        ASSERT_TRUE(WriteWavFile(path, quiet));
        ClsAudioMP3Unit unit;
        EXPECT_FALSE(unit.Open(Str(path)));
        EXPECT_NE(log.Take().find("not a consistent MPEG audio stream"), std::string::npos);
        // Rendering a refused file still gives only zeros.
        const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0.0f; }));
    }
}

// What real previews carry around their frames still plays: tags before and
// after them, and padding before the first.
TEST_F(AudioMP3UnitTest, APreviewWithTagsOrPaddingStillPlays)
{
    const std::vector<unsigned char> mp3 = ReadBytes(Encode("plain.mp3", MakeTones({440, 440}, 44100, 44100)));
    // This is a 128-byte ID3v1 tag, which starts with TAG.
    const std::string trailing = "TAG" + std::string(125, 'a');
    std::vector<unsigned char> tagAfter = mp3;
    tagAfter.insert(tagAfter.end(), trailing.begin(), trailing.end());
    // An ID3v2.3 header whose 20 bytes of tag are padding.
    std::vector<unsigned char> tagBefore = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    // The ID3v2 size of 20 counts the bytes after the 10-byte header; these 20 zeros are that
    // padding.
    tagBefore.insert(tagBefore.end(), 20, 0);
    tagBefore.insert(tagBefore.end(), mp3.begin(), mp3.end());
    // 300 zero bytes come before the first frame header.
    std::vector<unsigned char> padded(300, 0);
    padded.insert(padded.end(), mp3.begin(), mp3.end());
    for (const auto* bytes : {&tagAfter, &tagBefore, &padded})
    {
        const std::string path = folder.Path() + "tagged.mp3";
        ASSERT_TRUE(WriteBytes(path, *bytes));
        ClsAudioMP3Unit unit;
        // The captured log is printed only when opening fails.
        ASSERT_TRUE(unit.Open(Str(path))) << log.Take();
        EXPECT_NEAR(FrequencyOfChannel(RenderToEnd(unit, 0, blockFrames), 0), 440, 0.5);
    }
}

// A preview mastered to full scale comes out no louder: the decoder's
// ringing over a square wave's edges stops at full scale.
TEST_F(AudioMP3UnitTest, NothingComesOutBeyondFullScale)
{
    ClsTestSound square = MakeTones({220, 220}, 44100, 44100);
    for (float& sample : square.samples)
        sample = sample >= 0.0f ? 0.98f : -0.98f;
    ClsAudioMP3Unit unit;
    ASSERT_TRUE(unit.Open(Str(Encode("square.mp3", square))));
    const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
    // Comparing by absolute value gives the sample farthest from zero.
    const float peak = std::fabs(*std::max_element(out.begin(), out.end(),
                                                   [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    // A peak above 0.9 shows the wave was not simply turned down to stay in range.
    EXPECT_GT(peak, 0.9f);
    EXPECT_LE(peak, 1.0f);
}
