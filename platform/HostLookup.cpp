/*
 * Resolves a host name on a detached thread that shares a State with the owner. Start makes a
 * fresh State; a numeric address is stored there as done at once. Otherwise the thread runs the
 * resolver and writes address, error and done under the mutex. It then notifies finished and calls
 * onDone. IsDone, WaitFor and Result read State under the same mutex. Reset drops only the owner's
 * reference, so a running thread keeps its State alive until it ends.
 */
#include "platform/HostLookup.h"

#include "platform/Socket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

// The state is shared by the owner and the lookup thread; done, address and
// error are written once by the thread under mutex and read under it.
struct ClsHostLookup::State
{
    mutable std::mutex mutex;
    mutable std::condition_variable finished;
    bool done = false;
    IpAddress address;
    std::string error;
};

namespace
{

// IPv4 first, as before IPv6 was taken: a name that has both addresses
// (localhost) still reaches the servers that listen on IPv4 only.
bool Resolve(const std::string& host, IpAddress& address, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0 || found == nullptr)
    {
        error = code != 0 ? gai_strerror(code) : "no address";
        return false;
    }
    const addrinfo* chosen = nullptr;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
        if (entry->ai_family == AF_INET || (chosen == nullptr && entry->ai_family == AF_INET6))
        {
            chosen = entry;
            if (entry->ai_family == AF_INET) break;
        }
    if (chosen == nullptr)
        error = "no address";
    else if (chosen->ai_family == AF_INET)
        address = IpAddress::FromIpv4(reinterpret_cast<const sockaddr_in*>(chosen->ai_addr)->sin_addr.s_addr);
    else
        std::memcpy(address.bytes, &reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr)->sin6_addr,
                    sizeof address.bytes);
    // chosen is only read before this point, so the list can be freed.
    freeaddrinfo(found);
    return chosen != nullptr;
}

std::atomic<ClsHostLookup::Resolver> resolver{nullptr};

} // namespace

void ClsHostLookup::Start(const std::string& host, std::function<void()> onDone)
{
    // A new State each time, so a thread left from an earlier Start writes only to its own.
    state = std::make_shared<State>();
    IpAddress address;
    if (ParseIpAddress(host.c_str(), address))
    {
        state->address = address;
        state->done = true;
        return;
    }
    // The resolver is read once here, so SetResolver affects only the lookups started after it.
    std::thread(
        [shared = state, host, onDone = std::move(onDone), answer = resolver.load()]
        {
            IpAddress found;
            std::string error;
            // Result treats a non-empty error as failure, so a resolver that fails without a
            // message gets "no address".
            if (!(answer ? answer : Resolve)(host, found, error) && error.empty()) error = "no address";
            {
                std::lock_guard lock(shared->mutex);
                shared->address = found;
                shared->error = error;
                shared->done = true;
            }
            // Notified after unlocking; onDone runs last, so it already sees IsDone true.
            shared->finished.notify_all();
            if (onDone) onDone();
        })
        .detach();
}

bool ClsHostLookup::IsDone() const
{
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    return state->done;
}

bool ClsHostLookup::WaitFor(int32_t timeoutMs) const
{
    if (!state) return false;
    std::unique_lock lock(state->mutex);
    // The predicate covers spurious wakeups and an answer that came before the wait began.
    return state->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [this] { return state->done; });
}

bool ClsHostLookup::Result(IpAddress& address, std::string& error) const
{
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    error = state->error;
    // While the lookup is unfinished, error is copied out still empty.
    if (!state->done || !error.empty()) return false;
    address = state->address;
    return true;
}

void ClsHostLookup::SetResolver(Resolver replacement)
{
    resolver = replacement;
}

void ClsHostLookup::Reset()
{
    state.reset();
}
