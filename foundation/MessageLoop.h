#pragma once
#include "foundation/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class ClsMessageLoop;

// A receiver of messages on a loop's thread. A target is bound to the first
// loop that a message is posted to for it, until Detach. Detach withdraws the
// target's queued messages, waiting for a handler that is running.
//
// A derived class whose messages may still be queued calls Detach() first in
// its own destructor, so that no handler runs while its parts are destroyed;
// this base destructor detaches too, for targets without parts of their own.
class ClsMessageTarget
{
public:
    ClsMessageTarget() = default;
    virtual ~ClsMessageTarget();
    ClsMessageTarget(const ClsMessageTarget&) = delete;
    ClsMessageTarget& operator=(const ClsMessageTarget&) = delete;

    // Runs on the loop's thread with the loop's mutex held; the loop does not
    // use the result.
    virtual bool OnMessage(int32_t message, uint64_t param) = 0;

    void Detach();
    ClsMessageLoop* BoundLoop() const { return loop.load(); }

private:
    friend class ClsMessageLoop;
    std::atomic<ClsMessageLoop*> loop{nullptr};
};

// What a sender waits on: set once its message was handled or dropped.
struct ClsMessageDone
{
    ClsEvent event;
    bool handled = false;
};

// One queued message; the target becomes null when it is detached.
struct ClsMessage
{
    ClsMessageTarget* target = nullptr;
    int32_t message = 0;
    uint64_t param = 0;
    ClsMessageDone* done = nullptr;
};

// A thread that runs its queued messages one at a time, first in first out,
// each handler with the loop's (recursive) mutex held: a handler may post to
// its own loop, and a post or send from elsewhere waits for the running
// handler. Each wake dispatches one message, so a stop is seen between
// messages. Stopping leaves the queue as it is; destruction drops it.
class ClsMessageLoop : public ClsThread
{
public:
    ClsMessageLoop() = default;
    ~ClsMessageLoop() override;

    // Queues a message without waiting for it. lockTimeoutMs 0 waits for the
    // mutex without limit; otherwise false (and nothing queued) when the
    // mutex is not obtained in that time.
    [[nodiscard]] bool Post(ClsMessageTarget* target, int32_t message, uint64_t param,
                            int32_t lockTimeoutMs = 0);
    // Queues a message and waits until it was handled: true when its handler
    // returned. False at once when called on the loop's own thread or when
    // the loop's thread does not run; false when the thread ends before the
    // message ran, when its target was detached meanwhile or when the handler
    // threw. Does not bind the target, which must outlive the call.
    [[nodiscard]] bool Send(ClsMessageTarget* target, int32_t message, uint64_t param);

    // Runs the message at the head of the queue, if any.
    void DispatchOne();
    // Messages queued and not yet taken, skipped ones included.
    size_t QueuedCount();

protected:
    void Step() override { DispatchOne(); }

private:
    friend class ClsMessageTarget;
    void Bind(ClsMessageTarget* target);
    void Withdraw(ClsMessageTarget* target);
    // Takes a sender's message back when the loop no longer runs; true when
    // it was still queued.
    bool TakeBackIfStopped(const ClsMessageDone* done);

    ClsRecursiveMutex mutex;
    std::deque<ClsMessage> queue;
    std::vector<ClsMessageTarget*> boundTargets;
};
