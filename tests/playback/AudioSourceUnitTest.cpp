/*
 * Runs the same checks over a Vorbis source and an MP3 source, each opened on its own two-second,
 * 44100 Hz tone file written into a temporary folder. OpenSources writes and opens both files and
 * returns each path together with its unit. Each test then loops over them, using the path as its
 * trace. Two tests render on a separate thread, so that allocation counts and the open file handle
 * are seen from the thread that rendered.
 */
#include "playback/AudioMP3Unit.h"
#include "playback/AudioVorbisUnit.h"

#include "playback/SourceTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

// What both file sources share: where their files are released and what
// their rendering costs the thread that renders them.

namespace
{
// Frames per render, 50 ms at 44100 Hz.
constexpr uint64_t blockFrames = 2205;

struct Source
{
    // The path is kept so that a test can ask whether the process still holds the file open.
    std::string file;
    std::unique_ptr<ClsAudioUnit> unit;
};

// Each kind of source over a two-second tone file of its own.
std::vector<Source> OpenSources(const ClsTempFolder& folder)
{
    const ClsTestSound tone = MakeTones({440, 660}, 44100, 2 * 44100);
    std::vector<Source> sources;
    Source vorbis{folder.Path() + "tone.ogg", std::make_unique<ClsAudioVorbisUnit>()};
    // EXPECT is used instead of ASSERT, so a failed write or open is reported but both sources are
    // still returned. The Vorbis unit opens at start offset 0.
    EXPECT_TRUE(WriteVorbisFile(vorbis.file, tone));
    EXPECT_TRUE(
        static_cast<ClsAudioVorbisUnit&>(*vorbis.unit).Open(ClsString::FromText(vorbis.file.c_str()), 0));
    sources.push_back(std::move(vorbis));
    Source mp3{folder.Path() + "tone.mp3", std::make_unique<ClsAudioMP3Unit>()};
    EXPECT_TRUE(WriteMp3File(mp3.file, tone));
    EXPECT_TRUE(static_cast<ClsAudioMP3Unit&>(*mp3.unit).Open(ClsString::FromText(mp3.file.c_str())));
    sources.push_back(std::move(mp3));
    return sources;
}
} // namespace

TEST(AudioSourceUnitTest, EndOnTheRenderingThreadLeavesTheFileForCloseToRelease)
{
    ClsTempFolder folder;
    for (Source& source : OpenSources(folder))
    {
        SCOPED_TRACE(source.file);
        // The source is rendered to its end on a thread of its own, and that thread is joined
        // before any check.
        std::thread fill([&source] { EXPECT_FALSE(RenderToEnd(*source.unit, 0, blockFrames).empty()); });
        fill.join();
        EXPECT_TRUE(source.unit->AtEnd());
        // Reaching the end leaves the file open; only the Close on this thread releases it.
        EXPECT_TRUE(ProcessHoldsFileOpen(source.file));
        source.unit->Close();
        EXPECT_FALSE(ProcessHoldsFileOpen(source.file));
    }
}

TEST(AudioSourceUnitTest, SteadyRenderingAllocatesNothing)
{
    ClsTempFolder folder;
    for (Source& source : OpenSources(folder))
    {
        SCOPED_TRACE(source.file);
        std::thread fill(
            [&source]
            {
                ClsAudioBlock block;
                ASSERT_TRUE(block.Resize(blockFrames, audioChannels));
                // The first four renders may allocate. The 26 that follow must not, counted on
                // this thread only.
                for (uint64_t n = 0; n < 4; ++n)
                    ASSERT_TRUE(source.unit->Render(n * blockFrames, block));
                const uint64_t before = AllocationsOnThisThread();
                for (uint64_t n = 4; n < 30; ++n)
                    ASSERT_TRUE(source.unit->Render(n * blockFrames, block));
                EXPECT_EQ(AllocationsOnThisThread(), before);
            });
        fill.join();
    }
}

TEST(AudioSourceUnitTest, BlockThatIsNotStereoIsLeftAlone)
{
    ClsTempFolder folder;
    for (Source& source : OpenSources(folder))
    {
        SCOPED_TRACE(source.file);
        ClsAudioBlock block;
        // A one-channel block.
        ASSERT_TRUE(block.Resize(blockFrames, 1));
        std::fill_n(block.samples, block.SampleCount(), 0.25f);
        // Render refuses the block, leaves every sample at 0.25 and does not end the source.
        EXPECT_FALSE(source.unit->Render(0, block));
        EXPECT_TRUE(std::all_of(block.samples, block.samples + block.SampleCount(),
                                [](float x) { return x == 0.25f; }));
        EXPECT_FALSE(source.unit->AtEnd());
    }
}
