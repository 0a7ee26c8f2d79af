/*
 * Tests the rules of ClsAudioBlock's storage and of the frame-to-millisecond conversion. Resize
 * gives the block its own zeroed samples and reuses its buffer when the size fits. It leaves
 * memory the block only borrowed untouched.
 */
#include "playback/AudioUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(AudioBlockTest, ResizeOwnsZeroedSamples)
{
    ClsAudioBlock block;
    ASSERT_TRUE(block.Resize(100, 2));
    EXPECT_TRUE(block.owned);
    EXPECT_EQ(block.frames, 100u);
    EXPECT_EQ(block.channels, 2);
    std::fill_n(block.samples, block.SampleCount(), 0.5f);
    float* kept = block.samples;
    // Resizing to the same size keeps the buffer but zeroes it again, so the 0.5 written above is
    // gone.
    ASSERT_TRUE(block.Resize(100, 2));
    EXPECT_EQ(block.samples, kept);
    EXPECT_TRUE(std::all_of(block.samples, block.samples + 200, [](float x) { return x == 0.0f; }));
    ASSERT_TRUE(block.Resize(50, 2));
    // Shrinking to 50 frames of 2 channels leaves 100 samples.
    EXPECT_EQ(block.SampleCount(), 100u);
}

TEST(AudioBlockTest, ResizingABorrowedBlockNeverFreesTheBorrowedMemory)
{
    std::vector<float> borrowed(200, 0.25f);
    ClsAudioBlock block;
    block.samples = borrowed.data();
    block.frames = 100;
    block.channels = 2;
    // The block was pointed at the vector's storage without owning it, so Resize allocates fresh
    // samples and leaves the vector's 0.25s as they were.
    ASSERT_TRUE(block.Resize(100, 2));
    EXPECT_TRUE(block.owned);
    EXPECT_NE(block.samples, borrowed.data());
    EXPECT_TRUE(std::all_of(borrowed.begin(), borrowed.end(), [](float x) { return x == 0.25f; }));
    block.Free();
    EXPECT_EQ(block.samples, nullptr);
    EXPECT_EQ(block.frames, 0u);
    EXPECT_FALSE(block.owned);
}

TEST(AudioBlockTest, FramesConvertToWholeMilliseconds)
{
    EXPECT_EQ(AudioFramesToMs(44100), 1000u);
    EXPECT_EQ(AudioFramesToMs(2205), 50u);
    // At 44100 Hz a millisecond is 44.1 frames, so 44 frames round down to 0 and 2205 frames give
    // exactly 50.
    EXPECT_EQ(AudioFramesToMs(44), 0u);
}
