#include "foundation/Timer.h"

// ClsTimer invariants:
// - loop, owner and id are written by Start and read by the timer thread and
//   by the tick handler, always under receiverMutex, which is never held
//   while another lock is taken or a handler runs.
// - pending is true from just before a tick is posted until its handler
//   starts (or the post failed), so at most one tick is ever queued. It is
//   raised before posting because the loop may run the tick, and clear the
//   flag, before Post even returns.

ClsTimer::~ClsTimer()
{
    Stop();
    Detach();
}

void ClsTimer::Start(ClsMessageLoop* newLoop, ClsMessageTarget* newOwner, int32_t newId, int32_t intervalMs)
{
    ClsMessageLoop* oldLoop;
    {
        std::lock_guard lock(receiverMutex);
        oldLoop = loop;
    }
    if (oldLoop != nullptr && oldLoop != newLoop)
    {
        // A tick left on the old loop would keep pending raised for good.
        Stop();
        Detach();
        pending = false;
    }
    {
        std::lock_guard lock(receiverMutex);
        loop = newLoop;
        owner = newOwner;
        id = newId;
    }
    ClsThread::Start(intervalMs);
}

void ClsTimer::Tick()
{
    ClsMessageLoop* target;
    {
        std::lock_guard lock(receiverMutex);
        target = loop;
    }
    if (target == nullptr || pending.exchange(true)) return;
    if (!target->Post(this, 0, 0, IntervalMs())) pending = false;
}

bool ClsTimer::OnMessage(int32_t, uint64_t)
{
    ClsMessageTarget* receiver;
    int32_t tickId;
    {
        std::lock_guard lock(receiverMutex);
        receiver = owner;
        tickId = id;
    }
    pending = false;
    if (receiver != nullptr) receiver->OnMessage(tickId, 0);
    return true;
}
