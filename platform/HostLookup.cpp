#include "platform/HostLookup.h"

#include "platform/Socket.h"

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
    uint32_t address = 0;
    std::string error;
};

namespace
{

void Resolve(const std::string& host, uint32_t& address, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0 || found == nullptr)
    {
        error = code != 0 ? gai_strerror(code) : "no address";
        return;
    }
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
}

} // namespace

void ClsHostLookup::Start(const std::string& host, std::function<void()> onDone)
{
    state = std::make_shared<State>();
    uint32_t address = 0;
    if (ParseIpv4Address(host.c_str(), address))
    {
        state->address = address;
        state->done = true;
        return;
    }
    std::thread(
        [shared = state, host, onDone = std::move(onDone)]
        {
            uint32_t found = 0;
            std::string error;
            Resolve(host, found, error);
            {
                std::lock_guard lock(shared->mutex);
                shared->address = found;
                shared->error = error;
                shared->done = true;
            }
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
    return state->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [this] { return state->done; });
}

bool ClsHostLookup::Result(uint32_t& address, std::string& error) const
{
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    error = state->error;
    if (!state->done || !error.empty()) return false;
    address = state->address;
    return true;
}

void ClsHostLookup::Reset()
{
    state.reset();
}
