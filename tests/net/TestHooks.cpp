#include "TestHooks.h"

#include "platform/HostLookup.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// A port nobody listens on now, for a test server to take later. It lies
// below the range the system hands out for outgoing connections, so no
// client socket of the tests takes it meanwhile.
uint16_t FreePort(uint16_t after)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto port = static_cast<uint16_t>(20000 + random() % 12000);
        if (port == after) continue;
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        if (bound) return port;
    }
    return 0;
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
    ClsHooks() : https(FreePort(0)), http(FreePort(https))
    {
        ClsHostLookup::SetResolver(ResolveLocalOnly);
        setenv("LUMIVOX_TEST_STEP_TIMEOUT_MS", "2000", 0);
        const std::string map = "443:" + std::to_string(https) + ",80:" + std::to_string(http);
        setenv("LUMIVOX_TEST_PORT_MAP", map.c_str(), 1);
        setenv("LUMIVOX_TEST_REST_HOST", "localhost", 1);
    }
    uint16_t https;
    uint16_t http;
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
