/*
 * Wraps the POSIX TCP calls so that each returns 0 or a count on success and the negated errno on
 * failure, with EINTR retried in send, receive and both polls. SocketCreate makes one non-blocking
 * socket for both families. SocketConnect starts a connect; once SocketWait or SocketPollNow finds
 * the socket writable, SocketConnectResult gives its outcome. Addresses are kept as 16 bytes with
 * IPv4 mapped in, and SocketConnect unpacks them to whichever family the socket really got.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// The header writes these constants as plain numbers, so this ties them to this system's errno
// values before callers compare results with them.
static_assert(kSocketWouldBlock == -EAGAIN && kSocketInProgress == -EINPROGRESS);

namespace
{

// Must run straight after the failing call, before anything else can change errno.
int32_t Failure()
{
    // EWOULDBLOCK is EAGAIN on Linux, so one value means "try later".
    return -errno;
}

} // namespace

IpAddress IpAddress::FromIpv4(uint32_t address)
{
    IpAddress mapped;
    mapped.bytes[10] = mapped.bytes[11] = 0xff;
    std::memcpy(mapped.bytes + 12, &address, sizeof address);
    return mapped;
}

bool IpAddress::IsIpv4() const
{
    // The first twelve bytes of every mapped address, as FromIpv4 writes them.
    static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes, prefix, sizeof prefix) == 0;
}

int32_t SocketCreate()
{
    // One socket for both families: IPv4 addresses go through it mapped.
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0)
    {
        const int off = 0;
        // With V6ONLY off, mapped IPv4 addresses can be reached through this IPv6 socket; the
        // result of this call is not checked.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    else if (errno == EAFNOSUPPORT)
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Failure();
    // Heads and small bodies go out in one write; waiting for an
    // acknowledgement before the next costs a round trip each time.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

int32_t SocketConnect(int32_t fd, const IpAddress& address, uint16_t port)
{
    int family = AF_INET6;
    socklen_t size = sizeof family;
    // SO_DOMAIN gives the family the socket really has, which is AF_INET after SocketCreate's
    // fallback.
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &family, &size) != 0) return Failure();
    sockaddr_in6 peer6{};
    sockaddr_in peer4{};
    const sockaddr* peer = nullptr;
    socklen_t peerSize = 0;
    if (family == AF_INET6)
    {
        peer6.sin6_family = AF_INET6;
        peer6.sin6_port = htons(port);
        std::memcpy(&peer6.sin6_addr, address.bytes, sizeof address.bytes);
        peer = reinterpret_cast<const sockaddr*>(&peer6);
        peerSize = sizeof peer6;
    }
    else
    {
        // An address that is not mapped IPv4 cannot be reached through an IPv4 socket.
        if (!address.IsIpv4()) return -EAFNOSUPPORT;
        peer4.sin_family = AF_INET;
        peer4.sin_port = htons(port);
        std::memcpy(&peer4.sin_addr, address.bytes + 12, sizeof peer4.sin_addr);
        peer = reinterpret_cast<const sockaddr*>(&peer4);
        peerSize = sizeof peer4;
    }
    // On these non-blocking sockets a connect that has to wait fails with EINPROGRESS, which
    // Failure turns into kSocketInProgress.
    if (connect(fd, peer, peerSize) == 0) return 0;
    // An interrupted connect goes on in the background, like one in progress.
    if (errno == EINTR) return kSocketInProgress;
    return Failure();
}

int32_t SocketConnectResult(int32_t fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Failure();
    // A pending error of 0 means the connect succeeded.
    return -error;
}

int64_t SocketSend(int32_t fd, const void* data, size_t length)
{
    ssize_t sent;
    // MSG_NOSIGNAL makes a closed peer give -EPIPE instead of raising SIGPIPE.
    do
        sent = send(fd, data, length, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // Can be fewer bytes than length; the caller sends the rest.
    return sent < 0 ? Failure() : sent;
}

int64_t SocketReceive(int32_t fd, void* buffer, size_t length)
{
    ssize_t received;
    do
        received = recv(fd, buffer, length, 0);
    while (received < 0 && errno == EINTR);
    return received < 0 ? Failure() : received;
}

int32_t SocketShutdownSend(int32_t fd)
{
    return shutdown(fd, SHUT_WR) == 0 ? 0 : Failure();
}

int32_t SocketClose(int32_t fd)
{
    // Not retried on EINTR: Linux has released the descriptor already.
    return close(fd) == 0 ? 0 : Failure();
}

int32_t SocketWait(int32_t fd, bool forWrite, int32_t timeoutMs)
{
    pollfd entry{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    int ready;
    do
        ready = poll(&entry, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // Each retry after EINTR waits the whole timeoutMs again; a negative timeoutMs waits with no
    // limit.
    return ready < 0 ? Failure() : ready;
}

int32_t SocketPollNow(ClsSocketPoll* sockets, size_t count)
{
    std::vector<pollfd> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = {sockets[i].fd,
                      static_cast<short>((sockets[i].read ? POLLIN : 0) | (sockets[i].write ? POLLOUT : 0)),
                      0};
    int ready;
    do
        ready = poll(entries.data(), count, 0);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) return Failure();
    for (size_t i = 0; i < count; ++i)
    {
        // POLLNVAL covers a descriptor that is not open.
        const bool failed = (entries[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        sockets[i].readable = failed || (entries[i].revents & POLLIN) != 0;
        sockets[i].writable = failed || (entries[i].revents & POLLOUT) != 0;
    }
    return 0;
}

bool ParseIpAddress(const char* text, IpAddress& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text, &parsed) == 1)
    {
        address = IpAddress::FromIpv4(parsed.s_addr);
        return true;
    }
    // The text is parsed straight into address.bytes, already in the mapped 16-byte form.
    return inet_pton(AF_INET6, text, address.bytes) == 1;
}

const char* SocketErrorText(int32_t result)
{
    // Expects a negative result, as every call here returns on failure.
    return strerror(-result);
}

void IgnoreBrokenPipes()
{
    static std::once_flag once;
    // Installed once, however many callers there are.
    std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}
