/*
 * Moves the calling thread to the SCHED_IDLE policy.
 */
#include "platform/LowestPriority.h"

#include <cstring>
#include <pthread.h>
#include <sched.h>

bool RequestLowestPriority(std::string& error)
{
    sched_param parameters{};
    // SCHED_IDLE takes priority 0, hence the zeroed parameters; the call returns its error number
    // instead of setting errno.
    const int result = pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters);
    if (result == 0) return true;
    error = std::strerror(result);
    return false;
}
