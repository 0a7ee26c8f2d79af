#include "toolkit/Application.h"

#include "data/Database.h"
#include "foundation/Log.h"
#include "net/Socket.h"
#include "net/SocketWakeUp.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

// The application pointer is set by the constructor and cleared by the
// destructor, both on the program entry's thread; other threads only read it
// while the object exists. The core loop and the timer are the object's own:
// the timer ticks, and the socket wake-up posts, only between OnStart and
// OnStop (or StopCore), and no handler runs once StopCore has returned.
namespace
{
std::atomic<ClsApplication*> current{nullptr};
}

ClsApplication::ClsApplication()
{
    current = this;
}

ClsApplication::~ClsApplication()
{
    StopCore();
    Detach();
    current = nullptr;
}

ClsApplication* ClsApplication::Current()
{
    return current.load();
}

void ClsApplication::StartCore()
{
    coreLoop.Start(0);
}

bool ClsApplication::SendToCore(int32_t message)
{
    return coreLoop.Send(this, message, 0);
}

void ClsApplication::StopCore()
{
    timer.Stop();
    StopSocketWakeUp();
    coreLoop.Stop();
}

bool ClsApplication::OnMessage(int32_t message, uint64_t)
{
    switch (message)
    {
    case tickMessage:
        return PollSockets();
    case startMessage:
        return OnStart();
    case stopMessage:
        return OnStop();
    }
    return false;
}

bool ClsApplication::OnStart()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The wake-up moves sockets and ends them at their deadlines, so the
    // tick is only a backstop that seldom wakes an idle program; without the
    // wake-up, sockets move at every tick.
    if (StartSocketWakeUp(coreLoop))
        timer.Start(&coreLoop, this, tickMessage, backstopIntervalMs);
    else
    {
        ClsLog::Printf("Socket wake-up not started; polling every tick\n");
        timer.Start(&coreLoop, this, tickMessage, timerIntervalMs);
    }
    return true;
}

bool ClsApplication::OnStop()
{
    timer.Stop();
    StopSocketWakeUp();
    ClsDatabase::Destroy();
    return true;
}
