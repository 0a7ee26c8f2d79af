/*
 * Tests ClsSocketData through the recording socket against scripted peers on loopback: delimited
 * receives, exact receives, receives until close, and sends. Each test connects and requires a
 * connect result of 0. PumpSocketsUntil drives callbacks until a condition holds, and the peer's
 * Gate steps, opened with OpenGate, let a test order what the peer sends against the socket's
 * reads. Most scripts end in Hold, so that the connection stays open until the peer is destroyed.
 */
#include "RecordingSocket.h"
#include "ScriptedPeer.h"
#include "SocketPump.h"
#include "TestCertificates.h"

#include "net/NetHooks.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// The literal's array also holds a terminating null, so the delimiter length is given separately
// as 4.
const uint8_t kBlankLine[] = "\r\n\r\n";
const uint64_t kBlankLineLength = 4;

class SocketDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The TLS cases need the test certificates, and trusting the test CA lets the client
        // accept the server certificate for localhost.
        ASSERT_TRUE(ClsTestCertificates::Get().ok);
        ClsTestCertificates::Get().TrustTestCa();
    }

    // Connects to a peer playing script, in clear or with TLS.
    void Connect(ClsScriptedPeer& peer, bool tls)
    {
        ConnectAndWait(socket, "localhost", peer.Port(), tls);
        ASSERT_EQ(socket.connects, std::vector<int32_t>{0});
    }

    // The caller owns the returned peer; the tests hold it in a unique_ptr.
    static ClsScriptedPeer* NewPeer(std::vector<ClsPeerAction> script, bool tls)
    {
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        return tls ? new ClsScriptedPeer(std::move(script), certificates.Pem("server"),
                                         certificates.Key("server"))
                   : new ClsScriptedPeer(std::move(script));
    }

    ClsRecordingSocket socket;
};

} // namespace

// One read brings the head and the start of the body: the head comes without
// its blank line, and the body bytes feed the exact receives that follow,
// started from inside the completions, without a socket read and without
// nesting the completions.
TEST_F(SocketDataTest, BytesAfterTheDelimiterFeedTheNextReceives)
{
    // The head and the body go out in a single write, and the test expects them to come in on the
    // socket read that completes the head.
    ClsScriptedPeer peer({{ClsPeerAction::Write, "HEAD\r\n\r\nBODYMORE"}, {ClsPeerAction::Hold, ""}});
    Connect(peer, false);
    int32_t readsAtHead = -1;
    socket.afterReceive = [&](ClsRecordingSocket& self)
    {
        // The read count is taken at the head's completion. The later receives must be served from
        // the bytes already buffered, so the count must not grow.
        if (self.receives.size() == 1) readsAtHead = self.reads;
        // Two more 4-byte receives take "BODY" and then "MORE"; the third completion starts
        // nothing.
        if (self.receives.size() < 3)
        {
            EXPECT_TRUE(self.ReceiveExactly(4));
        }
    };
    ASSERT_TRUE(socket.ReceiveUntil(kBlankLine, kBlankLineLength));
    ASSERT_TRUE(PumpSocketsUntil([&] { return socket.receives.size() == 3; }));
    EXPECT_EQ(socket.receives[0].bytes, "HEAD");
    EXPECT_EQ(socket.receives[1].bytes, "BODY");
    EXPECT_EQ(socket.receives[2].bytes, "MORE");
    for (const auto& receive : socket.receives)
        EXPECT_TRUE(receive.ok);
    EXPECT_EQ(socket.reads, readsAtHead);
    // A depth of 1 shows that each receive started inside a completion finished after that
    // completion returned, never inside it.
    EXPECT_EQ(socket.deepest, 1);
}

TEST_F(SocketDataTest, ADelimiterSplitAcrossReadsIsFound)
{
    ClsScriptedPeer peer({{ClsPeerAction::Write, "HEAD\r\n"},
                          {ClsPeerAction::Gate, ""},
                          {ClsPeerAction::Write, "\r\nREST"},
                          {ClsPeerAction::Hold, ""}});
    Connect(peer, false);
    ASSERT_TRUE(socket.ReceiveUntil(kBlankLine, kBlankLineLength));
    // The peer waits at its gate, so the first read brings only "HEAD\r\n" and nothing completes
    // yet.
    ASSERT_TRUE(PumpSocketsUntil([&] { return socket.reads == 1; }));
    EXPECT_TRUE(socket.receives.empty());
    peer.OpenGate();
    ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.receives.empty(); }));
    EXPECT_TRUE(socket.receives[0].ok);
    EXPECT_EQ(socket.receives[0].bytes, "HEAD");
    // The blank line straddles the two reads and is found after the second.
    EXPECT_EQ(socket.reads, 2);
}

TEST_F(SocketDataTest, AMegabyteWithoutTheDelimiterFails)
{
    ClsScriptedPeer peer({{ClsPeerAction::Write, std::string(1 << 20, 'x')}, {ClsPeerAction::Hold, ""}});
    Connect(peer, false);
    // The bytes may all be in before the call: then it fails inside it.
    if (socket.ReceiveUntil(kBlankLine, kBlankLineLength))
    {
        ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.receives.empty(); }));
    }
    ASSERT_EQ(socket.receives.size(), 1u);
    EXPECT_FALSE(socket.receives[0].ok);
    // A failed receive hands over no more than the limit plus the delimiter length.
    EXPECT_LE(socket.receives[0].bytes.size(), ClsSocketData::maxUntilBytes + kBlankLineLength);
}

// Only a clean end of the stream within the limit completes a receive until
// the close.
TEST_F(SocketDataTest, ReceiveUntilCloseNeedsACleanEnd)
{
    struct Case
    {
        const char* what;
        bool tls;
        ClsPeerAction::Kind end;
        bool ok;
        // The default limit of 1 MiB is far above the 4-byte body. The last case uses 3, so the
        // body overflows it.
        uint64_t maxBytes = 1 << 20;
    } cases[] = {
        {"FIN", false, ClsPeerAction::Fin, true},
        {"reset", false, ClsPeerAction::Reset, false},
        {"close_notify", true, ClsPeerAction::CloseNotify, true},
        {"FIN without close_notify", true, ClsPeerAction::Fin, false},
        {"reset under TLS", true, ClsPeerAction::Reset, false},
        {"over the limit", false, ClsPeerAction::Fin, false, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClsRecordingSocket receiver;
        // The first gate holds the body back until the receive is started. The second gate lets
        // the body arrive as a read of its own before the end is sent.
        std::unique_ptr<ClsScriptedPeer> peer(NewPeer({{ClsPeerAction::Gate, ""},
                                                       {ClsPeerAction::Write, "body"},
                                                       {ClsPeerAction::Gate, ""},
                                                       {c.end, ""},
                                                       {ClsPeerAction::Hold, ""}},
                                                      c.tls));
        ConnectAndWait(receiver, "localhost", peer->Port(), c.tls);
        ASSERT_EQ(receiver.connects, std::vector<int32_t>{0});
        ASSERT_TRUE(receiver.ReceiveUntilClose(c.maxBytes));
        peer->OpenGate();
        ASSERT_TRUE(PumpSocketsUntil([&] { return receiver.reads == 1; }));
        peer->OpenGate();
        ASSERT_TRUE(PumpSocketsUntil([&] { return !receiver.receives.empty(); }));
        EXPECT_EQ(receiver.receives[0].ok, c.ok);
        // The received bytes are handed over whether or not the end counted as clean.
        EXPECT_EQ(receiver.receives[0].bytes, "body");
    }
}

// Our own graceful close under TLS ends without waiting for the peer's
// close_notify: the body the peer never said was whole is no body.
TEST_F(SocketDataTest, ReceiveUntilCloseEndedByOurOwnCloseFails)
{
    std::unique_ptr<ClsScriptedPeer> peer(NewPeer({{ClsPeerAction::Write, "body"}, {ClsPeerAction::Hold, ""}}, true));
    Connect(*peer, true);
    ASSERT_TRUE(socket.ReceiveUntilClose(1 << 20));
    ASSERT_TRUE(PumpSocketsUntil([&] { return socket.reads == 1; }));
    // Our own close, while the peer still holds the connection open without a close_notify.
    socket.Disconnect(NetStepTimeoutMs());
    ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.closes.empty(); }));
    ASSERT_EQ(socket.receives.size(), 1u);
    EXPECT_FALSE(socket.receives[0].ok);
    EXPECT_EQ(socket.receives[0].bytes, "body");
}

TEST_F(SocketDataTest, APeerClosingDuringAnExactReceiveReportsOnlyTheClose)
{
    ClsScriptedPeer peer({{ClsPeerAction::Write, "ab"}, {ClsPeerAction::Fin, ""}, {ClsPeerAction::Hold, ""}});
    Connect(peer, false);
    ASSERT_TRUE(socket.ReceiveExactly(4));
    ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.closes.empty(); }));
    // The two bytes that arrived give no receive completion; only the close is reported, with
    // reason 0.
    EXPECT_EQ(socket.closes, std::vector<int32_t>{0});
    EXPECT_TRUE(socket.receives.empty());
}

TEST_F(SocketDataTest, SendsCompleteWholeAndASendOfNothingFails)
{
    const std::string large(4 << 20, 'y');
    ClsScriptedPeer peer({{ClsPeerAction::Expect, large}, {ClsPeerAction::Hold, ""}},
                         ClsTestCertificates::Get().Pem("server"), ClsTestCertificates::Get().Key("server"));
    Connect(peer, true);
    // A zero-length send is refused and still records one failed completion within the call.
    EXPECT_FALSE(socket.Send(reinterpret_cast<const uint8_t*>(""), 0));
    ASSERT_EQ(socket.sends.size(), 1u);
    EXPECT_FALSE(socket.sends[0].ok);
    // A send may finish inside the call, and the pump is needed only when it does not.
    if (socket.Send(reinterpret_cast<const uint8_t*>(large.data()), large.size()))
    {
        ASSERT_TRUE(PumpSocketsUntil([&] { return socket.sends.size() == 2; }));
    }
    ASSERT_EQ(socket.sends.size(), 2u);
    EXPECT_TRUE(socket.sends[1].ok);
    EXPECT_EQ(socket.sends[1].bytes.size(), large.size());
    // The peer's Expect step must read all 4 MiB before Failure can be checked.
    ASSERT_TRUE(PumpSocketsUntil([&] { return peer.Received().size() == large.size(); }));
    EXPECT_EQ(peer.Failure(), "");
}

// The peer reads nothing, so the send cannot finish.
TEST_F(SocketDataTest, ASecondSendWhileOneRunsIsRefused)
{
    const std::string large(32 << 20, 'z');
    ClsScriptedPeer peer({{ClsPeerAction::Hold, ""}});
    Connect(peer, false);
    ASSERT_TRUE(socket.Send(reinterpret_cast<const uint8_t*>(large.data()), large.size()));
    EXPECT_TRUE(socket.IsSending());
    EXPECT_FALSE(socket.Send(reinterpret_cast<const uint8_t*>("a"), 1));
    // The refused second send records no completion, and the first send never finishes.
    EXPECT_TRUE(socket.sends.empty());
}
