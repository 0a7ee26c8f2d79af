#include "platform/RealtimeThread.h"

#include <cstring>
#include <pthread.h>
#include <sched.h>

bool RequestRealtimePriority(std::string& error)
{
    // Modest: within what desktop policies grant to a user, and below the
    // sound server's own threads, which this one feeds.
    sched_param parameters{};
    parameters.sched_priority = 20;
    const int result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
    if (result == 0) return true;
    error = std::strerror(result);
    return false;
}
