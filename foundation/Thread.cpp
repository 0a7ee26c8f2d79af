#include "foundation/Thread.h"

#include "platform/CrashReport.h"
#include "platform/Signals.h"

#include <algorithm>
#include <chrono>

// ClsRecursiveMutex: owner and depth change only under its inner mutex;
// depth counts the owner's nested locks and owner is empty when it is 0.
//
// ClsThread invariants:
// - started, wake and stop behave as auto-reset events: set under
//   signalMutex by any thread, consumed (reset) by the one wait they release.
// - thread, the std::thread object, is touched only by Start and Stop, each
//   under lifecycleMutex for its whole run, so a Stop from another thread
//   (a tick handler stopping its timer) waits for a Start in progress.
// - running is set by Start before the thread exists and cleared by the
//   thread itself as the very last thing it does (or by Stop after a join),
//   so other threads may read it at any time.
// - ownId is the id of the running thread, for the checks that refuse to
//   wait on one's own thread.

void ClsEvent::Set()
{
    // Notified under the lock: the waiter may free the event as soon as it
    // sees the flag.
    std::lock_guard lock(mutex);
    signalled = true;
    changed.notify_one();
}

bool ClsEvent::WaitFor(int64_t milliseconds)
{
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return signalled; }))
        return false;
    signalled = false;
    return true;
}

void ClsRecursiveMutex::lock()
{
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return Available(); });
    Take();
}

void ClsRecursiveMutex::unlock()
{
    std::lock_guard lock(mutex);
    if (--depth > 0) return;
    owner = std::thread::id();
    // All waiters: one whose wait is timing out must not swallow the wake.
    released.notify_all();
}

bool ClsRecursiveMutex::try_lock_for(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex);
    if (!released.wait_for(lock, timeout, [this] { return Available(); })) return false;
    Take();
    return true;
}

bool ClsRecursiveMutex::Available() const
{
    return depth == 0 || owner == std::this_thread::get_id();
}

void ClsRecursiveMutex::Take()
{
    owner = std::this_thread::get_id();
    ++depth;
}

ClsThread::~ClsThread()
{
    Stop();
}

void ClsThread::Start(int32_t interval)
{
    std::lock_guard lifecycle(lifecycleMutex);
    intervalMs = interval;
    if (running.load()) return;
    if (thread.joinable()) thread.join(); // a thread that ended through an exception
    {
        std::lock_guard lock(signalMutex);
        started = false;
        stop = false;
    }
    running = true;
    thread = std::thread(ThreadProc, this);
    std::unique_lock lock(signalMutex);
    signalChanged.wait(lock, [this] { return started; });
    started = false;
}

void ClsThread::Stop()
{
    std::lock_guard lifecycle(lifecycleMutex);
    if (!thread.joinable()) return;
    {
        std::lock_guard lock(signalMutex);
        stop = true;
        signalChanged.notify_all();
    }
    if (IsOwnThread())
        thread.detach(); // cannot wait for oneself; the body ends at its next wait
    else
        thread.join();
    running = false;
}

void ClsThread::Wake()
{
    std::lock_guard lock(signalMutex);
    wake = true;
    signalChanged.notify_all();
}

void ClsThread::ThreadProc(ClsThread* object)
{
    if (object == nullptr) return;
    // A stack overflow on this thread must still leave a crash report.
    PrepareSignalStack();
    object->ownId = std::this_thread::get_id();
    try
    {
        object->Run();
    }
    catch (...)
    {
        WriteCrashDump();
    }
    // After an exception the starter may still be waiting.
    object->SignalStarted();
    object->ownId = std::thread::id();
    object->running = false;
}

void ClsThread::Run()
{
    OnThreadStart();
    SignalStarted();
    while (!WaitForStopOrStep())
        Step();
    OnThreadEnd();
}

bool ClsThread::WaitForStopOrStep()
{
    std::unique_lock lock(signalMutex);
    if (intervalMs.load() != 0)
    {
        const auto wait = std::chrono::milliseconds(std::max(NextWaitMs(), 0));
        const auto due = std::chrono::steady_clock::now() + wait;
        if (!signalChanged.wait_until(lock, due, [this] { return stop; })) return false;
    }
    else
    {
        signalChanged.wait(lock, [this] { return stop || wake; });
        if (!stop)
        {
            wake = false;
            return false;
        }
    }
    stop = false;
    return true;
}

void ClsThread::SignalStarted()
{
    std::lock_guard lock(signalMutex);
    started = true;
    signalChanged.notify_all();
}
