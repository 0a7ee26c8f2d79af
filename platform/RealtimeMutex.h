#pragma once
#include <pthread.h>

// A recursive mutex with priority inheritance: a time-critical thread that
// waits for it lends its priority to the holder, so it never waits behind a
// low-priority thread that was preempted while holding it. The lower-case
// names meet the standard Lockable requirements, for std::lock_guard.
class ClsRealtimeMutex
{
public:
    ClsRealtimeMutex();
    ~ClsRealtimeMutex();
    ClsRealtimeMutex(const ClsRealtimeMutex&) = delete;
    ClsRealtimeMutex& operator=(const ClsRealtimeMutex&) = delete;

    void lock();
    void unlock();
    [[nodiscard]] bool try_lock();

private:
    pthread_mutex_t mutex;
};
