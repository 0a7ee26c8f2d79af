/*
 * Exercises ClsThread's lifecycle through a subclass that counts its start hook, its steps and its
 * end hook in atomics, which the worker writes while the test thread reads them. Start with a
 * positive interval is expected to step repeatedly, Start(0) to step only once per Wake, and Stop
 * to return only after the end hook has run. A fixture points the content folder at a temporary
 * folder for each crash test, so that the crash report from a throwing hook or step can be looked
 * for, and puts the old folder back afterwards.
 */
#include "foundation/Thread.h"

#include "ThreadTestSupport.h"
#include "platform/ContentFolder.h"
#include "platform/CrashReport.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

namespace
{
enum class Throw
{
    Never,
    InStartHook,
    InStep
};

// Each counter is bumped on the worker thread and read on the test thread, hence the atomics.
class CountingThread : public ClsThread
{
public:
    explicit CountingThread(Throw where = Throw::Never) : where(where) {}
    // Stopping here, in the derived destructor, keeps the worker from calling the hooks after this
    // object's members are gone.
    ~CountingThread() override { Stop(); }

    std::atomic<int> starts{0};
    std::atomic<int> steps{0};
    std::atomic<int> ends{0};

protected:
    void OnThreadStart() override
    {
        ++starts;
        // The count goes up before the throw, so a test can see that the hook ran even though it
        // failed.
        if (where == Throw::InStartHook) throw std::runtime_error("start hook");
    }
    void Step() override
    {
        ++steps;
        if (where == Throw::InStep) throw std::runtime_error("step");
    }
    void OnThreadEnd() override { ++ends; }

private:
    Throw where;
};

// Points the crash report at a folder of the test's own.
class ThreadCrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldFolder = GetContentFolder();
        SetContentFolder(folder.Path());
    }
    void TearDown() override { SetContentFolder(oldFolder); }
    bool ReportWritten() const { return std::filesystem::exists(folder.Path() + CrashReportName); }

    ClsTempFolder folder;
    std::string oldFolder;
};
} // namespace

TEST(ThreadTest, IntervalThreadStepsUntilStopped)
{
    CountingThread thread;
    thread.Start(2);
    // Read right after Start with no wait, so the start hook must already have run when Start
    // returns.
    EXPECT_EQ(thread.starts, 1);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(WaitUntil([&] { return thread.steps >= 3; }));
    thread.Stop();
    EXPECT_EQ(thread.ends, 1);
    EXPECT_FALSE(thread.IsRunning());
    // A wake after the stop reaches no thread.
    const int steps = thread.steps;
    thread.Wake();
    EXPECT_EQ(thread.steps, steps);
}

TEST(ThreadTest, WakeDrivenThreadStepsOncePerWake)
{
    CountingThread thread;
    // With an interval of 0 there is no timed stepping, so the step count stays at 0 until Wake is
    // called.
    thread.Start(0);
    EXPECT_EQ(thread.starts, 1);
    EXPECT_EQ(thread.steps, 0);
    thread.Wake();
    EXPECT_TRUE(WaitUntil([&] { return thread.steps == 1; }));
    thread.Wake();
    EXPECT_TRUE(WaitUntil([&] { return thread.steps == 2; }));
    thread.Stop();
    EXPECT_EQ(thread.steps, 2);
}

TEST(ThreadTest, StopAndStartAgain)
{
    CountingThread thread;
    // Stopping a thread that was never started must be harmless, and must not count as an end.
    thread.Stop();
    for (int round = 1; round <= 3; ++round)
    {
        thread.Start(0);
        thread.Stop();
        EXPECT_EQ(thread.starts, round);
        EXPECT_EQ(thread.ends, round);
    }
}

TEST_F(ThreadCrashTest, ThrowingHooksAndStepsStillStartAndStop)
{
    for (Throw where : {Throw::InStartHook, Throw::InStep})
    {
        // The report from the previous pass is removed first, so ReportWritten reflects this pass
        // alone.
        std::filesystem::remove(folder.Path() + CrashReportName);
        CountingThread thread(where);
        thread.Start(1);
        // The exception ends the worker on its own, so the test waits for that rather than
        // stopping a live thread.
        EXPECT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
        thread.Stop();
        EXPECT_EQ(thread.ends, 0) << "the end hook does not run after an exception";
        EXPECT_TRUE(ReportWritten());
        // The thread can be started again; it fails the same way.
        thread.Start(1);
        // A new object is made on each pass, so 2 means the start hook ran again on restart, for
        // both kinds of failure.
        EXPECT_EQ(thread.starts, 2);
        thread.Stop();
    }
}
