/*
 * Times a list's delayed search on the core loop's timer and records its due time on the tick
 * clock. When no application exists, the owner gets the message at once instead.
 */
#include "screens/library/SearchDelay.h"

#include "platform/TickClock.h"
#include "toolkit/Application.h"

void ClsSearchDelay::Restart(ClsMessageTarget* owner, int32_t message, int32_t delayMs)
{
    timer.Stop();
    dueMs = TickCountMs() + static_cast<uint64_t>(delayMs);
    ClsApplication* application = ClsApplication::Current();
    if (application == nullptr)
    {
        // No loop would ever deliver the tick: the search runs now.
        dueMs = TickCountMs();
        owner->OnMessage(message, 0);
        return;
    }
    timer.Start(&application->CoreLoop(), owner, message, delayMs);
}

bool ClsSearchDelay::TakeDue()
{
    // A stale tick is refused. For example, after a restart at 1000 ms with 300 ms, a tick
    // arriving at 1100 is not taken.
    if (TickCountMs() < dueMs) return false;
    timer.Stop();
    return true;
}

void ClsSearchDelay::Post(ClsMessageTarget* owner, int32_t message)
{
    ClsApplication* application = ClsApplication::Current();
    if (application == nullptr || !application->CoreLoop().Post(owner, message, 0)) owner->OnMessage(message, 0);
}
