/*
 * Wraps one pthread mutex that the constructor sets up once as recursive and priority-inheriting.
 * The attribute object only configures that init and is destroyed after it. try_lock counts only a
 * zero return as success, so a mutex held by another thread gives false.
 */
#include "platform/RealtimeMutex.h"

#include <cstdlib>

ClsRealtimeMutex::ClsRealtimeMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    // A mutex that cannot be made would leave the audio graph unguarded.
    if (pthread_mutex_init(&mutex, &attributes) != 0) std::abort();
    pthread_mutexattr_destroy(&attributes);
}

ClsRealtimeMutex::~ClsRealtimeMutex()
{
    pthread_mutex_destroy(&mutex);
}

void ClsRealtimeMutex::lock()
{
    pthread_mutex_lock(&mutex);
}

void ClsRealtimeMutex::unlock()
{
    pthread_mutex_unlock(&mutex);
}

bool ClsRealtimeMutex::try_lock()
{
    return pthread_mutex_trylock(&mutex) == 0;
}
