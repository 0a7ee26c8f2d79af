#include "foundation/MessageLoop.h"

#include <algorithm>
#include <chrono>

// ClsMessageLoop invariants, all under the loop's mutex:
// - queue holds the messages not yet taken by DispatchOne; a message's target
//   is cleared (never freed) when the target detaches;
// - boundTargets lists exactly the targets whose loop field points here, so
//   that a loop destroyed before its targets leaves none pointing at it;
// - a target's loop field changes only under the mutex of the loop it names
//   (binding and withdrawing), and is atomic so that any thread may read it.
// The mutex is recursive: handlers run with it held and may post, detach or
// destroy targets on the same loop.

namespace
{
// How often a waiting sender looks whether the loop still runs.
constexpr int64_t senderPollMs = 50;

// Sets the sender's event when the message is done with, also while an
// exception from its handler unwinds.
class ClsDoneSignal
{
public:
    explicit ClsDoneSignal(ClsMessageDone* done) : done(done) {}
    ~ClsDoneSignal()
    {
        if (done != nullptr) done->event.Set();
    }
    ClsDoneSignal(const ClsDoneSignal&) = delete;
    ClsDoneSignal& operator=(const ClsDoneSignal&) = delete;

private:
    ClsMessageDone* done;
};
} // namespace

ClsMessageTarget::~ClsMessageTarget()
{
    Detach();
}

void ClsMessageTarget::Detach()
{
    ClsMessageLoop* bound = loop.load();
    if (bound != nullptr) bound->Withdraw(this);
}

ClsMessageLoop::~ClsMessageLoop()
{
    Stop();
    std::lock_guard lock(mutex);
    for (const ClsMessage& message : queue)
        if (message.done != nullptr) message.done->event.Set();
    queue.clear();
    for (ClsMessageTarget* target : boundTargets)
        target->loop = nullptr;
    boundTargets.clear();
}

bool ClsMessageLoop::Post(ClsMessageTarget* target, int32_t message, uint64_t param, int32_t lockTimeoutMs)
{
    std::unique_lock lock(mutex, std::defer_lock);
    if (lockTimeoutMs == 0)
        lock.lock();
    else if (!lock.try_lock_for(std::chrono::milliseconds(lockTimeoutMs)))
        return false;
    Bind(target);
    queue.push_back({target, message, param, nullptr});
    if (IsRunning()) Wake();
    return true;
}

bool ClsMessageLoop::Send(ClsMessageTarget* target, int32_t message, uint64_t param)
{
    if (IsOwnThread()) return false;
    ClsMessageDone done;
    {
        std::lock_guard lock(mutex);
        if (!IsRunning()) return false;
        queue.push_back({target, message, param, &done});
        Wake();
    }
    while (!done.event.WaitFor(senderPollMs))
        if (TakeBackIfStopped(&done)) return false;
    return done.handled;
}

void ClsMessageLoop::DispatchOne()
{
    std::lock_guard lock(mutex);
    if (queue.empty()) return;
    const ClsMessage message = queue.front();
    queue.pop_front();
    if (!queue.empty() && IsRunning()) Wake();
    ClsDoneSignal signal(message.done);
    if (message.target == nullptr) return;
    message.target->OnMessage(message.message, message.param);
    if (message.done != nullptr) message.done->handled = true;
}

size_t ClsMessageLoop::QueuedCount()
{
    std::lock_guard lock(mutex);
    return queue.size();
}

void ClsMessageLoop::Bind(ClsMessageTarget* target)
{
    if (target == nullptr) return;
    ClsMessageLoop* unbound = nullptr;
    if (target->loop.compare_exchange_strong(unbound, this)) boundTargets.push_back(target);
}

void ClsMessageLoop::Withdraw(ClsMessageTarget* target)
{
    std::lock_guard lock(mutex);
    for (ClsMessage& message : queue)
        if (message.target == target) message.target = nullptr;
    std::erase(boundTargets, target);
    target->loop = nullptr;
}

bool ClsMessageLoop::TakeBackIfStopped(const ClsMessageDone* done)
{
    std::lock_guard lock(mutex);
    if (IsRunning()) return false;
    const auto queued = std::find_if(queue.begin(), queue.end(),
                                     [done](const ClsMessage& message) { return message.done == done; });
    if (queued == queue.end()) return false;
    queue.erase(queued);
    return true;
}
