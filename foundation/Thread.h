#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// An auto-reset event: Set releases one wait (or the next one to come), and
// a wait that returns true has reset it.
class ClsEvent
{
public:
    void Set();
    // True when the event was set within the time.
    [[nodiscard]] bool WaitFor(int64_t milliseconds);

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

// A recursive mutex whose lock can be given up after a time. Built on
// std::mutex and a condition variable rather than a timed pthread lock, so
// that the thread sanitizer sees every lock it takes. The lower-case names
// meet the standard Lockable requirements, for std::unique_lock.
class ClsRecursiveMutex
{
public:
    void lock();
    void unlock();
    // True when the lock was obtained within the time.
    [[nodiscard]] bool try_lock_for(std::chrono::milliseconds timeout);

private:
    bool Available() const;
    void Take();

    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int depth = 0;
};

// A worker thread. With an interval of 0 it steps once per Wake; otherwise it
// steps every interval milliseconds. Start returns once OnThreadStart has run
// on the new thread; Stop returns once OnThreadEnd has run, or at once when
// the thread already ended. An exception escaping a hook or a step writes a
// crash report and ends the thread (without OnThreadEnd); Start and Stop still
// return. A stopped thread can be started again.
//
// A derived class calls Stop() first in its own destructor: by the time this
// base destructor runs, Step would call into a destroyed object.
class ClsThread
{
public:
    ClsThread() = default;
    virtual ~ClsThread();
    ClsThread(const ClsThread&) = delete;
    ClsThread& operator=(const ClsThread&) = delete;

    // Starts the thread, or only changes the interval of a running one (used
    // from its next wait on).
    void Start(int32_t intervalMs);
    void Stop();
    // Lets a wake-driven thread step once.
    void Wake();

    // True from Start until the thread's body has ended.
    bool IsRunning() const { return running.load(); }
    // True on this object's own thread.
    bool IsOwnThread() const { return ownId.load() == std::this_thread::get_id(); }
    int32_t IntervalMs() const { return intervalMs.load(); }

protected:
    virtual void OnThreadStart() {}
    virtual void Step() = 0;
    virtual void OnThreadEnd() {}
    // The length of the next wait of a thread with an interval: the
    // interval, unless the thread keeps deadlines of its own and answers the
    // time left to the next one. Called on the thread, under its signal lock.
    virtual int32_t NextWaitMs() { return intervalMs.load(); }

private:
    static void ThreadProc(ClsThread* object);
    void Run();
    // Waits for stop (true) or, with an interval of 0, for a wake (false).
    bool WaitForStopOrStep();
    void SignalStarted();

    std::mutex lifecycleMutex;
    std::thread thread;
    std::mutex signalMutex;
    std::condition_variable signalChanged;
    bool started = false;
    bool wake = false;
    bool stop = false;
    std::atomic<int32_t> intervalMs{0};
    std::atomic<bool> running{false};
    std::atomic<std::thread::id> ownId{};
};
