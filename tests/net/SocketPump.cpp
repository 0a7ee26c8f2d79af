/*
 * Runs the socket poll on the calling thread, with 1 ms sleeps between rounds, until done() holds
 * or the real-time limit passes.
 */
#include "SocketPump.h"

#include "net/Socket.h"

#include <chrono>
#include <thread>

bool PumpSocketsUntil(const std::function<bool()>& done, int32_t limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        // A failed poll ends the wait as a failure.
        if (!PollSockets()) return false;
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
