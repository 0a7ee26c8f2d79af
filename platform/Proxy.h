#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The HTTP proxy through which the program reaches its servers. Port 0 means
// the proxy's default port (80). Hosts that bypass it come from no_proxy:
// names (a leading "." or "*." optional, a port ignored) that match the host
// or a domain above it, IPv4 ranges ("10.0.0.0/8") that hold an IPv4 host,
// or "*" for every host.
struct ProxyAddress
{
    std::string host;
    int32_t port = 0;
    std::vector<std::string> bypass;
    // The variable whose proxy cannot be used (a socks5:// or https:// URL, a
    // port of 0): no connection goes out but to the hosts no_proxy names,
    // since going direct would pass the proxy the user set.
    std::string unusable;
};

// True when host is reached directly, not through the proxy: no proxy is
// set, or no_proxy names the host.
bool ProxyBypasses(const ProxyAddress& proxy, std::string_view host);
// True when a connection to host must not be made at all: the proxy set is
// unusable and no_proxy does not name host.
bool ProxyRefuses(const ProxyAddress& proxy, std::string_view host);

// Reads a proxy URL of the form [http://][user[:password]@]host[:port][/...]
// (an IPv6 host in brackets). The scheme, credentials and anything from the
// first "/" on are dropped. False, leaving proxy unchanged, for an empty text,
// a scheme other than http, an empty host or a port that is not 1-65535.
[[nodiscard]] bool ParseProxyUrl(std::string_view text, ProxyAddress& proxy);

// The first of https_proxy, HTTPS_PROXY, http_proxy and all_proxy that is set
// and not empty, parsed, with the comma-separated names of no_proxy (or
// NO_PROXY); no proxy (empty host) when none is set. One that cannot be read
// names its variable in unusable, and error tells which and why.
ProxyAddress ProxyFromEnvironment(std::string& error);

// The process-wide proxy, set once by the program entry before any other
// thread runs.
const ProxyAddress& SystemProxy();
void SetSystemProxy(const ProxyAddress& proxy);
