#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The HTTP proxy through which the program reaches its servers. Port 0 means
// the proxy's default port (80). Hosts that bypass it come from no_proxy:
// names (a leading "." optional) that match the host or a domain above it,
// or "*" for every host.
struct ProxyAddress
{
    std::string host;
    int32_t port = 0;
    std::vector<std::string> bypass;
};

// True when host is reached directly, not through the proxy: no proxy is
// set, or no_proxy names the host.
bool ProxyBypasses(const ProxyAddress& proxy, std::string_view host);

// Reads a proxy URL of the form [http://][user[:password]@]host[:port][/...]
// (an IPv6 host in brackets). The scheme, credentials and anything from the
// first "/" on are dropped. False, leaving proxy unchanged, for an empty text,
// a scheme other than http, an empty host or a port that is not 1-65535.
[[nodiscard]] bool ParseProxyUrl(std::string_view text, ProxyAddress& proxy);

// The first of https_proxy, HTTPS_PROXY, http_proxy and all_proxy that is set
// and not empty, parsed, with the comma-separated names of no_proxy (or
// NO_PROXY); no proxy (empty host) when none is set or the one set cannot be
// read (then error tells which and why).
ProxyAddress ProxyFromEnvironment(std::string& error);

// The process-wide proxy, set once by the program entry before any other
// thread runs.
const ProxyAddress& SystemProxy();
void SetSystemProxy(const ProxyAddress& proxy);
