#pragma once
#include "platform/Socket.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A thread that waits with poll() on the descriptors the network layer
// waits on and tells it (onReady) as soon as one is ready, so a socket
// moves without waiting for the next timer tick. The owner hands over the
// whole set after every poll of its own (Watch); having reported once, the
// thread waits for that fresh set instead of reporting the same readiness
// again. Poke makes it report at once (a host lookup finished). A set handed
// over with a timeout is also reported once that time has passed with
// nothing ready, so the owner can end the waits whose deadline came.
class ClsReadinessWatcher
{
public:
    ClsReadinessWatcher() = default;
    ~ClsReadinessWatcher() { Stop(); }
    ClsReadinessWatcher(const ClsReadinessWatcher&) = delete;
    ClsReadinessWatcher& operator=(const ClsReadinessWatcher&) = delete;

    // Starts the thread; onReady runs on it and must not block. False when
    // the wake-up descriptor cannot be made.
    [[nodiscard]] bool Start(std::function<void()> onReady);
    // Ends and joins the thread; nothing when it does not run.
    void Stop();
    bool IsRunning() const { return thread.joinable(); }

    // Replaces the watched set; timeoutMs < 0 waits for readiness alone.
    void Watch(std::vector<ClsSocketPoll> sockets, int32_t timeoutMs = -1);
    void Poke();

private:
    void Run();
    void Signal();

    std::mutex mutex;
    std::vector<ClsSocketPoll> watched;
    int32_t watchedTimeoutMs = -1;
    bool fresh = false;
    bool poked = false;
    bool stopping = false;
    std::function<void()> onReady;
    int32_t wakeFd = -1;
    std::thread thread;
};
