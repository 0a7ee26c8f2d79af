#pragma once
#include "platform/Socket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The address of a host name, looked up on a thread of its own so that
// a slow name server never holds up the caller. A lookup that is abandoned
// (the object destroyed first) finishes unseen; getaddrinfo cannot be
// cancelled.
class ClsHostLookup
{
public:
    ClsHostLookup() = default;
    ClsHostLookup(const ClsHostLookup&) = delete;
    ClsHostLookup& operator=(const ClsHostLookup&) = delete;

    // Starts looking up host; onDone runs on the lookup's thread when the
    // answer is in (it must be safe from there). A numeric address is
    // answered at once, without a thread and without onDone.
    void Start(const std::string& host, std::function<void()> onDone);
    // True once the answer is in.
    bool IsDone() const;
    // Waits at most timeoutMs for the answer; true when it is in.
    bool WaitFor(int32_t timeoutMs) const;
    // The address when the lookup succeeded (a name's first IPv4 address,
    // else its first IPv6 one); otherwise false with error holding the
    // resolver's message.
    bool Result(IpAddress& address, std::string& error) const;
    // Forgets the lookup.
    void Reset();

    // What answers the lookups of names: true with the address, or false
    // with the resolver's message. Runs on the lookups' threads.
    using Resolver = bool (*)(const std::string& host, IpAddress& address, std::string& error);
    // Replaces the system's resolver for the lookups started from now on
    // (null: the system's again); tests answer names without a name server.
    static void SetResolver(Resolver resolver);

private:
    struct State;
    std::shared_ptr<State> state;
};
