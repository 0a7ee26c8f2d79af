#include "SocketPump.h"

#include "net/NetHooks.h"
#include "net/Socket.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

// Every test process uses a short step deadline, so a test of a blocking
// call against a silent server ends in seconds. Set before main, before
// anything reads the hook.
const bool shortStepDeadline = setenv("LUMIVOX_TEST_STEP_TIMEOUT_MS", "2000", 0) == 0;

} // namespace

bool PumpSocketsUntil(const std::function<bool()>& done, int32_t limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!PollSockets()) return false;
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return shortStepDeadline;
}
