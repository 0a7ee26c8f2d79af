#pragma once
#include <cstddef>
#include <cstdint>

// TCP sockets through POSIX, always non-blocking at the descriptor; the
// network layer builds its steps and its blocking mode on these calls.
// Results are 0 or a count on success, else the negated errno. EINTR is
// retried, sends never raise SIGPIPE.

// An IPv6 address, or an IPv4 one mapped into IPv6 (::ffff:a.b.c.d), in
// network byte order.
struct IpAddress
{
    uint8_t bytes[16] = {};

    static IpAddress FromIpv4(uint32_t address);
    bool IsIpv4() const;
};

constexpr int32_t kSocketWouldBlock = -11;  // -EAGAIN
constexpr int32_t kSocketInProgress = -115; // -EINPROGRESS

// A new non-blocking, close-on-exec stream socket that reaches IPv6 and
// IPv4 addresses alike (IPv4 only where the system has no IPv6): its
// descriptor, or the negated errno.
int32_t SocketCreate();
// Starts a connect: 0 when connected at once, kSocketInProgress while it
// goes on.
int32_t SocketConnect(int32_t fd, const IpAddress& address, uint16_t port);
// The outcome of a connect that made the socket writable: 0 or the negated errno.
int32_t SocketConnectResult(int32_t fd);
int64_t SocketSend(int32_t fd, const void* data, size_t length);
// 0 at the end of the stream.
int64_t SocketReceive(int32_t fd, void* buffer, size_t length);
int32_t SocketShutdownSend(int32_t fd);
int32_t SocketClose(int32_t fd);
// One descriptor of a poll: what is waited for, and what poll found.
struct ClsSocketPoll
{
    int32_t fd = -1;
    bool read = false;
    bool write = false;
    bool readable = false;
    bool writable = false;
};

// Polls the descriptors without waiting; an error or a hang-up counts as
// both readable and writable, so the step that waits reads its outcome.
// 0, or the negated errno.
int32_t SocketPollNow(ClsSocketPoll* sockets, size_t count);
// Waits until fd is readable (or writable) for at most timeoutMs: 1 ready,
// 0 when the time passed.
int32_t SocketWait(int32_t fd, bool forWrite, int32_t timeoutMs);
// A dotted IPv4 address or an IPv6 address in its text form (without
// brackets); false for anything else.
bool ParseIpAddress(const char* text, IpAddress& address);
// The text of a negated errno, for the log.
const char* SocketErrorText(int32_t result);
// A process-wide SIGPIPE handler set to ignore, for the sockets that TLS
// writes through without MSG_NOSIGNAL.
void IgnoreBrokenPipes();
