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

// The helper's count once it has reached expected (or long past any time it
// needs); the caller then stops it.
size_t WaitFaulted(ClsBlockPrefault& prefault, size_t expected)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (prefault.FaultedBytes() < expected && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    return prefault.FaultedBytes();
}

bool SystemFaultsPagesIn()
{
    ClsFreshBlock probe(4096);
    return probe.CanFaultIn();
}

} // namespace

// The helper keeps no further ahead of the filling than as far again as it
// has come, and never more than its window past it.
TEST(BlockPrefaultTest, FaultsInPagesOnlyAsFarAsTheFillingAllows)
{
    if (!SystemFaultsPagesIn()) GTEST_SKIP() << "this system does not fault pages in on request";
    constexpr size_t kMiB = size_t{1} << 20;
    constexpr size_t kAhead = ClsBlockPrefault::aheadBytes;
    constexpr size_t kBlock = kAhead * 2 + 16 * kMiB;
    struct Case
    {
        size_t from;
        size_t filled;
        size_t faulted;
    };
    const Case cases[] = {
        {0, 4 * kMiB, 8 * kMiB},
        {0, kAhead + 8 * kMiB, kAhead * 2 + 8 * kMiB},
        // A block grown beyond what it holds: its lower part is left alone.
        {kAhead, kAhead, kAhead},
    };
    for (const Case& c : cases)
    {
        ClsFreshBlock block(kBlock);
        ASSERT_NE(block.data, nullptr);
        ClsBlockPrefault prefault;
        prefault.Start(block.data, c.from, block.bytes);
        prefault.Reach(c.filled);
        EXPECT_EQ(WaitFaulted(prefault, c.faulted), c.faulted) << c.from << " " << c.filled;
        prefault.Stop();
        // Nothing was written: what is resident is what the helper did.
        EXPECT_EQ(block.ResidentPages() * static_cast<size_t>(sysconf(_SC_PAGESIZE)), c.faulted)
            << c.from << " " << c.filled;
    }
}

TEST(BlockPrefaultTest, LeavesWhatTheFillingWroteAsItIs)
{
    // Written before the start, and then onwards while it runs, telling it
    // how far the writes have come: the filling meets pages the helper has
    // and has not reached.
    ClsFreshBlock block(ClsBlockPrefault::leastBytes * 2);
    ASSERT_NE(block.data, nullptr);
    const size_t quarter = block.bytes / 4;
    for (size_t at = 0; at < quarter; ++at)
        block.data[at] = Pattern(at);
    ClsBlockPrefault prefault;
    prefault.Start(block.data, 0, block.bytes);
    for (size_t at = quarter; at < block.bytes; ++at)
    {
        block.data[at] = Pattern(at);
        if (at % 65536 == 0) prefault.Reach(at);
    }
    prefault.Stop();
    for (size_t at = 0; at < block.bytes; ++at)
        ASSERT_EQ(block.data[at], Pattern(at)) << at;
}

TEST(BlockPrefaultTest, LeavesASmallRangeToItsWrites)
{
    ClsFreshBlock block(ClsBlockPrefault::leastBytes * 2);
    ASSERT_NE(block.data, nullptr);
    ClsBlockPrefault prefault;
    for (const size_t from : {block.bytes / 2 + 4096, size_t{0}})
    {
        const size_t bytes = from == 0 ? ClsBlockPrefault::leastBytes / 2 : block.bytes;
        prefault.Start(block.data, from, bytes);
        prefault.Reach(bytes);
        EXPECT_FALSE(prefault.IsRunning()) << from;
    }
    EXPECT_EQ(block.ResidentPages(), 0u);
}
