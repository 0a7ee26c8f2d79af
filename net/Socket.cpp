#include "net/Socket.h"

#include "foundation/Log.h"
#include "net/NetHooks.h"
#include "net/SocketWakeUp.h"
#include "net/TlsContext.h"
#include "platform/Memory.h"
#include "platform/Socket.h"
#include "platform/TickClock.h"

#include <algorithm>
#include <climits>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <vector>

// ClsSocket, a state machine driven on the core thread:
//   closed (handle -1) -Open-> open -Connect-> looking up (lookupPending,
//   writeWait = LookupStep) -> connecting (writeWait = ConnectStep) ->
//   handshaking with TLS (waits on HandshakeStep) -> connected -> a send and
//   a receive at most, each a step that finishes or leaves its wait ->
//   Disconnect -> closing (close_notify sent once; in clear the sending side
//   shut and the stream read to its end) -> closed with OnClosed.
//   Close goes from any state to closed without a notification.
// Invariants:
// - A wait is a one-shot member function; whoever runs it clears it first.
// - receiveBuffer is the caller's only while its receive is pending: a
//   receive that ends in any way lets go of it before it reports, since the
//   caller may free it then and the read of a later close must not write
//   there.
// - Every step's last act is a notification or a wait: nothing touches the
//   socket after a notification, which may have closed or destroyed it.
// - lastActivity is the tick of the current operation's start or of the
//   socket's last readiness; a wait is past its deadline when timeout is
//   set and more than timeout ms have passed since.
// - The registry holds one entry per open socket, in order of opening. Close
//   blanks the entry (socket null); only PollSockets unlinks entries, so an
//   entry stays valid through every callback of a poll.
// - An idle connection kept for later waits for reading on IdleStep, with
//   the idle limit as its deadline; any operation's Stamp ends that wait.
// - TLS: tlsSession is set from the handshake's start until the session is
//   freed; useTls counts one user of the shared context while set.

struct ClsSocketRegistryEntry
{
    ClsSocket* socket;
    ClsSocketRegistryEntry* next;
    ClsSocketRegistryEntry* prev;
};

namespace
{

ClsSocketRegistryEntry* registryHead = nullptr;
ClsSocketRegistryEntry* registryTail = nullptr;

// The most plain text a TLS record carries: one read's worth when receives
// go past the cache. A record leaves the buffer before its step returns, so
// one per thread serves all its sockets.
constexpr uint64_t kRecordBytes = 16384;
thread_local uint8_t recordBuffer[kRecordBytes];

// The lookup's failure: an error code that names no errno of the resolver.
constexpr int32_t kLookupFailed = -113; // EHOSTUNREACH

ClsSocketRegistryEntry* Register(ClsSocket* socket)
{
    auto* added = new ClsSocketRegistryEntry{socket, nullptr, registryTail};
    (registryTail ? registryTail->next : registryHead) = added;
    registryTail = added;
    return added;
}

void Unlink(ClsSocketRegistryEntry* entry)
{
    (entry->prev ? entry->prev->next : registryHead) = entry->next;
    (entry->next ? entry->next->prev : registryTail) = entry->prev;
    delete entry;
}

// A system call's failure in the program's log form; returns result.
int32_t LogSystemFailure(const char* call, int32_t result)
{
    ClsLog::Printf("%s() failed; error = %d\n", call, -result);
    return result;
}

// Errors 1 and 2 would read as "pending" and "deadline".
int32_t AsResult(int64_t failure)
{
    return failure >= -2 ? -5 : static_cast<int32_t>(failure); // -5: EIO
}

int ClampToInt(uint64_t length)
{
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

} // namespace

ClsSocket::ClsAlive::ClsAlive(ClsSocket& owner) : socket(&owner), outer(owner.aliveFrames)
{
    owner.aliveFrames = this;
}

ClsSocket::ClsAlive::~ClsAlive()
{
    if (socket) socket->aliveFrames = outer;
}

ClsSocket::~ClsSocket()
{
    Close();
    for (ClsAlive* frame = aliveFrames; frame; frame = frame->outer)
        frame->socket = nullptr;
}

bool ClsSocket::Open(bool wantTls, bool nonBlockingMode)
{
    if (IsOpen()) return false;
    IgnoreBrokenPipes();
    const int32_t fd = SocketCreate();
    if (fd < 0)
    {
        LogSystemFailure("socket", fd);
        return false;
    }
    handle = fd;
    useTls = wantTls;
    if (useTls && AcquireTlsContext() == nullptr)
    {
        TlsFailure("SSL_CTX_new", -1);
        useTls = false;
        Close();
        return false;
    }
    entry = Register(this);
    connected = closing = peerEnded = false;
    SetNonBlocking(nonBlockingMode);
    return true;
}

void ClsSocket::SetNonBlocking(bool on)
{
    nonBlocking = on;
}

void ClsSocket::Stamp(uint32_t timeoutMs)
{
    // A new operation's deadline replaces the idle watch's, and so does its
    // wait.
    if (readWait == &ClsSocket::IdleStep) readWait = nullptr;
    lastActivity = TickCountMs();
    timeout = timeoutMs;
}

bool ClsSocket::Connect(const ClsString& hostName, uint16_t hostPort, uint32_t timeoutMs)
{
    if (connected || !IsOpen() || lookupPending) return false;
    host = hostName;
    port = MapTestPort(hostPort);
    connectFailedNow = false;
    Stamp(timeoutMs);
    // The lookup, the connect and the TLS handshake together: a server that
    // drips its handshake a byte at a time is ready often enough to meet
    // every step's deadline.
    limitAt = lastActivity + timeoutMs;
    lookupPending = true;
    lookup.Start(host.CStr(), [] { WakeSocketPoll(); });
    ClsAlive alive(*this);
    if (lookup.IsDone())
        LookupStep(false);
    else
        WaitFor(true, &ClsSocket::LookupStep);
    if (!alive) return false;
    Drive();
    if (!alive) return false;
    return !connectFailedNow && (nonBlocking || connected);
}

void ClsSocket::ReportConnected(int32_t result)
{
    limitAt = 0;
    if (result != 0) connectFailedNow = true;
    OnConnected(result);
}

void ClsSocket::LookupStep(bool timedOut)
{
    lookupPending = false;
    if (timedOut)
    {
        ClsLog::Printf("getaddrinfo() failed; no answer for %s\n", host.CStr());
        lookup.Reset();
        ReportConnected(-1);
        return;
    }
    IpAddress address;
    std::string error;
    const bool found = lookup.Result(address, error);
    lookup.Reset();
    if (!found)
    {
        ClsLog::Printf("getaddrinfo() failed; %s\n", error.c_str());
        ReportConnected(kLookupFailed);
        return;
    }
    const int32_t started = SocketConnect(handle, address, port);
    if (started == 0)
        ConnectStep(false);
    else if (started == kSocketInProgress)
        WaitFor(true, &ClsSocket::ConnectStep);
    else
        ReportConnected(AsResult(LogSystemFailure("connect", started)));
}

void ClsSocket::ConnectStep(bool timedOut)
{
    if (timedOut)
    {
        ReportConnected(-1);
        return;
    }
    // A refused or unreachable connect also makes the socket writable.
    const int32_t outcome = SocketConnectResult(handle);
    if (outcome != 0)
    {
        ReportConnected(AsResult(LogSystemFailure("connect", outcome)));
        return;
    }
    if (!useTls)
    {
        connected = true;
        ReportConnected(0);
        return;
    }
    int32_t result = 0;
    if (!BeginTls(host, result))
    {
        ReportConnected(result);
        return;
    }
    HandshakeStep(false);
}

bool ClsSocket::BeginTls(const ClsString& serverName, int32_t& result)
{
    ERR_clear_error();
    tlsSession = SSL_new(AcquireTlsContext());
    ReleaseTlsContext(); // the socket's own use was counted by Open or StartTls
    if (tlsSession == nullptr)
    {
        result = TlsFailure("SSL_new", -1);
        return false;
    }
    IpAddress numeric;
    const char* name = serverName.CStr();
    // The certificate must be the named server's; a name is also sent for
    // servers that host several (an address never is). As browsers do, the
    // name must be among the certificate's alternative names: one found only
    // in its subject is refused.
    SSL_set_hostflags(tlsSession, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    const bool nameSet =
        ParseIpAddress(name, numeric)
            ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tlsSession), name) == 1
            : SSL_set_tlsext_host_name(tlsSession, name) == 1 && SSL_set1_host(tlsSession, name) == 1;
    if (SSL_set_fd(tlsSession, handle) != 1 || !nameSet)
    {
        result = TlsFailure(nameSet ? "SSL_set_fd" : "SSL_set1_host", -1);
        return false;
    }
    SSL_set_connect_state(tlsSession);
    host = ClsString();
    return true;
}

void ClsSocket::HandshakeStep(bool timedOut)
{
    if (timedOut)
    {
        ReportConnected(-1);
        return;
    }
    Handshake(&ClsSocket::HandshakeStep, &ClsSocket::ReportConnected);
}

void ClsSocket::StartTlsStep(bool timedOut)
{
    if (timedOut)
    {
        OnTlsEstablished(-1);
        return;
    }
    Handshake(&ClsSocket::StartTlsStep, &ClsSocket::OnTlsEstablished);
}

void ClsSocket::Handshake(Step self, void (ClsSocket::*report)(int32_t))
{
    ERR_clear_error();
    const int done = SSL_connect(tlsSession);
    if (done == 1)
    {
        connected = true;
        (this->*report)(0);
        return;
    }
    const int error = SSL_get_error(tlsSession, done);
    if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
    {
        WaitFor(error == SSL_ERROR_WANT_WRITE, self);
        return;
    }
    const long verified = SSL_get_verify_result(tlsSession);
    if (verified != X509_V_OK)
        ClsLog::Printf("SSL_connect() refused the server's certificate: %s\n",
                       X509_verify_cert_error_string(verified));
    const int32_t result =
        error == SSL_ERROR_SYSCALL ? TlsSystemFailure("SSL_connect", -1) : TlsFailure("SSL_connect", -1);
    (this->*report)(result);
}

bool ClsSocket::StartTls(const ClsString& originHost)
{
    if (useTls) return true;
    if (AcquireTlsContext() == nullptr)
    {
        OnTlsEstablished(TlsFailure("SSL_CTX_new", -1));
        return false;
    }
    useTls = true;
    if (!connected)
    {
        host = originHost;
        OnTlsEstablished(0);
        return true;
    }
    connected = false;
    int32_t result = 0;
    ClsAlive alive(*this);
    if (!BeginTls(originHost, result))
    {
        OnTlsEstablished(result);
        return false;
    }
    StartTlsStep(false);
    if (!alive) return false;
    Drive();
    return alive && (nonBlocking || connected);
}

void ClsSocket::Send(const uint8_t* data, uint64_t length, uint32_t timeoutMs)
{
    sendData = data;
    sendLength = length;
    Stamp(timeoutMs);
    ClsAlive alive(*this);
    SendStep(false);
    if (alive) Drive();
}

void ClsSocket::SendStep(bool timedOut)
{
    if (timedOut)
    {
        OnSent(-2);
        return;
    }
    if (tlsSession != nullptr)
    {
        ERR_clear_error();
        const int written = SSL_write(tlsSession, sendData, ClampToInt(sendLength));
        if (written > 0)
        {
            sendData = nullptr;
            sendLength = 0;
            OnSent(written);
            return;
        }
        const int error = SSL_get_error(tlsSession, written);
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
        {
            WaitFor(error == SSL_ERROR_WANT_WRITE, &ClsSocket::SendStep);
            OnSent(-1);
            return;
        }
        OnSent(error == SSL_ERROR_SYSCALL ? TlsSystemFailure("SSL_write", 0) : TlsFailure("SSL_write", 0));
        return;
    }
    if (!connected)
    {
        OnSent(AsResult(LogSystemFailure("send", -107))); // ENOTCONN
        return;
    }
    const int64_t sent = SocketSend(handle, sendData, sendLength);
    if (sent >= 0)
    {
        sendData = nullptr;
        sendLength = 0;
        OnSent(sent);
        return;
    }
    if (sent == kSocketWouldBlock)
    {
        WaitFor(true, &ClsSocket::SendStep);
        OnSent(-1);
        return;
    }
    OnSent(AsResult(LogSystemFailure("send", static_cast<int32_t>(sent))));
}

void ClsSocket::Receive(uint8_t* buffer, uint64_t size, uint32_t timeoutMs)
{
    receiveBuffer = buffer;
    receiveSize = size;
    Stamp(timeoutMs);
    ClsAlive alive(*this);
    ReceiveStep(false);
    if (alive) Drive();
}

void ClsSocket::ReceiveFailed(int32_t result)
{
    receiveBuffer = nullptr;
    receiveSize = 0;
    if (!closing)
    {
        OnReceived(result);
        return;
    }
    Close();
    OnClosed(result);
}

void ClsSocket::ReceiveStep(bool timedOut)
{
    if (timedOut)
    {
        if (closing)
        {
            Close();
            OnClosed(-2);
            return;
        }
        receiveBuffer = nullptr;
        receiveSize = 0;
        OnReceived(-2);
        return;
    }
    if (tlsSession != nullptr)
    {
        ERR_clear_error();
        uint8_t* into = receivesPastCache ? recordBuffer : receiveBuffer;
        const uint64_t room = receivesPastCache ? std::min(receiveSize, kRecordBytes) : receiveSize;
        const int read = SSL_read(tlsSession, into, ClampToInt(room));
        if (read > 0)
        {
            if (into != receiveBuffer) CopyPastCache(receiveBuffer, into, static_cast<size_t>(read));
            receiveBuffer = nullptr;
            receiveSize = 0;
            OnReceived(read);
            return;
        }
        const int error = SSL_get_error(tlsSession, read);
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
        {
            WaitFor(error == SSL_ERROR_WANT_WRITE, &ClsSocket::ReceiveStep);
            OnReceived(-1);
            return;
        }
        if (error == SSL_ERROR_ZERO_RETURN)
        {
            peerEnded = true;
            Shutdown(false);
            return;
        }
        // An end of the stream without close_notify stays an error: it may
        // be an attacker cutting a body short.
        ReceiveFailed(error == SSL_ERROR_SYSCALL ? TlsSystemFailure("SSL_read", -5)
                                                 : TlsFailure("SSL_read", -5));
        return;
    }
    if (!connected && !closing)
    {
        ReceiveFailed(AsResult(LogSystemFailure("receive", -107))); // ENOTCONN
        return;
    }
    const int64_t read = SocketReceive(handle, receiveBuffer, receiveSize);
    if (read > 0)
    {
        receiveBuffer = nullptr;
        receiveSize = 0;
        OnReceived(read);
        return;
    }
    if (read == 0)
    {
        // Also what a close without a pending receive reads.
        if (receiveSize > 0) peerEnded = true;
        Shutdown(false);
        return;
    }
    if (read == kSocketWouldBlock)
    {
        WaitFor(false, &ClsSocket::ReceiveStep);
        OnReceived(-1);
        return;
    }
    ReceiveFailed(AsResult(LogSystemFailure("receive", static_cast<int32_t>(read))));
}

void ClsSocket::Shutdown(bool timedOut)
{
    if (timedOut)
    {
        Close();
        OnClosed(-2);
        return;
    }
    if (tlsSession != nullptr)
    {
        // close_notify goes out once; the peer's answer is not awaited, as
        // many servers never send one.
        closing = true;
        ERR_clear_error();
        const int done = SSL_shutdown(tlsSession);
        if (done < 0)
        {
            const int error = SSL_get_error(tlsSession, done);
            if (error == SSL_ERROR_WANT_WRITE)
            {
                WaitFor(true, &ClsSocket::Shutdown);
                return;
            }
            const int32_t result = error == SSL_ERROR_SYSCALL ? TlsSystemFailure("SSL_shutdown", 0)
                                                              : TlsFailure("SSL_shutdown", 0);
            Close();
            OnClosed(result);
            return;
        }
        Close();
        OnClosed(0);
        return;
    }
    if (closing)
    {
        Close();
        OnClosed(0);
        return;
    }
    const int32_t shut = SocketShutdownSend(handle);
    closing = true;
    if (shut != 0)
    {
        const int32_t result = AsResult(LogSystemFailure("shutdown", shut));
        Close();
        OnClosed(result);
        return;
    }
    ReceiveStep(false);
}

void ClsSocket::Disconnect(uint32_t timeoutMs)
{
    if (!connected)
    {
        Close();
        return;
    }
    connected = false;
    Stamp(timeoutMs);
    ClsAlive alive(*this);
    Shutdown(false);
    if (alive) Drive();
}

void ClsSocket::WatchIdle(uint32_t limitMs)
{
    if (!nonBlocking || !connected || closing || HasWait()) return;
    Stamp(limitMs);
    WaitFor(false, &ClsSocket::IdleStep);
}

void ClsSocket::IdleStep(bool)
{
    // Past the limit, or the peer has spoken or left unasked: either way
    // the connection can carry nothing more.
    Disconnect(NetStepTimeoutMs());
}

bool ClsSocket::IsQuiet() const
{
    const bool idle = !HasWait() || readWait == &ClsSocket::IdleStep;
    return connected && !closing && idle && (tlsSession == nullptr || SSL_has_pending(tlsSession) == 0) &&
           SocketWait(handle, false, 0) == 0;
}

void ClsSocket::ReleaseTls()
{
    if (tlsSession != nullptr)
    {
        SSL_free(tlsSession);
        tlsSession = nullptr;
    }
    if (useTls) ReleaseTlsContext();
    useTls = false;
}

void ClsSocket::Close()
{
    ReleaseTls();
    if (!IsOpen()) return;
    closing = connected = lookupPending = false;
    const int32_t closed = SocketClose(handle);
    if (closed != 0) LogSystemFailure("close", closed);
    handle = -1;
    writeWait = readWait = nullptr;
    sendData = nullptr;
    receiveBuffer = nullptr;
    sendLength = receiveSize = 0;
    lastActivity = 0;
    timeout = 0;
    limitAt = 0;
    lookup.Reset();
    if (entry) entry->socket = nullptr;
    entry = nullptr;
}

namespace
{
// True while PollSockets runs, which hands the watcher the waits it leaves.
bool socketsPolling = false;
} // namespace

void ClsSocket::WaitFor(bool forWrite, Step step)
{
    (forWrite ? writeWait : readWait) = step;
    // Begun outside a poll, the wait is not in the watcher's set: a poll
    // now hands it over (nothing ticks to do it later).
    if (nonBlocking && !socketsPolling) WakeSocketPoll();
}

void ClsSocket::Drive()
{
    if (nonBlocking || driving) return;
    driving = true;
    ClsAlive alive(*this);
    while (IsOpen() && HasWait())
    {
        const int64_t until = UntilDeadline(TickCountMs());
        const int32_t remaining = static_cast<int32_t>(std::min<int64_t>(until, INT_MAX));
        const bool forWrite = writeWait != nullptr;
        const bool ready = lookupPending ? lookup.WaitFor(remaining < 0 ? INT_MAX : remaining)
                                         : SocketWait(handle, forWrite, remaining) != 0;
        const Step step = forWrite ? writeWait : readWait;
        (forWrite ? writeWait : readWait) = nullptr;
        lastActivity = TickCountMs();
        (this->*step)(!ready);
        if (!alive) return;
    }
    driving = false;
}

bool ClsSocket::PastDeadline(uint64_t now) const
{
    // A socket given a new operation by an earlier notification of this
    // poll is stamped after now: its new deadline has not begun.
    return (timeout != 0 && now > lastActivity && now - lastActivity > timeout) || (limitAt != 0 && now > limitAt);
}

int64_t ClsSocket::UntilDeadline(uint64_t now) const
{
    int64_t until = -1;
    if (timeout != 0)
    {
        const uint64_t past = lastActivity + timeout + 1;
        until = past > now ? static_cast<int64_t>(past - now) : 0;
    }
    if (limitAt != 0)
    {
        const int64_t left = limitAt + 1 > now ? static_cast<int64_t>(limitAt + 1 - now) : 0;
        until = until < 0 ? left : std::min(until, left);
    }
    return until;
}

bool PollSockets()
{
    // A notification that polls again would run waits twice.
    if (socketsPolling) return true;
    socketsPolling = true;
    std::vector<ClsSocketRegistryEntry*> entries;
    std::vector<ClsSocketPoll> polls;
    std::vector<size_t> pollIndex;
    for (ClsSocketRegistryEntry *entry = registryHead, *next; entry; entry = next)
    {
        next = entry->next;
        ClsSocket* socket = entry->socket;
        if (socket == nullptr || !socket->IsOpen())
        {
            Unlink(entry);
            continue;
        }
        // Blocking sockets wait inside their own calls.
        if (!socket->nonBlocking || !socket->HasWait()) continue;
        entries.push_back(entry);
        pollIndex.push_back(polls.size());
        if (!socket->lookupPending)
            polls.push_back({socket->handle, socket->readWait != nullptr, socket->writeWait != nullptr});
    }
    const int32_t polled = polls.empty() ? 0 : SocketPollNow(polls.data(), polls.size());
    if (polled != 0)
    {
        ClsLog::Printf("poll() failed; error = %d\n", -polled);
        socketsPolling = false;
        return false;
    }
    const uint64_t now = TickCountMs();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        ClsSocketRegistryEntry* entry = entries[i];
        ClsSocket* socket = entry->socket;
        if (socket == nullptr) continue;
        const bool pastDeadline = socket->PastDeadline(now);
        const ClsSocketPoll* polledSocket = socket->lookupPending ? nullptr : &polls[pollIndex[i]];
        const bool writable = polledSocket ? polledSocket->writable : socket->lookup.IsDone();
        const bool readable = polledSocket && polledSocket->readable;
        for (const bool forWrite : {true, false})
        {
            socket = entry->socket;
            if (socket == nullptr) break;
            const bool ready = forWrite ? writable : readable;
            ClsSocket::Step& wait = forWrite ? socket->writeWait : socket->readWait;
            if (wait == nullptr || !(ready || pastDeadline)) continue;
            const ClsSocket::Step step = wait;
            wait = nullptr;
            socket->lastActivity = now;
            (socket->*step)(!ready);
        }
    }
    std::vector<ClsSocketPoll> waits;
    // Until the nearest deadline is past, as the check above counts it.
    int64_t deadlineMs = -1;
    const uint64_t after = TickCountMs();
    for (ClsSocketRegistryEntry *entry = registryHead, *next; entry; entry = next)
    {
        next = entry->next;
        const ClsSocket* socket = entry->socket;
        if (socket == nullptr || !socket->IsOpen())
        {
            Unlink(entry);
            continue;
        }
        if (!socket->nonBlocking || !socket->HasWait()) continue;
        if (!socket->lookupPending)
            waits.push_back({socket->handle, socket->readWait != nullptr, socket->writeWait != nullptr});
        const int64_t left = socket->UntilDeadline(after);
        if (left >= 0) deadlineMs = deadlineMs < 0 ? left : std::min(deadlineMs, left);
    }
    WatchSocketWaits(std::move(waits), static_cast<int32_t>(std::min<int64_t>(deadlineMs, INT_MAX)));
    socketsPolling = false;
    return true;
}
