/*
 * Reads proxy settings from the environment into a ProxyAddress and decides, host by host, whether
 * to go through the proxy, go directly, or not connect at all. ProxyFromEnvironment parses the URL
 * with ParseProxyUrl and the no_proxy list with BypassList. ProxyBypasses matches a host against
 * that list by domain suffix or IPv4 range, and ProxyRefuses builds on it. One process-wide copy
 * lives in systemProxy, which SetSystemProxy replaces and SystemProxy returns by reference.
 */
#include "platform/Proxy.h"

#include <cstdlib>
#include <strings.h>

static ProxyAddress systemProxy;

static std::string_view DropScheme(std::string_view text, bool& usable)
{
    size_t end = text.find("://");
    usable = true;
    if (end == std::string_view::npos) return text;
    std::string_view scheme = text.substr(0, end);
    usable = scheme.size() == 4 && strncasecmp(scheme.data(), "http", 4) == 0;
    return text.substr(end + 3);
}

static bool ReadPort(std::string_view digits, int32_t& port)
{
    // At most five digits keeps value under 100000, well inside int32_t; the range check then
    // rejects "0" and "70000".
    if (digits.empty() || digits.size() > 5) return false;
    int32_t value = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    port = value;
    return value >= 1 && value <= 65535;
}

// Splits "host[:port]" or "[v6 host][:port]".
static bool SplitHostPort(std::string_view authority, std::string_view& host, int32_t& port)
{
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[')
    {
        // For "[::1]:3128", host is "::1" and rest is ":3128"; any character other than ':' after
        // the ']' is refused.
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
    }
    else
    {
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        // rest keeps the colon, which the check below strips, so "h:" leaves an empty port, and
        // ReadPort refuses it.
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    port = 0;
    return !host.empty() && (rest.empty() || ReadPort(rest.substr(1), port));
}

bool ParseProxyUrl(std::string_view text, ProxyAddress& proxy)
{
    bool usable = false;
    std::string_view authority = DropScheme(text, usable);
    if (!usable) return false;
    // The path, query and fragment are cut before credentials are looked for, so an '@' in them is
    // not taken as one.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last '@' ends the credentials, so a password holding '@' is still dropped whole:
    // "u:p@ss@h:8080" leaves "h:8080".
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host;
    int32_t port = 0;
    if (!SplitHostPort(authority, host, port)) return false;
    proxy.host = host;
    proxy.port = port;
    return true;
}

// A dotted IPv4 address, most significant byte first.
static bool ReadIpv4(std::string_view text, uint32_t& address)
{
    address = 0;
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0)
        {
            if (text.empty() || text.front() != '.') return false;
            text.remove_prefix(1);
        }
        size_t digits = 0;
        uint32_t value = 0;
        // Each part is one to three digits worth at most 255; "1.2.3" and "1.2.3.4.5" fail,
        // because four parts must use up the whole text.
        while (digits < text.size() && digits < 3 && text[digits] >= '0' && text[digits] <= '9')
            value = value * 10 + static_cast<uint32_t>(text[digits++] - '0');
        if (digits == 0 || value > 255) return false;
        text.remove_prefix(digits);
        address = address << 8 | value;
    }
    return text.empty();
}

// "10.0.0.0/8": an IPv4 host inside the range.
static bool InRange(std::string_view range, std::string_view host)
{
    const size_t slash = range.find('/');
    uint32_t base = 0;
    uint32_t address = 0;
    int32_t bits = 0;
    const std::string_view length = range.substr(slash + 1);
    if (length.empty() || length.size() > 2 || !ReadIpv4(range.substr(0, slash), base) ||
        !ReadIpv4(host, address))
        return false;
    for (const char c : length)
    {
        if (c < '0' || c > '9') return false;
        bits = bits * 10 + (c - '0');
    }
    if (bits > 32) return false;
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (base & mask) == (address & mask);
}

// "a.example, .b.example:8080, *.c.example, ::1" as {"a.example",
// "b.example", "c.example", "::1"}; a range such as "10.0.0.0/8" stays as it
// is.
static std::vector<std::string> BypassList(const char* text)
{
    std::vector<std::string> names;
    std::string_view rest = text ? text : "";
    while (!rest.empty())
    {
        const size_t comma = rest.find(',');
        std::string_view name = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // Leading dots are stripped, so ".b.example" is stored as "b.example"; the label-boundary
        // test in ProxyBypasses then gives it the same meaning.
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.front() == '.'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        // "*.example" names the domain as ".example" does.
        if (name.size() > 2 && name.substr(0, 2) == "*.") name.remove_prefix(2);
        std::string_view host;
        int32_t port = 0;
        // An IPv6 address without brackets carries no port: its colons are
        // its own.
        const bool bareIpv6 = name.find(':') != name.rfind(':') && name.front() != '[';
        if (name == "*" || bareIpv6 || (!name.empty() && SplitHostPort(name, host, port)))
            names.emplace_back(name == "*" || bareIpv6 ? name : host);
    }
    return names;
}

bool ProxyRefuses(const ProxyAddress& proxy, std::string_view host)
{
    return !proxy.unusable.empty() && !ProxyBypasses(proxy, host);
}

bool ProxyBypasses(const ProxyAddress& proxy, std::string_view host)
{
    // With no proxy set and none marked unusable, every host goes directly.
    if (proxy.host.empty() && proxy.unusable.empty()) return true;
    for (const std::string& name : proxy.bypass)
    {
        if (name == "*") return true;
        if (name.find('/') != std::string::npos)
        {
            if (InRange(name, host)) return true;
            continue;
        }
        // A name matches when it is the host's tail, ignoring case, and begins at a label
        // boundary: "b.example" matches "b.example" and "x.b.example" but not "xb.example".
        if (host.size() < name.size()) continue;
        const size_t start = host.size() - name.size();
        if (strncasecmp(host.data() + start, name.data(), name.size()) == 0 &&
            (start == 0 || host[start - 1] == '.'))
            return true;
    }
    return false;
}

ProxyAddress ProxyFromEnvironment(std::string& error)
{
    ProxyAddress proxy;
    error.clear();
    // Only the first variable that is set is used, even when it fails to parse, and lower-case
    // https_proxy is read before HTTPS_PROXY.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy"})
    {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        if (!ParseProxyUrl(value, proxy))
        {
            // The host stays empty, so ProxyBypasses lets through only the hosts that the bypass
            // list names, and ProxyRefuses blocks every other host.
            proxy.unusable = name;
            // The URL is not repeated: it may hold a password.
            error = std::string("the proxy URL in ") + name + " cannot be used; no connection is made";
        }
        break;
    }
    const char* noProxy = std::getenv("no_proxy");
    // An empty no_proxy counts as unset, so NO_PROXY is read instead; when both are unset, the
    // list is empty.
    proxy.bypass = BypassList(noProxy && *noProxy ? noProxy : std::getenv("NO_PROXY"));
    return proxy;
}

const ProxyAddress& SystemProxy()
{
    return systemProxy;
}

void SetSystemProxy(const ProxyAddress& proxy)
{
    systemProxy = proxy;
}
