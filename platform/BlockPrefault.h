#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

// Faults in the pages of a large block on a thread of its own, ahead of
// the writes that fill it. The system clears every fresh page at its first
// write; for a body of hundreds of megabytes that clearing is a large part
// of the filling, and here it runs beside it instead of inside it. The
// block's contents are never touched: a page the filling reached first is
// left as it is. Ranges too small to gain from a thread are left alone.
//
// The helper keeps only a little ahead of the filling, which tells it how
// far it has come (Reach): as far again as the block holds, and never more
// than aheadBytes. A block sized by what a peer says it will send then
// costs what the peer did send, not what it said.
//
// Owned by one thread, which must Stop (or destroy) the prefault before the
// block is freed, moved or handed away; the helper thread only asks the
// system to fault in pages of the range it was given, and waits on the
// owner's Reach under the mutex when it has caught up.
class ClsBlockPrefault
{
public:
    ClsBlockPrefault() = default;
    ~ClsBlockPrefault() { Stop(); }
    ClsBlockPrefault(const ClsBlockPrefault&) = delete;
    ClsBlockPrefault& operator=(const ClsBlockPrefault&) = delete;

    // Stops any earlier range, then starts on the block's bytes from from
    // to bytes (the part below from holds what came before); nothing is
    // faulted in until Reach says the filling has begun.
    void Start(void* block, size_t from, size_t bytes);
    // The filling has written the block's first filled bytes.
    void Reach(size_t filled);
    // Returns once the helper thread has ended; it ends within one step of
    // a few megabytes.
    void Stop();
    bool IsRunning() const { return thread.joinable(); }
    // The bytes of whole pages the helper has faulted in since Start.
    size_t FaultedBytes() const { return faulted.load(std::memory_order_relaxed); }

    // Ranges smaller than this are left to their writes.
    static constexpr size_t leastBytes = size_t{8} << 20;
    // The most the helper runs ahead of the filling.
    static constexpr size_t aheadBytes = size_t{64} << 20;

private:
    // How far into the block the helper may fault pages in once the
    // filling has come to filled.
    static size_t AllowedEnd(size_t filled);
    // Waits until the filling allows pages up to end, or the stop; false
    // on the stop.
    bool WaitForReach(size_t end);

    std::atomic<bool> stopping{false};
    std::atomic<size_t> filled{0};
    // The filled count the waiting helper needs (none: the largest value);
    // Reach wakes it only once that has come.
    std::atomic<size_t> wanted{~size_t{0}};
    std::atomic<size_t> faulted{0};
    std::mutex mutex;
    std::condition_variable reached;
    std::thread thread;
};
