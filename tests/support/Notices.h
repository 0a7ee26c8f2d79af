#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// A test's wait for what other threads bring about and tell of through a
// notice: each Notify counts, and WaitUntil looks at its condition again
// after every count, so it neither spins a core nor misses a change that
// came between its look and its wait. The condition is read outside the
// notices' lock, so it may take the locks of the code under test.
class ClsNotices
{
public:
    void Notify()
    {
        {
            std::lock_guard lock(mutex);
            ++count;
        }
        changed.notify_all();
    }

    // False when the deadline passed with the condition still false: a
    // regression fails the test instead of hanging it.
    [[nodiscard]] bool WaitUntil(const std::function<bool()>& condition,
                                 std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        while (true)
        {
            const uint64_t seen = count;
            lock.unlock();
            if (condition()) return true;
            lock.lock();
            if (!changed.wait_until(lock, deadline, [&] { return count != seen; }))
            {
                lock.unlock();
                return condition();
            }
        }
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t count = 0;
};
