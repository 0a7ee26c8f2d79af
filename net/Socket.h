#pragma once
#include "foundation/String.h"
#include "platform/HostLookup.h"

#include <cstdint>

struct ssl_st;
struct ClsSocketRegistryEntry;

// One IPv4 TCP connection, with TLS when asked, moved on by steps that finish
// at once or leave a one-shot wait (for the socket to become writable or
// readable) with a deadline. PollSockets, on the core thread, runs the waits
// that are due. Results reach the derived class through the notifications:
//   OnConnected, OnTlsEstablished: 0 connected; -1 the deadline passed or a
//     failure without a code; other negative values an error code.
//   OnSent, OnReceived: n > 0 bytes moved; -1 pending (another notification
//     follows); -2 the deadline passed; 0 a failure without a code (or a
//     send of nothing); other negative values an error code.
//   OnClosed: 0 orderly; -2 the deadline passed; other negative values the
//     error that ended the connection.
// In blocking mode every operation finishes inside its call, waiting at most
// its deadline, and the notifications run before it returns.
//
// A socket may be closed or destroyed inside its own notifications. The
// caller of a notification touches nothing of the socket after it.
class ClsSocket
{
public:
    ClsSocket() = default;
    virtual ~ClsSocket();
    ClsSocket(const ClsSocket&) = delete;
    ClsSocket& operator=(const ClsSocket&) = delete;

    // False when already open or no socket can be made.
    [[nodiscard]] bool Open(bool useTls, bool nonBlocking);
    // The mode only chooses who waits: the descriptor itself never blocks.
    void SetNonBlocking(bool on);
    // Resolves host off the core thread and connects to its first IPv4
    // address, with TLS when asked, all within timeoutMs; false when already
    // connected or when the failure was reported (OnConnected) inside the
    // call.
    [[nodiscard]] bool Connect(const ClsString& host, uint16_t port, uint32_t timeoutMs);
    // TLS on a connection made in clear (a proxy tunnel), verified against
    // host, the origin server's name.
    [[nodiscard]] bool StartTls(const ClsString& host);
    void Send(const uint8_t* data, uint64_t length, uint32_t timeoutMs);
    void Receive(uint8_t* buffer, uint64_t size, uint32_t timeoutMs);
    // Graceful close, reported by OnClosed; a socket that is not connected is
    // closed at once without a notification.
    void Disconnect(uint32_t timeoutMs);
    // Closes at once without a notification.
    void Close();
    // Keeps an idle connection for a later request: the peer's close, bytes
    // nobody asked for, or limitMs without an operation end it gracefully
    // (OnClosed). The next operation ends the watch. Non-blocking only.
    void WatchIdle(uint32_t limitMs);
    // Nothing has come from the peer since the last receive, not even its
    // close: an idle connection that can carry a request.
    bool IsQuiet() const;
    // A tick-clock time (0: none) past which every wait ends as at its
    // deadline. Unlike the step deadline, readiness does not move it, so a
    // peer that drips bytes that never make a whole step (a TLS record, a
    // handshake) is cut all the same.
    void SetTimeLimit(uint64_t atMs) { limitAt = atMs; }
    // Receives fill a large block that nothing reads until it is full: with
    // TLS each record is decrypted into a small buffer that stays in the
    // cache and streamed from there into the block, whose lines are then
    // never read in only to be overwritten.
    void SetReceivesPastCache(bool on) { receivesPastCache = on; }

    bool IsOpen() const { return handle >= 0; }
    bool IsConnected() const { return connected; }
    bool IsTlsEstablished() const { return connected && tlsSession != nullptr; }
    bool IsNonBlocking() const { return nonBlocking; }
    // The peer ended its stream cleanly: FIN in clear, close_notify with TLS.
    bool PeerEndedStream() const { return peerEnded; }

protected:
    virtual void OnConnected(int32_t result) = 0;
    virtual void OnTlsEstablished(int32_t result) = 0;
    virtual void OnSent(int64_t result) = 0;
    virtual void OnReceived(int64_t result) = 0;
    virtual void OnClosed(int32_t reason) = 0;

    // Marks a stack frame that must not touch the socket once a notification
    // has destroyed it.
    class ClsAlive
    {
    public:
        explicit ClsAlive(ClsSocket& socket);
        ~ClsAlive();
        ClsAlive(const ClsAlive&) = delete;
        ClsAlive& operator=(const ClsAlive&) = delete;
        explicit operator bool() const { return socket != nullptr; }

    private:
        friend class ClsSocket;
        ClsSocket* socket;
        ClsAlive* outer;
    };

private:
    using Step = void (ClsSocket::*)(bool timedOut);
    friend bool PollSockets();
    friend struct ClsSocketRegistryEntry;

    void LookupStep(bool timedOut);
    void ConnectStep(bool timedOut);
    void HandshakeStep(bool timedOut);
    void StartTlsStep(bool timedOut);
    void SendStep(bool timedOut);
    void ReceiveStep(bool timedOut);
    void Shutdown(bool timedOut);
    void IdleStep(bool timedOut);

    // The handshake common to both entries; reports through report.
    void Handshake(Step self, void (ClsSocket::*report)(int32_t));
    [[nodiscard]] bool BeginTls(const ClsString& serverName, int32_t& result);
    void ReleaseTls();
    void Stamp(uint32_t timeoutMs);
    // Leaves step to run when the socket is ready; in blocking mode the
    // outermost operation waits for it in place.
    void WaitFor(bool forWrite, Step step);
    // Blocking mode: runs the waits left by steps until none is left.
    void Drive();
    bool HasWait() const { return writeWait != nullptr || readWait != nullptr; }
    // Whether the wait's deadline or the time limit has passed at now.
    bool PastDeadline(uint64_t now) const;
    // Milliseconds from now until PastDeadline holds; -1 for never.
    int64_t UntilDeadline(uint64_t now) const;
    void ReceiveFailed(int32_t result);
    void ReportConnected(int32_t result);

    int32_t handle = -1;
    ssl_st* tlsSession = nullptr;
    bool useTls = false;
    bool nonBlocking = false;
    bool connected = false;
    bool closing = false;
    bool peerEnded = false;
    bool driving = false;
    bool lookupPending = false;
    bool connectFailedNow = false;
    bool receivesPastCache = false;
    Step writeWait = nullptr;
    Step readWait = nullptr;
    uint64_t lastActivity = 0;
    uint32_t timeout = 0;
    uint64_t limitAt = 0;
    const uint8_t* sendData = nullptr;
    uint8_t* receiveBuffer = nullptr;
    uint64_t sendLength = 0;
    uint64_t receiveSize = 0;
    uint16_t port = 0;
    ClsString host;
    ClsHostLookup lookup;
    ClsSocketRegistryEntry* entry = nullptr;
    ClsAlive* aliveFrames = nullptr;
};

// Runs every socket wait that is due: ready sockets, finished host lookups
// and passed deadlines. Core thread only; false when poll() fails.
bool PollSockets();
