#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class ClsDisplay;

// A display's render thread: renders a frame at each wake and again when the
// frame asks for it, never sooner than framePacingMs after the previous
// frame began, so that a spinner or a fade never keeps a core busy. Pacing
// reads the tick clock.
class ClsDisplayThread
{
public:
    static constexpr uint64_t framePacingMs = 16;

    explicit ClsDisplayThread(ClsDisplay& owner) : display(owner) {}
    ~ClsDisplayThread();
    ClsDisplayThread(const ClsDisplayThread&) = delete;
    ClsDisplayThread& operator=(const ClsDisplayThread&) = delete;

    // Nothing when it runs already.
    void Start();
    // Returns once the thread has ended.
    void Stop();
    void Wake();
    bool IsRunning() const { return thread.joinable(); }

private:
    void Run();
    // Waits until a frame is due; false when asked to stop.
    bool WaitForFrame(std::unique_lock<std::mutex>& lock);

    ClsDisplay& display;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool wake = false;
    bool stop = false;
    // A frame asked for a next one at dueTick.
    bool timed = false;
    uint64_t dueTick = 0;
    bool framed = false;
    uint64_t lastFrameTick = 0;
};
