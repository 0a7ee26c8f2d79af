#include "playback/AudioMP3Unit.h"

#include "playback/SourceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint64_t blockFrames = 2205;

ClsString Str(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

// Frames up to the last one that is not near silence.
uint64_t SoundingFrames(const std::vector<float>& out)
{
    for (uint64_t n = out.size(); n > 0; --n)
        if (std::fabs(out[n - 1]) > 0.01f) return (n + 1) / 2;
    return 0;
}

class AudioMP3UnitTest : public ::testing::Test
{
protected:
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
        const std::string path = Encode("preview.mp3", MakeTones(c.frequencies, c.rate, 2 * c.rate));
        ClsAudioMP3Unit unit;
        ASSERT_TRUE(unit.Open(Str(path)));
        const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
        EXPECT_NEAR(static_cast<double>(SoundingFrames(out)), 2.0 * 44100, 64);
        EXPECT_NEAR(FrequencyOfChannel(out, 0), c.frequencies.front(), 0.5);
        EXPECT_NEAR(FrequencyOfChannel(out, 1), c.frequencies.back(), 0.5);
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
    ASSERT_EQ(out.size(), blockFrames * 2);
    EXPECT_NEAR(static_cast<double>(SoundingFrames(out)), 1000, 32);
    EXPECT_TRUE(unit.AtEnd());
}

TEST_F(AudioMP3UnitTest, TruncatedPreviewEndsCleanly)
{
    std::vector<unsigned char> bytes =
        ReadBytes(Encode("whole.mp3", MakeTones({440, 660}, 44100, 2 * 44100)));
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
        EXPECT_EQ(log.Take().rfind(c.logged, 0), 0u);
        EXPECT_FALSE(unit.AtEnd());
        ClsAudioBlock block;
        ASSERT_TRUE(block.Resize(blockFrames, audioChannels));
        std::fill_n(block.samples, block.SampleCount(), 0.5f);
        EXPECT_TRUE(unit.Render(0, block));
        EXPECT_TRUE(std::all_of(block.samples, block.samples + block.SampleCount(),
                                [](float x) { return x == 0.0f; }));
        EXPECT_TRUE(unit.AtEnd());
        EXPECT_FALSE(unit.Render(blockFrames, block));
        EXPECT_FALSE(ProcessHoldsFileOpen(c.path));
    }
}
