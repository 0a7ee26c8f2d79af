#pragma once
#include "foundation/MessageLoop.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// A thread that posts one tick every interval to a loop; on the loop's thread
// the owner's OnMessage receives (id, 0). At most one tick is queued at a
// time: ticks that fall due while the loop is busy merge into the waiting
// one, and a tick that cannot be posted within one interval is skipped.
// Stopping does not withdraw a tick already queued; destroying the timer
// does. The timer owns neither its loop nor its owner. A timer started with
// an interval of 0 never ticks.
class ClsTimer : public ClsThread, public ClsMessageTarget
{
public:
    ClsTimer() = default;
    ~ClsTimer() override;

    // Stores the receiver and starts the thread (or changes the interval of
    // a running one). Always true.
    void Start(ClsMessageLoop* loop, ClsMessageTarget* owner, int32_t id, int32_t intervalMs);

    // The tick handler on the loop's thread.
    bool OnMessage(int32_t message, uint64_t param) override;

protected:
    void Step() override { Tick(); }

private:
    void Tick();

    std::mutex receiverMutex;
    ClsMessageLoop* loop = nullptr;
    ClsMessageTarget* owner = nullptr;
    int32_t id = 0;
    std::atomic<bool> pending{false};
};
