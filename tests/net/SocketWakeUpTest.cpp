/*
 * Checks that StartSocketWakeUp lets a message loop started with no timer tick move a socket along
 * in three cases: when bytes arrive, when a read deadline passes, and when a read is begun outside
 * any callback. All socket work runs on the core loop through ClsOnLoop, while the test thread
 * waits on a ClsEvent set from the socket's callbacks. Each test then checks what the recording
 * socket logged and resets the socket. Only after that does it call StopSocketWakeUp on the loop,
 * and it stops the loop last.
 */
#include "RecordingSocket.h"
#include "ScriptedPeer.h"

#include "foundation/MessageLoop.h"
#include "net/NetHooks.h"
#include "net/SocketWakeUp.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Runs a function on the loop's thread and waits for it.
class ClsOnLoop : public ClsMessageTarget
{
public:
    explicit ClsOnLoop(ClsMessageLoop& loop) : loop(loop) {}
    ~ClsOnLoop() override { Detach(); }

    // Run keeps one pending function, which each call overwrites; OnMessage runs whichever
    // function is stored when the loop delivers the message.
    bool Run(std::function<void()> work)
    {
        pending = std::move(work);
        return loop.Send(this, 0, 0);
    }
    bool OnMessage(int32_t, uint64_t) override
    {
        pending();
        return true;
    }

private:
    ClsMessageLoop& loop;
    std::function<void()> pending;
};

} // namespace

// No timer ticks: only the wake-up can move the socket on the core loop.
TEST(SocketWakeUpTest, AReadySocketMovesWithoutATick)
{
    // The peer writes nothing until OpenGate, so the bytes cannot come before the read is set up
    // on the loop; Hold then keeps the connection open.
    ClsScriptedPeer peer(
        {{ClsPeerAction::Gate, ""}, {ClsPeerAction::Write, "ready"}, {ClsPeerAction::Hold, ""}});
    ClsMessageLoop core;
    core.Start(0);
    ClsOnLoop onCore(core);
    ClsEvent received;
    std::unique_ptr<ClsRecordingSocket> socket;
    bool started = false;
    ASSERT_TRUE(onCore.Run(
        [&]
        {
            started = StartSocketWakeUp(core);
            socket = std::make_unique<ClsRecordingSocket>();
            // A five-byte read, the length of "ready", begun from the connect callback.
            socket->afterConnect = [](ClsRecordingSocket& self) { EXPECT_TRUE(self.ReceiveExactly(5)); };
            socket->afterReceive = [&](ClsRecordingSocket&) { received.Set(); };
            ASSERT_TRUE(socket->Open(false, true));
            ASSERT_TRUE(socket->Connect(ClsString::FromText("localhost"), peer.Port(), NetStepTimeoutMs()));
        }));
    ASSERT_TRUE(started);
    // This is called only after Run has returned, so the read is already waiting when the bytes
    // are sent.
    peer.OpenGate();
    EXPECT_TRUE(received.WaitFor(10000));
    ASSERT_TRUE(onCore.Run(
        [&]
        {
            // Exactly one connect is recorded, with the value 0.
            EXPECT_EQ(socket->connects, std::vector<int32_t>{0});
            ASSERT_EQ(socket->receives.size(), 1u);
            EXPECT_EQ(socket->receives[0].bytes, "ready");
            // The socket is dropped before the wake-up is stopped, and both happen on the loop
            // thread.
            socket.reset();
            StopSocketWakeUp();
        }));
    core.Stop();
}

// No timer ticks either: a peer that never answers ends the read at its
// deadline, as the watcher wakes the loop when that deadline has passed.
TEST(SocketWakeUpTest, ADeadlinePassesWithoutATick)
{
    // A peer that only holds never writes, so the read can end only through its deadline.
    ClsScriptedPeer peer({{ClsPeerAction::Hold, ""}});
    ClsMessageLoop core;
    core.Start(0);
    ClsOnLoop onCore(core);
    ClsEvent ended;
    std::unique_ptr<ClsRecordingSocket> socket;
    bool started = false;
    ASSERT_TRUE(onCore.Run(
        [&]
        {
            started = StartSocketWakeUp(core);
            socket = std::make_unique<ClsRecordingSocket>();
            socket->afterConnect = [](ClsRecordingSocket& self) { EXPECT_TRUE(self.ReceiveExactly(5)); };
            socket->afterReceive = [&](ClsRecordingSocket&) { ended.Set(); };
            // The deadline may end the read either as a failed receive or as a close, so both
            // callbacks set the same event.
            socket->afterClose = [&](ClsRecordingSocket&) { ended.Set(); };
            ASSERT_TRUE(socket->Open(false, true));
            // 300 ms is far below the 10 s wait, so a passed wait shows that the deadline woke the
            // loop.
            ASSERT_TRUE(socket->Connect(ClsString::FromText("localhost"), peer.Port(), 300));
        }));
    ASSERT_TRUE(started);
    EXPECT_TRUE(ended.WaitFor(10000));
    ASSERT_TRUE(onCore.Run(
        [&]
        {
            EXPECT_EQ(socket->connects, std::vector<int32_t>{0});
            const bool failedRead = socket->receives.size() == 1 && !socket->receives[0].ok;
            EXPECT_TRUE(failedRead || !socket->closes.empty());
            socket.reset();
            StopSocketWakeUp();
        }));
    core.Stop();
}

// A read begun outside any poll (as a screen starts one), on a connected
// socket whose earlier waits all ended: it moves as soon as its bytes come.
TEST(SocketWakeUpTest, AWaitBegunOutsideAPollIsWatchedAtOnce)
{
    ClsScriptedPeer peer(
        {{ClsPeerAction::Gate, ""}, {ClsPeerAction::Write, "later"}, {ClsPeerAction::Hold, ""}});
    ClsMessageLoop core;
    core.Start(0);
    ClsOnLoop onCore(core);
    ClsEvent connected;
    ClsEvent received;
    std::unique_ptr<ClsRecordingSocket> socket;
    bool started = false;
    ASSERT_TRUE(onCore.Run(
        [&]
        {
            started = StartSocketWakeUp(core);
            socket = std::make_unique<ClsRecordingSocket>();
            // Here the connect callback only signals, so no read is begun during a poll.
            socket->afterConnect = [&](ClsRecordingSocket&) { connected.Set(); };
            socket->afterReceive = [&](ClsRecordingSocket&) { received.Set(); };
            ASSERT_TRUE(socket->Open(false, true));
            ASSERT_TRUE(socket->Connect(ClsString::FromText("localhost"), peer.Port(), NetStepTimeoutMs()));
        }));
    ASSERT_TRUE(started);
    ASSERT_TRUE(connected.WaitFor(10000));
    // The read is begun in its own Run, after the connect has ended.
    ASSERT_TRUE(onCore.Run([&] { EXPECT_TRUE(socket->ReceiveExactly(5)); }));
    peer.OpenGate();
    EXPECT_TRUE(received.WaitFor(10000));
    ASSERT_TRUE(onCore.Run(
        [&]
        {
            ASSERT_EQ(socket->receives.size(), 1u);
            EXPECT_EQ(socket->receives[0].bytes, "later");
            socket.reset();
            StopSocketWakeUp();
        }));
    core.Stop();
}
