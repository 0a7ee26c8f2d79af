/*
 * Exercises the message loop's dispatch rules through recording targets. Post queues a message and
 * binds the target to the loop, while Send queues it and blocks until the handler ran or the
 * message was dropped. Start and Stop run and halt a dispatch thread, and the queue survives
 * between them. GatedLoop holds its thread before the first dispatch so that tests can queue
 * messages and delete a target first; Victim keeps its count outside itself so the count can be
 * checked after deletion. The cases cover order, sends that could never return, lock timeouts,
 * destroyed targets and loops, and a throwing handler.
 */
#include "foundation/MessageLoop.h"

#include "ThreadTestSupport.h"
#include "platform/ContentFolder.h"
#include "platform/CrashReport.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
// A loop whose thread holds in its first step, with the mutex free, until
// the test opens the gate: messages can be queued and targets destroyed
// around a loop that runs but has not dispatched yet.
class GatedLoop : public ClsMessageLoop
{
public:
    // The gate opens before Stop so that a loop thread still waiting in Step is let through rather
    // than left blocked while the loop stops.
    ~GatedLoop() override
    {
        Open();
        Stop();
    }
    void Open()
    {
        // The exchange lets only the first call set the promise; a second set_value on a
        // std::promise throws std::future_error, and the destructor calls Open again after any
        // test did.
        if (!isOpen.exchange(true)) gate.set_value();
    }

protected:
    void Step() override
    {
        // Every step waits on the shared future, but once the gate is open the wait returns at
        // once, so only the steps taken before Open are held.
        opened.wait();
        ClsMessageLoop::Step();
    }

private:
    std::atomic<bool> isOpen{false};
    std::promise<void> gate;
    // Built from gate in its initialiser, which is only valid because gate is declared above and
    // so constructed first.
    std::shared_future<void> opened = gate.get_future().share();
};

// A target with parts of its own that counts its messages elsewhere, so that
// the count can be read after it is gone.
class Victim : public ClsMessageTarget
{
public:
    explicit Victim(std::shared_ptr<std::atomic<int>> handled) : handled(std::move(handled)) {}
    // Detach runs here, before the members go, so that queued messages for this object are not
    // dispatched to it once it is deleted.
    ~Victim() override { Detach(); }
    bool OnMessage(int32_t, uint64_t) override
    {
        ++*handled;
        // The handler also writes a member of the object itself, so a dispatch to a deleted Victim
        // would touch freed memory, not only the counter that lives outside it.
        name += "x";
        return true;
    }

private:
    std::shared_ptr<std::atomic<int>> handled;
    std::string name = "victim";
};
} // namespace

TEST(MessageLoopTest, PostsFromInsideAHandlerRunInOrder)
{
    ClsMessageLoop loop;
    loop.Start(0);
    RecordingTarget target;
    RecordingTarget chained(
        [&](int32_t message, uint64_t)
        {
            if (message == 1)
            {
                // These run on the loop thread inside the handling of message 1, so 2, 3 and 4
                // join the queue behind whatever was already queued.
                EXPECT_TRUE(loop.Post(&chained, 2, 0));
                EXPECT_TRUE(loop.Post(&target, 3, 0));
                EXPECT_TRUE(loop.Post(&chained, 4, 0));
            }
        });
    ASSERT_TRUE(loop.Send(&chained, 1, 0));
    // Message 5 is queued behind 2, 3 and 4, so once this Send returns all of them were handled in
    // queue order: chained saw 1, 2, 4 and target saw 3, then 5.
    ASSERT_TRUE(loop.Send(&target, 5, 0));
    EXPECT_EQ(chained.Received(), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(target.Received(), (std::vector<int32_t>{3, 5}));
    // The Post calls above bound chained to the loop, unlike a plain Send.
    EXPECT_EQ(chained.BoundLoop(), &loop);
}

TEST(MessageLoopTest, SendWaitsForTheHandlerAndPassesTheParameter)
{
    ClsMessageLoop loop;
    loop.Start(0);
    uint64_t seen = 0;
    RecordingTarget target(
        [&](int32_t, uint64_t param)
        {
            // The delay makes the check meaningful: had Send returned before the handler finished,
            // seen would still read 0.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = param;
        });
    EXPECT_TRUE(loop.Send(&target, 9, 0xFEEDFACECAFEull));
    EXPECT_EQ(seen, 0xFEEDFACECAFEull);
    EXPECT_EQ(target.BoundLoop(), nullptr) << "a send does not bind";
}

TEST(MessageLoopTest, SendFailsAtOnceWhereItWouldWaitForever)
{
    ClsMessageLoop loop;
    RecordingTarget target;
    EXPECT_FALSE(loop.Send(&target, 1, 0)) << "no thread runs";
    loop.Start(0);
    bool innerResult = true;
    // This handler runs on the loop's own thread, where a Send would wait for a message that only
    // this same thread could dispatch.
    RecordingTarget sender([&](int32_t, uint64_t) { innerResult = loop.Send(&target, 2, 0); });
    ASSERT_TRUE(loop.Send(&sender, 1, 0));
    EXPECT_FALSE(innerResult) << "send from the loop's own thread";
    // Nothing reached the target: the refused inner Send delivered no message.
    EXPECT_EQ(target.Count(), 0u);
}

TEST(MessageLoopTest, PostTimesOutWhileAHandlerHoldsTheLock)
{
    ClsMessageLoop loop;
    loop.Start(0);
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    RecordingTarget blocker(
        [&](int32_t, uint64_t)
        {
            entered.set_value();
            // The handler keeps running, and by the test's name keeps the loop's lock, until the
            // test sets release.
            released.wait();
        });
    RecordingTarget target;
    ASSERT_TRUE(loop.Post(&blocker, 1, 0));
    entered.get_future().wait();
    // The fourth argument bounds how long Post waits for the lock; the blocker still holds it, so
    // this call gives up and returns false.
    EXPECT_FALSE(loop.Post(&target, 2, 0, 20));
    release.set_value();
    // Once the blocker returns, a Send succeeds, and the target holds only 3, so the timed-out
    // Post queued nothing.
    ASSERT_TRUE(loop.Send(&target, 3, 0));
    EXPECT_EQ(target.Received(), (std::vector<int32_t>{3}));
}

TEST(MessageLoopTest, MessagesWaitWhileTheLoopIsStopped)
{
    ClsMessageLoop loop;
    RecordingTarget target;
    // Posting works with no thread running; messages wait in the queue.
    ASSERT_TRUE(loop.Post(&target, 1, 0));
    ASSERT_TRUE(loop.Post(&target, 2, 0));
    EXPECT_EQ(loop.QueuedCount(), 2u);
    loop.Start(0);
    // Stopping straight after Start dispatched neither message here; both stay queued and run
    // first when the loop starts again, ahead of 3.
    loop.Stop();
    EXPECT_EQ(target.Count(), 0u);
    loop.Start(0);
    ASSERT_TRUE(loop.Send(&target, 3, 0));
    EXPECT_EQ(target.Received(), (std::vector<int32_t>{1, 2, 3}));
}

TEST(MessageLoopTest, DestroyedTargetsMessagesAreSkippedAndItsSenderReleased)
{
    auto handled = std::make_shared<std::atomic<int>>(0);
    GatedLoop loop;
    loop.Start(0);
    auto* victim = new Victim(handled);
    ASSERT_TRUE(loop.Post(victim, 1, 0));
    ASSERT_TRUE(loop.Post(victim, 2, 0));
    // The Send runs on another thread because it blocks until its message is handled or dropped,
    // and the gate keeps the loop from doing either yet.
    auto sent = std::async(std::launch::async, [&] { return loop.Send(victim, 3, 0); });
    // Waiting for three entries ensures the Send has queued its message before the victim is
    // deleted.
    ASSERT_TRUE(WaitUntil([&] { return loop.QueuedCount() == 3; }));
    delete victim;
    // Deleting the target leaves its entries in the queue; they are only passed over when the loop
    // reaches them.
    EXPECT_EQ(loop.QueuedCount(), 3u);
    loop.Open();
    EXPECT_FALSE(sent.get()) << "the sender is released, its message not handled";
    RecordingTarget probe;
    // Send returns only after this probe's message, which is queued behind all three victim
    // entries, so by then each was skipped: handled stays 0 and the queue is empty.
    ASSERT_TRUE(loop.Send(&probe, 4, 0));
    EXPECT_EQ(*handled, 0);
    EXPECT_EQ(loop.QueuedCount(), 0u);
}

TEST(MessageLoopTest, DestroyingTheLoopDropsItsQueueAndUnbindsTargets)
{
    // The target is declared outside the block so it outlives the loop; the loop's destructor must
    // clear the binding Post made instead of leaving it pointing at the freed loop.
    RecordingTarget target;
    {
        ClsMessageLoop loop;
        ASSERT_TRUE(loop.Post(&target, 1, 0));
        ASSERT_TRUE(loop.Post(&target, 2, 0));
        EXPECT_EQ(target.BoundLoop(), &loop);
    }
    EXPECT_EQ(target.Count(), 0u);
    EXPECT_EQ(target.BoundLoop(), nullptr);
}

TEST(MessageLoopTest, TargetDestroyedFromAnotherThreadWaitsForItsRunningHandler)
{
    ClsMessageLoop loop;
    loop.Start(0);
    std::promise<void> entered;
    std::atomic<bool> handlerDone{false};
    auto* target = new RecordingTarget(
        [&](int32_t, uint64_t)
        {
            entered.set_value();
            // The sleep keeps the handler running while the test thread deletes the target, so the
            // delete must wait for the handler to return.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            handlerDone = true;
        });
    ASSERT_TRUE(loop.Post(target, 1, 0));
    entered.get_future().wait();
    delete target;
    EXPECT_TRUE(handlerDone) << "destruction overtook the running handler";
}

TEST(MessageLoopTest, ThrowingHandlerWritesAReportAndStopStillReturns)
{
    ClsTempFolder folder;
    const std::string oldFolder = GetContentFolder();
    // The crash report is written into the content folder, so it is pointed at a temporary folder
    // for this test and restored at the end.
    SetContentFolder(folder.Path());
    ClsMessageLoop loop;
    loop.Start(0);
    RecordingTarget thrower([](int32_t, uint64_t) { throw std::runtime_error("handler"); });
    // The exception escapes the handler, so Send reports failure and the loop thread ends, as the
    // next wait checks.
    EXPECT_FALSE(loop.Send(&thrower, 1, 0));
    EXPECT_TRUE(WaitUntil([&] { return !loop.IsRunning(); }));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + CrashReportName));
    // Stop must still return even though the loop thread already ended through the exception.
    loop.Stop();
    RecordingTarget target;
    // With no thread running, a Send is refused at once.
    EXPECT_FALSE(loop.Send(&target, 2, 0));
    loop.Start(0);
    EXPECT_TRUE(loop.Send(&target, 3, 0)) << "the loop's mutex was released";
    SetContentFolder(oldFolder);
}
