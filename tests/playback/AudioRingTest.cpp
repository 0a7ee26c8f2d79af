#include "playback/AudioRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Writes frames numbered from next on (both channels carry the number), in
// the spans the ring hands out; the number written.
uint64_t WriteNumbered(ClsAudioRing& ring, uint64_t frames, float& next)
{
    uint64_t done = 0;
    while (done < frames)
    {
        float* at = nullptr;
        const uint64_t span = std::min(frames - done, ring.WritableSpan(at));
        if (span == 0) break;
        for (uint64_t i = 0; i < span; ++i) at[2 * i] = at[2 * i + 1] = next++;
        ring.CommitWrite(span);
        done += span;
    }
    return done;
}
} // namespace

TEST(AudioRingTest, FramesComeOutInOrderAcrossTheEndOfTheStorage)
{
    ClsAudioRing ring;
    ASSERT_TRUE(ring.Allocate(5, 2));
    float next = 0.0f;
    std::vector<float> out(10, -1.0f);
    EXPECT_EQ(WriteNumbered(ring, 4, next), 4u);
    EXPECT_EQ(ring.Read(out.data(), 3), 3u);
    // Four more fit: one up to the end of the storage, three from its start.
    EXPECT_EQ(WriteNumbered(ring, 6, next), 4u);
    EXPECT_EQ(ring.QueuedFrames(), 5u);
    EXPECT_EQ(ring.Read(out.data(), 5), 5u);
    EXPECT_EQ(out, (std::vector<float>{3, 3, 4, 4, 5, 5, 6, 6, 7, 7}));
    EXPECT_EQ(ring.Read(out.data(), 1), 0u);
    EXPECT_EQ(ring.QueuedFrames(), 0u);
}

TEST(AudioRingTest, AFreedRingHasNothingToGiveOrTake)
{
    ClsAudioRing ring;
    ASSERT_TRUE(ring.Allocate(8, 2));
    float next = 0.0f;
    WriteNumbered(ring, 5, next);
    ring.Free();
    EXPECT_EQ(ring.QueuedFrames(), 0u);
    float* at = nullptr;
    EXPECT_EQ(ring.WritableSpan(at), 0u);
    std::vector<float> out(2);
    EXPECT_EQ(ring.Read(out.data(), 1), 0u);
}
