/*
 * Runs a display's render loop. Start and Stop manage a single thread, and Wake or a frame's
 * requested delay make a frame due. WaitForFrame holds the thread's mutex and applies
 * framePacingMs from the previous frame's start. Run clears the flags under that mutex and calls
 * RenderFrame unlocked.
 */
#include "toolkit/DisplayThread.h"

#include "platform/TickClock.h"
#include "graphics/FontFace.h"
#include "toolkit/Display.h"

#include <algorithm>
#include <chrono>

namespace
{
// The clock may be one that a test advances by hand, which wakes nobody: a
// thread waiting for a tick looks at the clock at least this often.
constexpr int64_t longestNap = 16;
}

ClsDisplayThread::~ClsDisplayThread()
{
    Stop();
}

void ClsDisplayThread::Start()
{
    if (thread.joinable()) return;
    {
        std::lock_guard lock(mutex);
        // Every flag is reset, so a restart carries no stale stop or wake from an earlier run.
        stop = false;
        wake = false;
        timed = false;
        framed = false;
    }
    thread = std::thread(&ClsDisplayThread::Run, this);
}

void ClsDisplayThread::Stop()
{
    if (!thread.joinable()) return;
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    thread.join();
}

void ClsDisplayThread::Wake()
{
    {
        std::lock_guard lock(mutex);
        wake = true;
    }
    changed.notify_all();
}

bool ClsDisplayThread::WaitForFrame(std::unique_lock<std::mutex>& lock)
{
    while (!stop)
    {
        if (!wake && !timed)
        {
            changed.wait(lock);
            continue;
        }
        const uint64_t now = TickCountMs();
        // When both a wake and a timed request are pending, the earlier of the two wins. Pacing
        // then pushes it back: a wake 5 ms after a frame began waits until 16 ms.
        uint64_t due = wake ? now : dueTick;
        if (wake && timed) due = std::min(now, dueTick);
        if (framed) due = std::max(due, lastFrameTick + framePacingMs);
        if (now >= due) return true;
        // The nap lasts at least 1 ms and at most longestNap, so a clock advanced by a test is
        // seen soon.
        const int64_t nap = std::clamp<int64_t>(static_cast<int64_t>(due - now), 1, longestNap);
        changed.wait_for(lock, std::chrono::milliseconds(nap));
    }
    return false;
}

void ClsDisplayThread::Run()
{
    display.OnThreadStart();
    std::unique_lock lock(mutex);
    while (WaitForFrame(lock))
    {
        // The flags are cleared before rendering, so a Wake during RenderFrame makes another frame
        // due afterwards.
        wake = false;
        timed = false;
        framed = true;
        lastFrameTick = TickCountMs();
        lock.unlock();
        const int32_t delayMs = display.RenderFrame();
        lock.lock();
        // A delay of 0 leaves timed false, so the thread sleeps until a Wake. A delay of -1
        // becomes a due time equal to the frame's start, which pacing then holds back.
        if (delayMs != 0)
        {
            timed = true;
            dueTick = lastFrameTick + static_cast<uint64_t>(std::max(delayMs, 0));
        }
    }
    lock.unlock();
    display.OnThreadEnd();
    FreeThreadFontFaces();
}
