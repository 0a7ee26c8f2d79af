#include "platform/Connectivity.h"

#include <fstream>
#include <sstream>
#include <string>

namespace
{

// /proc/net/route: a header line, then "interface destination ..." with the
// destination in hexadecimal; 00000000 is the default route.
bool HasIpv4DefaultRoute()
{
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);
    while (std::getline(routes, line))
    {
        std::istringstream fields(line);
        std::string name;
        std::string destination;
        if (fields >> name >> destination && destination == "00000000") return true;
    }
    return false;
}

// /proc/net/ipv6_route: destination, its prefix length, ..., the interface
// last; the loopback's unreachable default does not count.
bool HasIpv6DefaultRoute()
{
    std::ifstream routes("/proc/net/ipv6_route");
    std::string line;
    while (std::getline(routes, line))
    {
        std::istringstream fields(line);
        std::string destination;
        std::string prefix;
        std::string field;
        std::string name;
        if (!(fields >> destination >> prefix)) continue;
        while (fields >> field)
            name = field;
        if (destination == std::string(32, '0') && prefix == "00" && name != "lo") return true;
    }
    return false;
}

} // namespace

bool HasInternetConnection()
{
    return HasIpv4DefaultRoute() || HasIpv6DefaultRoute();
}
