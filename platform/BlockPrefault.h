#pragma once
#include <atomic>
#include <cstddef>
#include <thread>

// Faults in the pages of a large block on a thread of its own, ahead of
// the writes that fill it. The system clears every fresh page at its first
// write; for a body of hundreds of megabytes that clearing is a large part
// of the filling, and here it runs beside it instead of inside it. The
// block's contents are never touched: a page the filling reached first is
// left as it is. Blocks too small to gain from a thread are left alone.
//
// Owned by one thread, which must Stop (or destroy) the prefault before the
// block is freed, moved or handed away; the helper thread only asks the
// system to fault in pages of the range it was given.
class ClsBlockPrefault
{
public:
    ClsBlockPrefault() = default;
    ~ClsBlockPrefault() { Stop(); }
    ClsBlockPrefault(const ClsBlockPrefault&) = delete;
    ClsBlockPrefault& operator=(const ClsBlockPrefault&) = delete;

    // Stops any earlier range, then starts on this one.
    void Start(void* block, size_t bytes);
    // Returns once the helper thread has ended; it ends within one step of
    // a few megabytes.
    void Stop();
    bool IsRunning() const { return thread.joinable(); }

    // Blocks smaller than this are left to their writes.
    static constexpr size_t leastBytes = size_t{8} << 20;

private:
    std::atomic<bool> stopping{false};
    std::thread thread;
};
