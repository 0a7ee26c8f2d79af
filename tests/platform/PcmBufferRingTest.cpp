#include "platform/PcmBufferRing.h"

#include <gtest/gtest.h>

#include <thread>

TEST(PcmBufferRingTest, HandsBuffersOverInOrderUntilFull)
{
    ClsPcmBufferRing ring;
    EXPECT_FALSE(ring.Allocate(0, 4));
    EXPECT_EQ(ring.FreeBuffer(), nullptr);
    ASSERT_TRUE(ring.Allocate(10, 3));
    EXPECT_EQ(ring.SamplesPerBuffer(), 20u);
    for (int16_t mark = 1; mark <= 3; ++mark)
    {
        int16_t* buffer = ring.FreeBuffer();
        ASSERT_NE(buffer, nullptr);
        buffer[0] = mark;
        ring.Queue();
    }
    EXPECT_EQ(ring.FreeBuffer(), nullptr);
    EXPECT_EQ(ring.QueuedCount(), 3u);
    for (int16_t mark = 1; mark <= 2; ++mark)
    {
        ASSERT_NE(ring.QueuedBuffer(), nullptr);
        EXPECT_EQ(ring.QueuedBuffer()[0], mark);
        ring.Release();
    }
    ASSERT_NE(ring.FreeBuffer(), nullptr);
    ring.Clear();
    EXPECT_EQ(ring.QueuedBuffer(), nullptr);
    EXPECT_EQ(ring.QueuedCount(), 0u);
}

TEST(PcmBufferRingTest, CarriesEveryBufferFromOneThreadToAnother)
{
    ClsPcmBufferRing ring;
    ASSERT_TRUE(ring.Allocate(64, 4));
    constexpr int16_t buffers = 20000;
    std::thread producer([&] {
        for (int16_t mark = 0; mark < buffers;)
        {
            int16_t* buffer = ring.FreeBuffer();
            if (!buffer)
            {
                std::this_thread::yield();
                continue;
            }
            std::fill_n(buffer, ring.SamplesPerBuffer(), mark++);
            ring.Queue();
        }
    });
    for (int16_t expected = 0; expected < buffers;)
    {
        const int16_t* buffer = ring.QueuedBuffer();
        if (!buffer)
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(buffer[0], expected);
        ASSERT_EQ(buffer[ring.SamplesPerBuffer() - 1], expected);
        ++expected;
        ring.Release();
    }
    producer.join();
}
