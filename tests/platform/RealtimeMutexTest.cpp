#include "platform/RealtimeMutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

TEST(RealtimeMutexTest, ItsOwnerMayTakeItAgainAndOthersWait)
{
    ClsRealtimeMutex mutex;
    std::unique_lock outer(mutex);
    {
        std::lock_guard inner(mutex);
        bool taken = true;
        std::thread([&] { taken = mutex.try_lock(); }).join();
        EXPECT_FALSE(taken);
    }
    outer.unlock();
    bool taken = false;
    std::thread([&] {
        taken = mutex.try_lock();
        if (taken) mutex.unlock();
    }).join();
    EXPECT_TRUE(taken);
}
