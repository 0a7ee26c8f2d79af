#include "LocalServer.h"
#include "RecordingSocket.h"
#include "ScriptedPeer.h"
#include "SocketPump.h"
#include "TestCertificates.h"
#include "TestHooks.h"

#include "net/NetHooks.h"
#include "platform/TickClock.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{

const uint8_t kLine[] = "hello\n";

class SocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ClsTestCertificates::Get().ok);
        ClsTestCertificates::Get().TrustTestCa();
    }
    void TearDown() override { UseSystemTickClock(); }

    static std::string Pem(const char* name) { return ClsTestCertificates::Get().Pem(name); }
    static std::string Key(const char* name) { return ClsTestCertificates::Get().Key(name); }
};

} // namespace

// The right CA and name connect (and the server hears the name); every other
// certificate, a server that offers nothing newer than TLS 1.1, and a server
// that does not speak TLS at all, fail the connect. (Debian's OpenSSL refuses
// TLS 1.1 at its default security level by itself, whose signatures it no
// longer takes; the case holds the program's own TLS 1.2 minimum to account
// where a system lowers that level.)
TEST_F(SocketTest, TlsIsVerified)
{
    struct Case
    {
        size_t listener;
        const char* host;
        bool connects;
        const char* answer;
    } cases[] = {
        {0, "localhost", true, "sni=localhost\n"},
        {0, "127.0.0.1", true, "sni=\n"},
        {1, "localhost", false, ""},
        {2, "localhost", false, ""},
        {3, "localhost", false, ""},
        {4, "localhost", false, ""},
        {5, "localhost", false, ""},
        {6, "localhost", false, ""},
        {7, "localhost", false, ""},
    };
    ClsLocalServer server;
    ASSERT_TRUE(server.Start("tls_server.py",
                             {"--certs", ClsTestCertificates::Get().folder, "--names",
                              "server,other-ca,wrong-name,expired,self-signed,plain,common-name-only,tls1.1"},
                             8));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "listener " << c.listener << ", " << c.host);
        ClsRecordingSocket socket;
        ConnectAndWait(socket, c.host, server.Port(c.listener), true);
        ASSERT_EQ(socket.connects.size(), 1u);
        if (!c.connects)
        {
            EXPECT_LT(socket.connects[0], 0);
            EXPECT_FALSE(socket.IsConnected());
            continue;
        }
        ASSERT_EQ(socket.connects[0], 0);
        ASSERT_TRUE(socket.Send(kLine, sizeof kLine - 1));
        ASSERT_TRUE(socket.ReceiveUntilClose(1 << 20));
        ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.receives.empty(); }));
        EXPECT_TRUE(socket.receives[0].ok);
        EXPECT_EQ(socket.receives[0].bytes, c.answer);
    }
}

// A server that drips its handshake a byte at a time is ready well within
// every step's deadline: the connect's own deadline ends it all the same.
TEST_F(SocketTest, AHandshakeDrippedByteByByteFailsAtTheConnectDeadline)
{
    ClsLocalServer server;
    ASSERT_TRUE(server.Start("tls_server.py", {"--certs", ClsTestCertificates::Get().folder, "--names", "drip"}));
    ClsRecordingSocket socket;
    ASSERT_TRUE(socket.Open(true, true));
    ASSERT_TRUE(socket.Connect(ClsString::FromText("localhost"), server.Port(), NetStepTimeoutMs()));
    ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.connects.empty(); }, 3 * NetStepTimeoutMs()));
    EXPECT_EQ(socket.connects, std::vector<int32_t>{-1});
}

// Readiness, not the deadline, reports the refusal: the clock stands still.
TEST_F(SocketTest, RefusedConnectIsReportedByThePoll)
{
    UseManualTickClock(1000);
    ClsRecordingSocket socket;
    ASSERT_TRUE(socket.Open(false, true));
    const bool started = socket.Connect(ClsString::FromText("127.0.0.1"), RefusingPort(), NetStepTimeoutMs());
    if (!started)
    {
        EXPECT_FALSE(socket.connects.empty());
    }
    ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.connects.empty(); }));
    EXPECT_LT(socket.connects[0], -2);
}

TEST_F(SocketTest, AnUnknownHostFailsTheConnect)
{
    ClsRecordingSocket socket;
    ConnectAndWait(socket, "no-such-host.invalid", 80, false);
    ASSERT_EQ(socket.connects.size(), 1u);
    EXPECT_LT(socket.connects[0], -2);
}

TEST_F(SocketTest, ASilentPeerTimesOutAtTheStepDeadline)
{
    ClsScriptedPeer peer({{ClsPeerAction::Hold, ""}});
    UseManualTickClock(1000);
    ClsRecordingSocket socket;
    ConnectAndWait(socket, "127.0.0.1", peer.Port(), false);
    ASSERT_EQ(socket.connects, std::vector<int32_t>{0});
    ASSERT_TRUE(socket.ReceiveUntilClose(1 << 20));
    AdvanceTickClock(NetStepTimeoutMs());
    ASSERT_TRUE(PollSockets());
    EXPECT_TRUE(socket.receives.empty());
    AdvanceTickClock(1);
    ASSERT_TRUE(PollSockets());
    ASSERT_EQ(socket.receives.size(), 1u);
    EXPECT_FALSE(socket.receives[0].ok);
}

// An idle connection is quiet, fit to carry a request, until its peer ends
// it.
TEST_F(SocketTest, AnIdleConnectionIsQuietUntilItsPeerEndsIt)
{
    ClsScriptedPeer peer({{ClsPeerAction::Gate, ""}, {ClsPeerAction::Fin, ""}});
    ClsRecordingSocket socket;
    ConnectAndWait(socket, "127.0.0.1", peer.Port(), false);
    ASSERT_EQ(socket.connects, std::vector<int32_t>{0});
    EXPECT_TRUE(socket.IsQuiet());
    peer.OpenGate();
    ASSERT_TRUE(peer.WaitDone(10000));
    EXPECT_TRUE(PumpSocketsUntil([&] { return !socket.IsQuiet(); }));
}

// A receive started on another socket from inside a notification of a poll,
// with time moving on meanwhile, begins a deadline of its own: the same poll
// does not take that for passed and fail it at once.
TEST_F(SocketTest, AReceiveStartedInsideAPollIsNotTimedOutByIt)
{
    ClsScriptedPeer firstPeer({{ClsPeerAction::Hold, ""}});
    ClsScriptedPeer secondPeer({{ClsPeerAction::Hold, ""}});
    UseManualTickClock(1000);
    ClsRecordingSocket first;
    ClsRecordingSocket second;
    ConnectAndWait(first, "127.0.0.1", firstPeer.Port(), false);
    ConnectAndWait(second, "127.0.0.1", secondPeer.Port(), false);
    // Kept idle, so that the poll has it in its set.
    second.WatchIdle(10 * NetStepTimeoutMs());
    const uint8_t newline = '\n';
    first.afterReceive = [&](ClsRecordingSocket&)
    {
        AdvanceTickClock(1);
        EXPECT_TRUE(second.ReceiveUntil(&newline, 1));
    };
    ASSERT_TRUE(first.ReceiveUntil(&newline, 1));
    AdvanceTickClock(NetStepTimeoutMs() + 1);
    ASSERT_TRUE(PollSockets());
    ASSERT_EQ(first.receives.size(), 1u);
    EXPECT_FALSE(first.receives[0].ok);
    EXPECT_TRUE(second.receives.empty());
}

// A receive that ran past its deadline has handed its buffer back, and the
// owner freed it: the read of a later graceful close may not write there,
// also when the peer's late bytes come in meanwhile.
TEST_F(SocketTest, AClosingReadAfterATimedOutReceiveUsesNoBufferOfTheReceive)
{
    ClsScriptedPeer peer({{ClsPeerAction::Gate, ""}, {ClsPeerAction::Write, "a late answer\n"}, {ClsPeerAction::Hold, ""}});
    UseManualTickClock(1000);
    ClsRecordingSocket socket;
    ConnectAndWait(socket, "127.0.0.1", peer.Port(), false);
    ASSERT_EQ(socket.connects, std::vector<int32_t>{0});
    const uint8_t newline = '\n';
    ASSERT_TRUE(socket.ReceiveUntil(&newline, 1));
    AdvanceTickClock(NetStepTimeoutMs() + 1);
    ASSERT_TRUE(PollSockets());
    ASSERT_EQ(socket.receives.size(), 1u);
    EXPECT_FALSE(socket.receives[0].ok);
    socket.Disconnect(NetStepTimeoutMs());
    peer.OpenGate();
    ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.closes.empty(); }));
    EXPECT_EQ(socket.receives.size(), 1u);
}

TEST_F(SocketTest, AResetDuringASendFailsTheSend)
{
    for (const bool tls : {false, true})
    {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        ClsScriptedPeer peer({{ClsPeerAction::ExpectSome, ""}, {ClsPeerAction::Reset, ""}},
                             tls ? Pem("server") : "", tls ? Key("server") : "");
        ClsRecordingSocket socket;
        ConnectAndWait(socket, "localhost", peer.Port(), tls);
        ASSERT_EQ(socket.connects, std::vector<int32_t>{0});
        const std::string large(16 << 20, 'x');
        // The send may fail inside the call already.
        const bool sending = socket.Send(reinterpret_cast<const uint8_t*>(large.data()), large.size());
        ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.sends.empty(); })) << sending;
        EXPECT_FALSE(socket.sends[0].ok);
    }
}

// TLS writes through the descriptor without MSG_NOSIGNAL: the second write
// to a peer that has gone raises SIGPIPE, whose default ends the process.
// Run in a process of its own that starts with that default: the send fails
// and the process lives on.
TEST_F(SocketTest, ASendToAPeerThatHasGoneFailsAndTheProcessLivesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto sendUntilFailure = []
    {
        signal(SIGPIPE, SIG_DFL);
        auto peer = std::make_unique<ClsScriptedPeer>(std::vector<ClsPeerAction>{}, Pem("server"), Key("server"));
        ClsRecordingSocket socket;
        ConnectAndWait(socket, "localhost", peer->Port(), true);
        if (socket.connects != std::vector<int32_t>{0}) std::_Exit(2);
        peer.reset();
        for (size_t i = 0; i < 100; ++i)
        {
            if (socket.Send(kLine, 1) && !PumpSocketsUntil([&] { return socket.sends.size() > i; })) std::_Exit(3);
            if (socket.sends.size() <= i) std::_Exit(4);
            if (!socket.sends[i].ok) std::_Exit(0);
        }
        std::_Exit(5);
    };
    EXPECT_EXIT(sendUntilFailure(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SocketTest, BlockingModeFinishesInsideTheCalls)
{
    ClsScriptedPeer peer(
        {{ClsPeerAction::Expect, "ping"}, {ClsPeerAction::Write, "pong"}, {ClsPeerAction::Hold, ""}},
        Pem("server"), Key("server"));
    ClsRecordingSocket socket;
    ASSERT_TRUE(socket.Open(true, false));
    ASSERT_TRUE(socket.Connect(ClsString::FromText("localhost"), peer.Port(), NetStepTimeoutMs()));
    EXPECT_EQ(socket.connects, std::vector<int32_t>{0});
    ASSERT_TRUE(socket.Send(reinterpret_cast<const uint8_t*>("ping"), 4));
    ASSERT_EQ(socket.sends.size(), 1u);
    EXPECT_TRUE(socket.sends[0].ok);
    ASSERT_TRUE(socket.ReceiveExactly(4));
    ASSERT_EQ(socket.receives.size(), 1u);
    EXPECT_EQ(socket.receives[0].bytes, "pong");

    // The server says nothing more: the next receive ends at its deadline.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(socket.ReceiveExactly(4));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(socket.receives.size(), 2u);
    EXPECT_FALSE(socket.receives[1].ok);
    EXPECT_GE(waited, std::chrono::milliseconds(NetStepTimeoutMs() - 100));
    EXPECT_LT(waited, std::chrono::milliseconds(NetStepTimeoutMs() * 3));
}

// The peer never answers the close_notify; the close does not wait for it.
TEST_F(SocketTest, TheGracefulCloseSendsCloseNotifyAndDoesNotWait)
{
    ClsScriptedPeer peer({{ClsPeerAction::ExpectCloseNotify, ""}}, Pem("server"), Key("server"));
    UseManualTickClock(1000);
    ClsRecordingSocket socket;
    ConnectAndWait(socket, "localhost", peer.Port(), true);
    ASSERT_EQ(socket.connects, std::vector<int32_t>{0});
    socket.Disconnect(NetStepTimeoutMs());
    ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.closes.empty(); }, 3000));
    EXPECT_EQ(socket.closes, std::vector<int32_t>{0});
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_TRUE(peer.WaitDone(5000)) << peer.Failure();
}

TEST_F(SocketTest, DisconnectBeforeAConnectionClosesWithoutANotice)
{
    ClsRecordingSocket socket;
    ASSERT_TRUE(socket.Open(false, true));
    socket.Disconnect(NetStepTimeoutMs());
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_TRUE(socket.closes.empty());
}

// Two sockets finish in one poll; the first destroys itself in its notice.
TEST_F(SocketTest, ASocketMayBeDestroyedInsideItsOwnNotification)
{
    const std::vector<ClsPeerAction> script = {{ClsPeerAction::Write, "bye"}, {ClsPeerAction::Fin, ""}};
    ClsScriptedPeer first(script);
    ClsScriptedPeer second(script);
    auto* doomed = new ClsRecordingSocket;
    ClsRecordingSocket survivor;
    ConnectAndWait(*doomed, "127.0.0.1", first.Port(), false);
    ConnectAndWait(survivor, "127.0.0.1", second.Port(), false);
    bool destroyed = false;
    doomed->afterReceive = [&](ClsRecordingSocket& self)
    {
        destroyed = true;
        delete &self;
    };
    ASSERT_TRUE(doomed->ReceiveUntilClose(1 << 20));
    ASSERT_TRUE(survivor.ReceiveUntilClose(1 << 20));
    ASSERT_TRUE(PumpSocketsUntil([&] { return destroyed && !survivor.closes.empty(); }));
    ASSERT_EQ(survivor.receives.size(), 1u);
    EXPECT_EQ(survivor.receives[0].bytes, "bye");
}

// More sockets than a select() set holds all move by readiness alone: the
// clock stands still, so no deadline can stand in for it.
TEST_F(SocketTest, EverySocketIsWatchedHoweverMany)
{
    constexpr int kSockets = 70;
    std::vector<std::unique_ptr<ClsScriptedPeer>> peers;
    std::vector<std::unique_ptr<ClsRecordingSocket>> sockets;
    UseManualTickClock(1000);
    for (int i = 0; i < kSockets; ++i)
    {
        peers.push_back(std::make_unique<ClsScriptedPeer>(std::vector<ClsPeerAction>{
            {ClsPeerAction::Gate, ""}, {ClsPeerAction::Write, "x"}, {ClsPeerAction::Hold, ""}}));
        sockets.push_back(std::make_unique<ClsRecordingSocket>());
        ConnectAndWait(*sockets.back(), "127.0.0.1", peers.back()->Port(), false);
        ASSERT_EQ(sockets.back()->connects, std::vector<int32_t>{0});
        ASSERT_TRUE(sockets.back()->ReceiveExactly(1));
    }
    for (auto& peer : peers)
        peer->OpenGate();
    ASSERT_TRUE(PumpSocketsUntil(
        [&]
        {
            for (const auto& socket : sockets)
                if (socket->receives.empty()) return false;
            return true;
        }));
    for (const auto& socket : sockets)
        EXPECT_EQ(socket->receives[0].bytes, "x");
}
