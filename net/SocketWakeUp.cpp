#include "net/SocketWakeUp.h"

#include "net/Socket.h"

#include <atomic>

// Threads: Start and Stop run on the core thread, inside a handler, with
// the loop's mutex held; so does the message handler. Only the watcher's
// thread posts (host lookup threads poke the watcher), and it never waits
// for the loop's mutex without limit: Stop joins it while holding that
// mutex. loop is null while no wake-up runs; pending keeps one message
// queued at most, raised before posting because the loop may run the
// message before Post returns. The objects are never destroyed: a lookup
// thread may still poke after the program's statics are gone.
namespace
{

constexpr int32_t kPostAttemptMs = 10;

class ClsPollNow : public ClsMessageTarget
{
public:
    bool OnMessage(int32_t, uint64_t) override
    {
        pending = false;
        return PollSockets();
    }

    void Request()
    {
        if (loop.load() == nullptr || pending.exchange(true)) return;
        for (ClsMessageLoop* target; (target = loop.load()) != nullptr;)
            if (target->Post(this, 0, 0, kPostAttemptMs)) return;
        pending = false;
    }

    std::atomic<ClsMessageLoop*> loop{nullptr};
    std::atomic<bool> pending{false};
};

ClsPollNow& PollNow()
{
    static ClsPollNow* pollNow = new ClsPollNow;
    return *pollNow;
}

ClsReadinessWatcher& Watcher()
{
    static ClsReadinessWatcher* watcher = new ClsReadinessWatcher;
    return *watcher;
}

} // namespace

bool StartSocketWakeUp(ClsMessageLoop& loop)
{
    PollNow().loop = &loop;
    if (Watcher().Start([] { PollNow().Request(); })) return true;
    PollNow().loop = nullptr;
    return false;
}

void StopSocketWakeUp()
{
    PollNow().loop = nullptr;
    Watcher().Stop();
    PollNow().Detach();
    PollNow().pending = false;
}

void WatchSocketWaits(std::vector<ClsSocketPoll> waits, int32_t deadlineMs)
{
    if (Watcher().IsRunning()) Watcher().Watch(std::move(waits), deadlineMs);
}

void WakeSocketPoll()
{
    Watcher().Poke();
}
