#include "net/SocketWakeUp.h"

#include "net/Socket.h"

#include <atomic>

// Threads: Start and Stop run on the core thread, as does the message
// handler; the watcher's thread and host lookup threads only call Post
// through Request, whose pending flag keeps one message queued at most. The
// flag is raised before posting because the loop may run the message before
// Post returns. The objects are never destroyed: a lookup thread may still
// finish after the program's statics are gone.
namespace
{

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
        ClsMessageLoop* target = loop.load();
        if (target == nullptr || pending.exchange(true)) return;
        if (!target->Post(this, 0, 0)) pending = false;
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
    Watcher().Stop();
    PollNow().loop = nullptr;
    PollNow().Detach();
    PollNow().pending = false;
}

void WatchSocketWaits(std::vector<ClsSocketPoll> waits)
{
    if (Watcher().IsRunning()) Watcher().Watch(std::move(waits));
}

void WakeSocketPoll()
{
    PollNow().Request();
}
