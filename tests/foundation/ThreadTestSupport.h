#pragma once
#include "foundation/MessageLoop.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Waits up to five seconds for a condition that another thread brings about;
// false when it never came.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A target that records the messages it receives and runs an optional action
// for each, on the loop's thread.
class RecordingTarget : public ClsMessageTarget
{
public:
    using Action = std::function<void(int32_t message, uint64_t param)>;

    RecordingTarget() = default;
    explicit RecordingTarget(Action action) : action(std::move(action)) {}
    ~RecordingTarget() override { Detach(); }

    bool OnMessage(int32_t message, uint64_t param) override
    {
        {
            std::lock_guard lock(mutex);
            received.push_back(message);
        }
        if (action) action(message, param);
        return true;
    }

    std::vector<int32_t> Received()
    {
        std::lock_guard lock(mutex);
        return received;
    }
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return received.size();
    }

private:
    Action action;
    std::mutex mutex;
    std::vector<int32_t> received;
};
