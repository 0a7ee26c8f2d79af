#include "platform/ReadinessWatcher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Threads: Start, Stop, Watch and Poke run on the owner's side (the core
// thread, and any thread for Poke); Run is the watcher's thread. watched,
// fresh, poked and stopping are shared under mutex; the thread copies the
// set out before it polls, so no lock is held in poll(). wakeFd and
// onReady are set before the thread starts and cleared after it is joined.
// armed (thread-local to Run) is true while the set in hand has not been
// reported ready yet; due is when its timeout passes, if it has one.

bool ClsReadinessWatcher::Start(std::function<void()> callback)
{
    if (IsRunning()) return true;
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) return false;
    onReady = std::move(callback);
    {
        std::lock_guard lock(mutex);
        stopping = false;
        poked = false;
        fresh = true;
    }
    thread = std::thread([this] { Run(); });
    return true;
}

void ClsReadinessWatcher::Stop()
{
    if (!IsRunning()) return;
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    Signal();
    thread.join();
    std::lock_guard lock(mutex);
    close(wakeFd);
    wakeFd = -1;
    onReady = nullptr;
}

void ClsReadinessWatcher::Watch(std::vector<ClsSocketPoll> sockets, int32_t timeoutMs)
{
    {
        std::lock_guard lock(mutex);
        watched = std::move(sockets);
        watchedTimeoutMs = timeoutMs;
        fresh = true;
    }
    Signal();
}

void ClsReadinessWatcher::Poke()
{
    {
        std::lock_guard lock(mutex);
        poked = true;
    }
    Signal();
}

void ClsReadinessWatcher::Signal()
{
    std::lock_guard lock(mutex);
    if (wakeFd < 0) return;
    const uint64_t one = 1;
    // A full counter (never reached) still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
}

void ClsReadinessWatcher::Run()
{
    using Clock = std::chrono::steady_clock;
    std::vector<pollfd> entries;
    bool armed = false;
    bool timed = false;
    Clock::time_point due;
    while (true)
    {
        bool report = false;
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            if (fresh)
            {
                entries.assign(1, pollfd{wakeFd, POLLIN, 0});
                for (const ClsSocketPoll& socket : watched)
                    entries.push_back(pollfd{
                        socket.fd,
                        static_cast<short>((socket.read ? POLLIN : 0) | (socket.write ? POLLOUT : 0)), 0});
                fresh = false;
                armed = true;
                timed = watchedTimeoutMs >= 0;
                due = Clock::now() + std::chrono::milliseconds(std::max(watchedTimeoutMs, 0));
            }
            report = poked;
            poked = false;
        }
        if (report) onReady();
        // Once reported, only the wake-up descriptor is watched until the
        // owner has polled and handed over its new set.
        const nfds_t count = armed ? entries.size() : 1;
        int waitMs = -1;
        if (armed && timed)
            waitMs = static_cast<int>(std::clamp<int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count(), 0, INT32_MAX));
        const int polled = poll(entries.data(), count, waitMs);
        if (polled < 0 && errno != EINTR) return;
        if (polled == 0 && armed && timed && Clock::now() >= due)
        {
            armed = false;
            onReady();
            continue;
        }
        if (entries[0].revents != 0)
        {
            uint64_t value;
            [[maybe_unused]] const ssize_t taken = read(wakeFd, &value, sizeof value);
        }
        for (nfds_t i = 1; armed && i < count; ++i)
            if (entries[i].revents != 0)
            {
                armed = false;
                onReady();
                break;
            }
    }
}
