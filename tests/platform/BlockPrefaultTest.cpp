#include "platform/BlockPrefault.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// A fresh anonymous mapping, so that no page of it is resident before the
// test writes or faults it in.
class ClsFreshBlock
{
public:
    explicit ClsFreshBlock(size_t size) : bytes(size)
    {
        void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
    }
    ~ClsFreshBlock()
    {
        if (data) munmap(data, bytes);
    }
    size_t ResidentPages() const
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident(bytes / page);
        if (mincore(data, bytes, resident.data()) != 0) return 0;
        size_t count = 0;
        for (const unsigned char flags : resident)
            count += flags & 1;
        return count;
    }
    size_t Pages() const { return bytes / static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
    // Whether the system takes the request to fault pages in (Linux 5.14 on);
    // without it the filling faults them in itself.
    bool CanFaultIn() const { return madvise(data, bytes, MADV_POPULATE_WRITE) == 0; }

    size_t bytes;
    uint8_t* data = nullptr;
};

uint8_t Pattern(size_t at)
{
    return static_cast<uint8_t>(at * 7 + at / 4096);
}

} // namespace

TEST(BlockPrefaultTest, FaultsInEveryPageOfALargeBlockWithoutAWrite)
{
    ClsFreshBlock block(ClsBlockPrefault::leastBytes * 2);
    ASSERT_NE(block.data, nullptr);
    {
        ClsFreshBlock probe(4096);
        if (!probe.CanFaultIn()) GTEST_SKIP() << "this system does not fault pages in on request";
    }
    ASSERT_EQ(block.ResidentPages(), 0u);
    ClsBlockPrefault prefault;
    prefault.Start(block.data, block.bytes);
    // The helper's work is seen through the pages alone: wait until they are
    // all in (or long past any time it needs), then stop it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (block.ResidentPages() < block.Pages() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    prefault.Stop();
    ASSERT_EQ(block.ResidentPages(), block.Pages());
    for (size_t at = 0; at < block.bytes; at += 4096)
        ASSERT_EQ(block.data[at], 0) << at;
}

TEST(BlockPrefaultTest, LeavesWhatTheFillingWroteAsItIs)
{
    // Written before the start and while it runs, from both ends, so that
    // the filling meets pages the helper has and has not reached.
    ClsFreshBlock block(ClsBlockPrefault::leastBytes * 2);
    ASSERT_NE(block.data, nullptr);
    const size_t half = block.bytes / 2;
    for (size_t at = 0; at < half / 2; ++at)
        block.data[at] = Pattern(at);
    ClsBlockPrefault prefault;
    prefault.Start(block.data, block.bytes);
    for (size_t at = block.bytes; at-- > half;)
        block.data[at] = Pattern(at);
    for (size_t at = half / 2; at < half; ++at)
        block.data[at] = Pattern(at);
    prefault.Stop();
    for (size_t at = 0; at < block.bytes; ++at)
        ASSERT_EQ(block.data[at], Pattern(at)) << at;
}

TEST(BlockPrefaultTest, LeavesASmallBlockToItsWrites)
{
    ClsFreshBlock block(ClsBlockPrefault::leastBytes / 2);
    ASSERT_NE(block.data, nullptr);
    ClsBlockPrefault prefault;
    prefault.Start(block.data, block.bytes);
    EXPECT_FALSE(prefault.IsRunning());
    EXPECT_EQ(block.ResidentPages(), 0u);
}
