#include "TestHooks.h"

#include "platform/HostLookup.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace
{

// A port of 127.0.0.1 the system picks and this process holds, bound but
// never listening, until it ends: no other process can take it, and a
// connect to it is refused. A test server joins the bind (SO_REUSEPORT is
// shared only between sockets of one user that both set it) and serves on
// it while it runs; once the server ends, connects are refused again. Two
// servers on one held port at once would share its connections: a test
// starts one at a time.
uint16_t HoldPort()
{
    const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (held < 0 || setsockopt(held, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(held, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        std::perror("holding a test port");
        std::abort();
    }
    return ntohs(address.sin_port);
}

// The tests' names without a name server: a slow or absent one must not
// fail or stall them. localhost is the loopback; every other name is
// unknown.
bool ResolveLocalOnly(const std::string& host, IpAddress& address, std::string& error)
{
    if (host != "localhost")
    {
        error = "Name or service not known";
        return false;
    }
    address = IpAddress::FromIpv4(htonl(INADDR_LOOPBACK));
    return true;
}

struct ClsHooks
{
    ClsHooks() : https(HoldPort()), http(HoldPort()), refusing(HoldPort())
    {
        ClsHostLookup::SetResolver(ResolveLocalOnly);
        setenv("LUMIVOX_TEST_STEP_TIMEOUT_MS", "2000", 0);
        const std::string map = "443:" + std::to_string(https) + ",80:" + std::to_string(http);
        setenv("LUMIVOX_TEST_PORT_MAP", map.c_str(), 1);
        setenv("LUMIVOX_TEST_REST_HOST", "localhost", 1);
    }
    uint16_t https;
    uint16_t http;
    uint16_t refusing;
};

const ClsHooks hooks;

} // namespace

uint16_t TestHttpsPort()
{
    return hooks.https;
}

uint16_t TestHttpPort()
{
    return hooks.http;
}

uint16_t RefusingPort()
{
    return hooks.refusing;
}
