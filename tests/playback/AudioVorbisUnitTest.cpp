/*
 * Tests the Vorbis source against the same files decoded plainly. Each file is written by Encode,
 * or built by cutting or joining bytes, in a temporary folder. It is then opened with a start
 * offset, rendered to its end in 2205-frame blocks and compared frame by frame with
 * DecodeVorbisPlainly. FirstDifference, RenderedFrames and IsSilent turn the render into checks on
 * where the sound lands, how long the output runs and which stretches are silent. The fixture's
 * log capture is drained with Take after each case, so every message the unit logs, such as skips
 * and refusals, is checked word for word.
 */
#include "playback/AudioVorbisUnit.h"

#include "playback/SourceTestSupport.h"
#include "tests/support/SoundAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint64_t blockFrames = 2205;
// 89200 frames, which is not a whole number of blocks: 40 × 2205 = 88200, so the file ends 1000
// frames into the 41st block.
constexpr uint64_t toneFrames = 2 * 44100 + 1000;

ClsString Str(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

// The first frame from which `out` (stereo, from frame outFirst on) differs
// from the plain decode's first two channels (mono doubled) starting at
// plainFirst, over count frames; count when all agree.
uint64_t FirstDifference(const std::vector<float>& out, uint64_t outFirst, const ClsTestSound& plain,
                         uint64_t plainFirst, uint64_t count)
{
    // For a mono decode, min(c, channels - 1) gives channel 0 for both outputs. An index past the
    // end of out counts as a difference, so a render that is too short fails.
    for (uint64_t k = 0; k < count; ++k)
        for (int c = 0; c < 2; ++c)
            if ((outFirst + k) * 2 + c >= out.size() ||
                out[(outFirst + k) * 2 + c] != plain.At(plainFirst + k, std::min(c, plain.channels - 1)))
                return k;
    return count;
}

// What a unit renders of a stream of `frames`: whole blocks, the last one
// ending with silence, and a silent one more when the stream fills the last
// block exactly, since its end is found by the next render.
uint64_t RenderedFrames(uint64_t frames)
{
    // For 89200 frames: 89200 / 2205 = 40, plus 1, gives 41 blocks = 90405 frames. Exactly 2205
    // frames gives 2 blocks, 4410 frames.
    return (frames / blockFrames + 1) * blockFrames;
}

bool IsSilent(const std::vector<float>& out, uint64_t fromFrame, uint64_t toFrame)
{
    // Both bounds are clamped to the size of out, so a range past the end is empty and counts as
    // silent.
    return std::all_of(out.begin() + static_cast<std::ptrdiff_t>(std::min(fromFrame * 2, out.size())),
                       out.begin() + static_cast<std::ptrdiff_t>(std::min(toFrame * 2, out.size())),
                       [](float x) { return x == 0.0f; });
}

class AudioVorbisUnitTest : public ::testing::Test
{
protected:
    std::string Encode(const std::string& name, const ClsTestSound& sound)
    {
        const std::string path = folder.Path() + name;
        // EXPECT lets the test go on with the path, and the failed encode is still reported.
        EXPECT_TRUE(WriteVorbisFile(path, sound));
        return path;
    }
    std::string ToneFile() { return Encode("tone.ogg", MakeTones({440, 660}, 44100, toneFrames)); }

    ClsTempFolder folder;
    ClsLogCapture log;
};
} // namespace

TEST_F(AudioVorbisUnitTest, FileFrameKSoundsAtStartOffsetPlusK)
{
    const std::string path = ToneFile();
    const ClsTestSound plain = DecodeVorbisPlainly(path);
    ASSERT_EQ(plain.Frames(), toneFrames);
    // 50007 starts the sound mid-block.
    for (uint64_t offset : {uint64_t{0}, uint64_t{1000}, uint64_t{44100}, uint64_t{50007}})
    {
        SCOPED_TRACE(offset);
        ClsAudioVorbisUnit unit;
        ASSERT_TRUE(unit.Open(Str(path), offset));
        const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
        // Before the offset the output is silence, then file frame k follows at offset + k, then
        // silence to the end of the last block.
        EXPECT_TRUE(IsSilent(out, 0, offset));
        EXPECT_EQ(FirstDifference(out, offset, plain, 0, plain.Frames()), plain.Frames());
        EXPECT_TRUE(IsSilent(out, offset + plain.Frames(), out.size() / 2));
        EXPECT_EQ(out.size() / 2, RenderedFrames(offset + plain.Frames()));
        EXPECT_TRUE(unit.AtEnd());
    }
    // Starting the render at 0 with an offset logs nothing.
    EXPECT_EQ(log.Take(), "");
}

TEST_F(AudioVorbisUnitTest, CatchUpStartsAtTheAskedPositionAndLogsTheSkip)
{
    struct Case
    {
        uint64_t offset;
        bool renderAtZeroFirst;
        uint64_t position;
        const char* logged;
    };
    // The logged skip is the position minus the offset minus the frames already read. That gives
    // 10000 - 4000 = 6000, and 70001 - 0 = 70001. After one block read at 0 it gives 60000 - 2205
    // = 57795. For the last case, 500 + 89200 + 10 - 500 = 89210, which is past the file's end.
    const Case cases[] = {
        {4000, false, 10000, "Skipping:6000,"},
        {0, false, 70001, "Skipping:70001,"},
        {0, true, 60000, "Skipping:57795,"},
        {500, false, 500 + toneFrames + 10, "Skipping:89210,"},
    };
    const std::string path = ToneFile();
    const ClsTestSound plain = DecodeVorbisPlainly(path);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logged);
        ClsAudioVorbisUnit unit;
        ASSERT_TRUE(unit.Open(Str(path), c.offset));
        if (c.renderAtZeroFirst)
        {
            // Renders a single block, as the expected size of one block's samples shows.
            EXPECT_EQ(RenderToEnd(unit, 0, blockFrames, 1).size(), blockFrames * 2);
        }
        const std::vector<float> out = RenderToEnd(unit, c.position, blockFrames);
        EXPECT_EQ(log.Take(), c.logged);
        const uint64_t fileFrame = c.position - c.offset;
        // Past the file's end nothing is left, and the output is one silent block, since
        // RenderedFrames(0) is 2205.
        const uint64_t rest = fileFrame < plain.Frames() ? plain.Frames() - fileFrame : 0;
        EXPECT_EQ(FirstDifference(out, 0, plain, fileFrame, rest), rest);
        EXPECT_TRUE(IsSilent(out, rest, out.size() / 2));
        EXPECT_EQ(out.size() / 2, RenderedFrames(rest));
    }
}

TEST_F(AudioVorbisUnitTest, EndGivesOneLastBlockThenTheUnitOpensAgain)
{
    const std::string path = ToneFile();
    ClsAudioVorbisUnit unit;
    // A unit that was never opened is at its end, and its render fails.
    EXPECT_TRUE(unit.AtEnd());
    ClsAudioBlock block;
    ASSERT_TRUE(block.Resize(blockFrames, audioChannels));
    EXPECT_FALSE(unit.Render(0, block));
    ASSERT_TRUE(unit.Open(Str(path), 0));
    EXPECT_FALSE(unit.AtEnd());
    // 41 blocks, the last of which holds the file's final 1000 frames.
    const uint64_t blocks = (toneFrames + blockFrames - 1) / blockFrames;
    for (uint64_t n = 0; n < blocks; ++n)
        ASSERT_TRUE(unit.Render(n * blockFrames, block)) << n;
    EXPECT_TRUE(unit.AtEnd());
    // The render after the one that reached the end fails.
    EXPECT_FALSE(unit.Render(blocks * blockFrames, block));

    ASSERT_TRUE(unit.Open(Str(path), 300));
    EXPECT_FALSE(unit.AtEnd());
    // Reopening after the end works: 89500 frames render as 41 blocks.
    EXPECT_EQ(RenderToEnd(unit, 0, blockFrames).size() / 2, RenderedFrames(toneFrames + 300));
    unit.Close();
    // Close leaves the unit at its end again.
    EXPECT_TRUE(unit.AtEnd());
    EXPECT_FALSE(unit.Render(0, block));
}

TEST_F(AudioVorbisUnitTest, RefusedFilesAreLoggedAndLeaveTheUnitFinished)
{
    const std::string missing = folder.Path() + "missing.ogg";
    const std::string text = folder.File("text.ogg", "This is a text file, not a sound file at all.\n");
    const std::string fast = Encode("fast.ogg", MakeTones({440, 440}, 48000, 48000));
    std::vector<unsigned char> head = ReadBytes(ToneFile());
    // Keeps only the first 200 bytes of a valid file.
    head.resize(200);
    const std::string cut = folder.Path() + "cut.ogg";
    ASSERT_TRUE(WriteBytes(cut, head));
    const struct
    {
        std::string path;
        std::string logged;
    } cases[] = {
        {missing, "Failed to open file: " + missing + "\n"},
        {text, "Input does not appear to be an Ogg bitstream.\n"},
        {fast, "Vorbis file at 48000 Hz instead of 44100 Hz: " + fast + "\n"},
        {cut, "This Ogg bitstream does not contain Vorbis audio data.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        ClsAudioVorbisUnit unit;
        EXPECT_FALSE(unit.Open(Str(c.path), 0));
        EXPECT_EQ(log.Take(), c.logged);
        // A refused file leaves the unit at its end, with nothing to render and the file not held
        // open.
        EXPECT_TRUE(unit.AtEnd());
        EXPECT_TRUE(RenderToEnd(unit, 0, blockFrames).empty());
        EXPECT_FALSE(ProcessHoldsFileOpen(c.path));
    }
}

TEST_F(AudioVorbisUnitTest, MonoSoundsOnBothChannels)
{
    const std::string path = Encode("channels.ogg", MakeTones({440}, 44100, 44100));
    const ClsTestSound plain = DecodeVorbisPlainly(path);
    // The plain decode has a single channel.
    ASSERT_EQ(plain.channels, 1);
    ClsAudioVorbisUnit unit;
    ASSERT_TRUE(unit.Open(Str(path), 0));
    const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
    // Both output channels equal that one channel.
    EXPECT_EQ(FirstDifference(out, 0, plain, 0, plain.Frames()), plain.Frames());
    EXPECT_NEAR(FrequencyOfChannel(out, 0), 440.0, 0.5);
    EXPECT_NEAR(FrequencyOfChannel(out, 1), 440.0, 0.5);
}

// A 5.1 file (front left, centre, front right, rear left, rear right, LFE in
// Vorbis order) is mixed to stereo: the centre in both channels, each side's
// front and rear on its own side, the LFE in neither.
TEST_F(AudioVorbisUnitTest, SurroundIsMixedDownToStereo)
{
    const std::vector<double> tones = {330, 440, 550, 660, 770, 880};
    const std::string path = Encode("surround.ogg", MakeTones(tones, 44100, 44100));
    ClsAudioVorbisUnit unit;
    ASSERT_TRUE(unit.Open(Str(path), 0));
    const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
    // Measures each tone over frames 4410 to 26460, 0.1 s to 0.6 s into the output.
    const auto amplitude = [&](int32_t channel, double hertz)
    {
        const std::vector<float> samples = Channel(out, 2, channel);
        return ToneAmplitude(std::vector<float>(samples.begin() + 4410, samples.begin() + 4410 + 22050),
                             hertz);
    };
    const struct
    {
        double hertz;
        bool left;
        bool right;
    } cases[] = {{330, true, false}, {440, true, true},  {550, false, true},
                 {660, true, false}, {770, false, true}, {880, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hertz);
        // Above 0.05 counts as present on that side.
        EXPECT_EQ(amplitude(0, c.hertz) > 0.05, c.left) << amplitude(0, c.hertz);
        EXPECT_EQ(amplitude(1, c.hertz) > 0.05, c.right) << amplitude(1, c.hertz);
    }
    // The centre tone is equally loud on both sides, within 0.01.
    EXPECT_NEAR(amplitude(0, 440), amplitude(1, 440), 0.01);
}

TEST_F(AudioVorbisUnitTest, TruncatedFileEndsCleanlyAfterItsLastWholePage)
{
    std::vector<unsigned char> bytes = ReadBytes(ToneFile());
    // Keeps the first 70% of the bytes.
    bytes.resize(bytes.size() * 7 / 10);
    const std::string path = folder.Path() + "truncated.ogg";
    ASSERT_TRUE(WriteBytes(path, bytes));
    const ClsTestSound plain = DecodeVorbisPlainly(path);
    // The plain decode keeps more than a third of the tone but less than 70% of it.
    EXPECT_GT(plain.Frames(), toneFrames / 3);
    EXPECT_LT(plain.Frames(), toneFrames * 7 / 10);
    ClsAudioVorbisUnit unit;
    ASSERT_TRUE(unit.Open(Str(path), 0));
    const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
    EXPECT_EQ(FirstDifference(out, 0, plain, 0, plain.Frames()), plain.Frames());
    // The unit plays the same frames as the plain decode and ends in the usual whole blocks.
    EXPECT_EQ(out.size() / 2, RenderedFrames(plain.Frames()));
    EXPECT_TRUE(unit.AtEnd());
}

TEST_F(AudioVorbisUnitTest, CorruptPageBecomesSilenceAndLaterAudioKeepsItsPlace)
{
    std::vector<uint64_t> onsets;
    // Clicks every 8820 frames, 0.2 s apart, from frame 2000 through four seconds.
    for (uint64_t onset = 2000; onset < 4 * 44100; onset += 8820)
        onsets.push_back(onset);
    const std::string intact = Encode("clicks.ogg", MakeClicks(onsets, 44100, 4 * 44100));
    const ClsTestSound plain = DecodeVorbisPlainly(intact);
    // Spoil the body of a page near the middle: its checksum fails, so the
    // page and the packets it carries are lost.
    std::vector<unsigned char> bytes = ReadBytes(intact);
    const std::string capture = "OggS";
    // Looks for the start of a page from 60% of the way into the file.
    const auto page = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 6 / 10),
                                  bytes.end(), capture.begin(), capture.end());
    ASSERT_NE(page, bytes.end());
    // Flips every bit of the byte 40 bytes into that page.
    page[40] ^= 0xff;
    const std::string corrupt = folder.Path() + "corrupt.ogg";
    ASSERT_TRUE(WriteBytes(corrupt, bytes));

    ClsAudioVorbisUnit unit;
    ASSERT_TRUE(unit.Open(Str(corrupt), 0));
    const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
    // The last second lies well past the lost page and the one after it.
    const uint64_t lastSecond = plain.Frames() - 44100;
    EXPECT_EQ(FirstDifference(out, lastSecond, plain, lastSecond, 44100), 44100u);
    // The first second, before the damage, matches too.
    EXPECT_EQ(FirstDifference(out, 0, plain, 0, 44100), 44100u);
    EXPECT_EQ(out.size() / 2, RenderedFrames(plain.Frames()));
    // From the lost page to where the output joins the plain decode for
    // good, nothing sounds: the audio after the gap is not played early,
    // into the gap, before the next page's granule puts it back in place.
    const uint64_t parted = FirstDifference(out, 0, plain, 0, plain.Frames());
    uint64_t joined = plain.Frames();
    // Walks back from the end while single frames still match, so joined stops at the start of the
    // final matching run.
    while (joined > parted && FirstDifference(out, joined - 1, plain, joined - 1, 1) == 1)
        --joined;
    // The damage must leave a gap between parted and joined.
    EXPECT_LT(parted, joined);
    EXPECT_TRUE(IsSilent(out, parted, joined)) << "frames " << parted << " to " << joined;
}

TEST_F(AudioVorbisUnitTest, ChainedFilePlaysEveryLinkInTurn)
{
    const std::string first = ToneFile();
    const std::string second = folder.Path() + "second.ogg";
    // The second link holds one second of 880 Hz.
    ASSERT_TRUE(WriteVorbisFile(second, MakeTones({880, 880}, 44100, 44100), 2));
    std::vector<unsigned char> bytes = ReadBytes(first);
    const std::vector<unsigned char> more = ReadBytes(second);
    // Appending one whole Ogg file to another makes a chained file.
    bytes.insert(bytes.end(), more.begin(), more.end());
    const std::string chained = folder.Path() + "chained.ogg";
    ASSERT_TRUE(WriteBytes(chained, bytes));
    const ClsTestSound plainFirst = DecodeVorbisPlainly(first);
    const ClsTestSound plainSecond = DecodeVorbisPlainly(second);
    ClsAudioVorbisUnit unit;
    ASSERT_TRUE(unit.Open(Str(chained), 0));
    const std::vector<float> out = RenderToEnd(unit, 0, blockFrames);
    // The first link plays from frame 0, and the second starts right after its last frame.
    EXPECT_EQ(FirstDifference(out, 0, plainFirst, 0, plainFirst.Frames()), plainFirst.Frames());
    EXPECT_EQ(FirstDifference(out, plainFirst.Frames(), plainSecond, 0, plainSecond.Frames()),
              plainSecond.Frames());
    EXPECT_EQ(out.size() / 2, RenderedFrames(plainFirst.Frames() + plainSecond.Frames()));
}

// A chained file with one link at another rate is refused as a whole.
TEST_F(AudioVorbisUnitTest, ChainedFileWithALinkAtAnotherRateIsRefused)
{
    const std::string second = folder.Path() + "fast.ogg";
    ASSERT_TRUE(WriteVorbisFile(second, MakeTones({880, 880}, 48000, 48000), 2));
    std::vector<unsigned char> bytes = ReadBytes(ToneFile());
    const std::vector<unsigned char> more = ReadBytes(second);
    bytes.insert(bytes.end(), more.begin(), more.end());
    const std::string chained = folder.Path() + "mixed.ogg";
    ASSERT_TRUE(WriteBytes(chained, bytes));
    ClsAudioVorbisUnit unit;
    EXPECT_FALSE(unit.Open(Str(chained), 0));
    // The refusal names the chained file, and nothing of its first link is played.
    EXPECT_EQ(log.Take(), "Vorbis file at 48000 Hz instead of 44100 Hz: " + chained + "\n");
    EXPECT_TRUE(unit.AtEnd());
}
