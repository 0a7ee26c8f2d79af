/*
 * Tests ClsRingBuffer, a fixed-size byte ring. Bytes are copied in with Write and out with Read,
 * or handled in place through WritableSpan and ReadableSpan, which give a pointer and a contiguous
 * length, followed by CommitWrite or CommitRead to advance. A full ring is told apart from an
 * empty one even though both leave the two offsets at the same place. Resize starts an empty ring
 * of a new size. The last test has one writer thread and one reader thread move a counted sequence
 * of words through a small ring.
 */
#include "foundation/RingBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Returns n bytes counting up from first and wrapping at 256, such as 100, 101, 102 for n 3;
// different starts keep the lead bytes apart from those that are checked.
std::vector<uint8_t> Bytes(uint64_t n, uint8_t first)
{
    std::vector<uint8_t> bytes(n);
    for (uint64_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// On a fresh ring the writable span starts at the start of storage, so this returns the base
// address; it must be called before anything is written.
uint8_t* Base(ClsRingBuffer& ring)
{
    uint8_t* at = nullptr;
    (void)ring.WritableSpan(at);
    return at;
}
} // namespace

TEST(RingBufferTest, NewRingHasNothingAvailable)
{
    ClsRingBuffer ring;
    EXPECT_EQ(ring.Available(), 0u);
    ASSERT_TRUE(ring.Resize(16));
    EXPECT_EQ(ring.Available(), 0u);
    uint8_t* at = nullptr;
    EXPECT_EQ(ring.ReadableSpan(at), 0u);
}

TEST(RingBufferTest, FillingToCapacityReportsFullAlthoughOffsetsMeet)
{
    ClsRingBuffer ring;
    ASSERT_TRUE(ring.Resize(16));
    auto bytes = Bytes(16, 1);
    EXPECT_EQ(ring.Write(bytes.data(), 16), 16u);
    EXPECT_EQ(ring.Available(), 16u);
    uint8_t* at = nullptr;
    // Sixteen bytes fill a sixteen-byte ring, leaving the write offset back where the read offset
    // is, as in an empty ring, yet the ring reports full and takes no more.
    EXPECT_EQ(ring.WritableSpan(at), 0u);
    EXPECT_EQ(ring.Write(bytes.data(), 1), 0u);
}

TEST(RingBufferTest, WriteEndingAtEndOfStorageWrapsToOffsetZero)
{
    ClsRingBuffer ring;
    ASSERT_TRUE(ring.Resize(16));
    uint8_t* base = Base(ring);
    auto bytes = Bytes(16, 1);
    std::vector<uint8_t> out(16);
    ASSERT_EQ(ring.Write(bytes.data(), 12), 12u);
    ASSERT_EQ(ring.Read(out.data(), 12), 12u);
    // After 12 bytes were written and read, both offsets sit at 12; these 4 bytes end exactly at
    // 16, so the write offset wraps to 0 and the free span runs from the base up to the read
    // offset, 12 bytes.
    EXPECT_EQ(ring.Write(bytes.data(), 4), 4u);
    uint8_t* at = nullptr;
    EXPECT_EQ(ring.WritableSpan(at), 12u);
    EXPECT_EQ(at, base);
    EXPECT_EQ(ring.Available(), 4u);
    EXPECT_EQ(ring.Read(out.data(), 16), 4u);
    EXPECT_EQ(std::memcmp(out.data(), bytes.data(), 4), 0);
}

TEST(RingBufferTest, TransfersAcrossTheWrapKeepOrder)
{
    struct Case
    {
        uint64_t lead, chunk;
    };
    // Each lead moves both offsets before the chunk, so the chunk crosses the end of storage at a
    // different place; for lead 15 and chunk 3, one byte goes at offset 15 and two at 0 and 1.
    for (Case c : {Case{0, 16}, Case{5, 11}, Case{9, 16}, Case{15, 3}, Case{1, 15}})
    {
        ClsRingBuffer ring;
        ASSERT_TRUE(ring.Resize(16));
        std::vector<uint8_t> out(16);
        auto lead = Bytes(c.lead, 100);
        ASSERT_EQ(ring.Write(lead.data(), c.lead), c.lead);
        ASSERT_EQ(ring.Read(out.data(), c.lead), c.lead);
        auto chunk = Bytes(c.chunk, 1);
        EXPECT_EQ(ring.Write(chunk.data(), c.chunk), c.chunk) << c.lead;
        EXPECT_EQ(ring.Available(), c.chunk) << c.lead;
        // Asking for 16 bytes returns only the chunk that is available.
        EXPECT_EQ(ring.Read(out.data(), 16), c.chunk) << c.lead;
        EXPECT_EQ(std::memcmp(out.data(), chunk.data(), c.chunk), 0) << c.lead;
        EXPECT_EQ(ring.Available(), 0u) << c.lead;
    }
}

TEST(RingBufferTest, WriterNeverOverwritesUnreadBytes)
{
    ClsRingBuffer ring;
    ASSERT_TRUE(ring.Resize(8));
    auto first = Bytes(6, 1);
    auto second = Bytes(8, 50);
    ASSERT_EQ(ring.Write(first.data(), 6), 6u);
    // Six unread bytes leave room for 2, so only the first 2 bytes of second go in and nothing
    // unread is overwritten.
    EXPECT_EQ(ring.Write(second.data(), 8), 2u);
    std::vector<uint8_t> out(8);
    ASSERT_EQ(ring.Read(out.data(), 8), 8u);
    EXPECT_EQ(std::memcmp(out.data(), first.data(), 6), 0);
    EXPECT_EQ(std::memcmp(out.data() + 6, second.data(), 2), 0);
}

TEST(RingBufferTest, CommitBeyondTheSpanIsCutToTheSpan)
{
    ClsRingBuffer ring;
    ASSERT_TRUE(ring.Resize(8));
    // Commits are cut to the span: writing 20 on an empty 8-byte ring advances by 8, and reading
    // 20 then takes those 8 back.
    ring.CommitWrite(20);
    EXPECT_EQ(ring.Available(), 8u);
    ring.CommitRead(20);
    EXPECT_EQ(ring.Available(), 0u);
}

TEST(RingBufferTest, ResizeLeavesAnEmptyRingWhateverItHeld)
{
    struct Case
    {
        uint64_t written, read, newSize;
    };
    // The cases cover a full ring, a partly read one, a fully read one, shrinking, keeping the
    // size and growing; in each, Resize drops what was held and the whole new capacity is writable
    // as one span.
    for (Case c : {Case{16, 0, 8}, Case{16, 0, 16}, Case{12, 4, 8}, Case{16, 16, 4}, Case{10, 2, 32}})
    {
        ClsRingBuffer ring;
        ASSERT_TRUE(ring.Resize(16));
        auto bytes = Bytes(c.written, 1);
        std::vector<uint8_t> out(32);
        ASSERT_EQ(ring.Write(bytes.data(), c.written), c.written);
        ASSERT_EQ(ring.Read(out.data(), c.read), c.read);
        ASSERT_TRUE(ring.Resize(c.newSize));
        EXPECT_EQ(ring.Available(), 0u) << c.written << "/" << c.read << "->" << c.newSize;
        uint8_t* at = nullptr;
        EXPECT_EQ(ring.WritableSpan(at), c.newSize);
        EXPECT_EQ(ring.ReadableSpan(at), 0u);
        auto fresh = Bytes(c.newSize, 7);
        EXPECT_EQ(ring.Write(fresh.data(), c.newSize), c.newSize);
        EXPECT_EQ(ring.Read(out.data(), 32), c.newSize);
        EXPECT_EQ(std::memcmp(out.data(), fresh.data(), c.newSize), 0);
    }
}

TEST(RingBufferTest, ResizeToZeroFreesTheStorageAndReportsFalse)
{
    ClsRingBuffer ring;
    ASSERT_TRUE(ring.Resize(8));
    auto bytes = Bytes(4, 1);
    ASSERT_EQ(ring.Write(bytes.data(), 4), 4u);
    // Resize to 0 reports false yet still frees the storage, so the ring has no capacity and Write
    // takes nothing.
    EXPECT_FALSE(ring.Resize(0));
    EXPECT_EQ(ring.Capacity(), 0u);
    EXPECT_EQ(ring.Available(), 0u);
    EXPECT_EQ(ring.Write(bytes.data(), 4), 0u);
}

// One writer and one reader move a counted sequence of 32-bit words through a
// small ring in frames of varying size; the reader checks every word.
TEST(RingBufferThreadTest, OneWriterOneReaderKeepTheSequence)
{
    constexpr uint32_t wordCount = 200000;
    constexpr uint64_t frame = 8;
    ClsRingBuffer ring;
    // The ring holds 37 frames of 8 bytes, 296 bytes, far fewer than the 800000 bytes that pass
    // through, so the offsets wrap many times.
    ASSERT_TRUE(ring.Resize(frame * 37));

    std::thread writer(
        [&ring]
        {
            uint32_t next = 0;
            uint32_t round = 0;
            while (next < wordCount)
            {
                uint8_t* at = nullptr;
                uint64_t span = ring.WritableSpan(at);
                // Each round commits 1 to 5 frames, cycling with round, but never more than fit
                // the contiguous span, which is short near the end of storage.
                uint64_t frames = std::min<uint64_t>(span / frame, 1 + round++ % 5);
                // A frame holds 2 words, so 3 frames give 6 words, cut to what is left of the
                // sequence; words can be 0 when less than a frame is free, and the writer then
                // yields.
                uint64_t words = std::min<uint64_t>(frames * frame / 4, wordCount - next);
                for (uint64_t i = 0; i < words; ++i, ++next)
                    std::memcpy(at + 4 * i, &next, 4);
                ring.CommitWrite(words * 4);
                if (words == 0) std::this_thread::yield();
            }
        });

    uint32_t expected = 0;
    uint64_t checksum = 0;
    bool inOrder = true;
    while (expected < wordCount)
    {
        uint32_t block[13];
        // The block holds 13 words, 52 bytes, which is no whole number of frames, so reads split
        // the writer's frames; since the writer commits whole words and 52 is a multiple of 4,
        // each read is expected to return whole words.
        uint64_t got = ring.Read(block, sizeof block);
        for (uint64_t i = 0; i < got / 4; ++i, ++expected)
        {
            inOrder = inOrder && block[i] == expected;
            checksum += block[i];
        }
        if (got == 0) std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    // The words are 0 to 199999 in order, so their sum is 199999 times 200000 over 2.
    EXPECT_EQ(checksum, uint64_t(wordCount) * (wordCount - 1) / 2);
    EXPECT_EQ(ring.Available(), 0u);
}
