/*
 * Tests the application's core thread and its timer. A subclass counts tick messages as the core
 * loop delivers them and notes whether each ran on the loop's own thread. The tests send start and
 * stop messages with SendToCore between StartCore and StopCore, and check that nothing is sent
 * when the core is not running.
 */
#include "toolkit/Application.h"

#include "foundation/ThreadTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// Counts the application timer's ticks as they reach the core thread.
class CountingApplication : public ClsApplication
{
public:
    // Stopping the core in the subclass destructor ends the thread before the atomic counters it
    // writes are destroyed.
    ~CountingApplication() override { StopCore(); }

    bool OnMessage(int32_t message, uint64_t param) override
    {
        if (message == tickMessage)
        {
            ++ticks;
            // The flag can only go from true to false, so a single tick off the core thread fails
            // the check at the end.
            onCoreThread = onCoreThread && CoreLoop().IsOwnThread();
        }
        // Handing every message on lets the base class still act on ticks; the unknown-message
        // test relies on its answer.
        return ClsApplication::OnMessage(message, param);
    }

    std::atomic<int> ticks{0};
    std::atomic<bool> onCoreThread{true};
};

TEST(ApplicationTest, TimerTicksOnTheCoreThreadFromStartUntilStop)
{
    CountingApplication application;
    application.StartCore();
    ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
    ASSERT_TRUE(WaitUntil([&] { return application.ticks.load() >= 1; }));
    ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
    const int ticksAtStop = application.ticks.load();
    // Once the core thread has ended nothing more can tick: no time to wait.
    application.StopCore();
    EXPECT_LE(application.ticks.load(), ticksAtStop + 1) << "at most the tick already queued";
    EXPECT_TRUE(application.onCoreThread.load());
}

TEST(ApplicationTest, NothingIsSentOnceTheCoreHasStopped)
{
    CountingApplication application;
    EXPECT_FALSE(application.SendToCore(ClsApplication::startMessage)) << "core thread not started";
    application.StartCore();
    application.StopCore();
    EXPECT_FALSE(application.SendToCore(ClsApplication::stopMessage));
}

TEST(ApplicationTest, UnknownMessagesAreNotTaken)
{
    CountingApplication application;
    for (int32_t message : {5, -1})
        EXPECT_FALSE(application.OnMessage(message, 0)) << message;
}

} // namespace
