#include "platform/Proxy.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

struct ProxyCase
{
    const char* text;
    bool read;
    const char* host;
    int32_t port;
};

class ParseProxyUrlTest : public testing::TestWithParam<ProxyCase>
{
};

TEST_P(ParseProxyUrlTest, ReadsHostAndPort)
{
    const ProxyCase& c = GetParam();
    ProxyAddress proxy{"before", 1, {}};
    ASSERT_EQ(ParseProxyUrl(c.text, proxy), c.read) << c.text;
    EXPECT_EQ(proxy.host, c.host) << c.text;
    EXPECT_EQ(proxy.port, c.port) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseProxyUrlTest,
    testing::Values(
        ProxyCase{"proxy.example:8080", true, "proxy.example", 8080},
        ProxyCase{"proxy.example", true, "proxy.example", 0},
        ProxyCase{"http://proxy.example:3128", true, "proxy.example", 3128},
        ProxyCase{"http://user:pass@host:8080/", true, "host", 8080},
        ProxyCase{"HTTP://us%40er:p:a@ss@host:81/path?q#f", true, "host", 81},
        ProxyCase{"http://user@host", true, "host", 0}, ProxyCase{"http://host/", true, "host", 0},
        ProxyCase{"http://[::1]:3128/", true, "::1", 3128}, ProxyCase{"[fe80::1]", true, "fe80::1", 0},
        ProxyCase{"10.0.0.1:65535", true, "10.0.0.1", 65535}, ProxyCase{"", false, "before", 1},
        ProxyCase{"http://", false, "before", 1}, ProxyCase{"http://:8080", false, "before", 1},
        ProxyCase{"http://user:pass@/", false, "before", 1},
        ProxyCase{"socks5://host:1080", false, "before", 1},
        ProxyCase{"https://host:443", false, "before", 1}, ProxyCase{"host:0", false, "before", 1},
        ProxyCase{"host:65536", false, "before", 1}, ProxyCase{"host:99999999999", false, "before", 1},
        ProxyCase{"host:80x", false, "before", 1}, ProxyCase{"host:", false, "before", 1},
        ProxyCase{"[::1", false, "before", 1}, ProxyCase{"[::1]x", false, "before", 1}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct EnvironmentCase
{
    const char* name;
    const char* httpsLower;
    const char* httpsUpper;
    const char* httpLower;
    const char* all;
    const char* host;
    int32_t port;
    bool error;
};

class ProxyFromEnvironmentTest : public testing::TestWithParam<EnvironmentCase>
{
};

void SetOrUnset(const char* name, const char* value)
{
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
}

TEST_P(ProxyFromEnvironmentTest, TakesTheFirstSetVariable)
{
    const EnvironmentCase& c = GetParam();
    unsetenv("HTTP_PROXY");
    unsetenv("ALL_PROXY");
    SetOrUnset("https_proxy", c.httpsLower);
    SetOrUnset("HTTPS_PROXY", c.httpsUpper);
    SetOrUnset("http_proxy", c.httpLower);
    SetOrUnset("all_proxy", c.all);
    std::string error;
    ProxyAddress proxy = ProxyFromEnvironment(error);
    EXPECT_EQ(proxy.host, c.host);
    EXPECT_EQ(proxy.port, c.port);
    EXPECT_EQ(!error.empty(), c.error) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << "a password must not reach the log";
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy"})
        unsetenv(name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyFromEnvironmentTest,
    testing::Values(EnvironmentCase{"None", nullptr, nullptr, nullptr, nullptr, "", 0, false},
                    EnvironmentCase{"HttpsLowerFirst", "http://a:1/", "http://b:2/", "http://c:3/",
                                    "http://d:4/", "a", 1, false},
                    EnvironmentCase{"HttpsUpper", nullptr, "http://b:2/", "http://c:3/", nullptr, "b", 2,
                                    false},
                    EnvironmentCase{"EmptyIsSkipped", "", "", "http://c:3/", nullptr, "c", 3, false},
                    EnvironmentCase{"AllProxyLast", nullptr, nullptr, nullptr, "d:4", "d", 4, false},
                    EnvironmentCase{"UnusableGivesNone", "socks5://u:secret@a:1", nullptr, "http://c:3/",
                                    nullptr, "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// no_proxy names a host or a domain above it; tests to 127.0.0.1 and
// localhost never take a developer's proxy.
TEST(ProxyBypassTest, NoProxyNamesHostsAndDomains)
{
    struct Case
    {
        const char* noProxy;
        const char* host;
        bool bypassed;
    } cases[] = {
        {"localhost,127.0.0.1", "127.0.0.1", true},
        {"localhost,127.0.0.1", "localhost", true},
        {" .example.org ", "api.example.org", true},
        {"example.org", "EXAMPLE.org", true},
        {"example.org:8080", "example.org", true},
        {"example.org", "badexample.org", false},
        {"api.example.org", "example.org", false},
        {"*", "anything.example", true},
        {"*.example.org", "api.example.org", true},
        {"*.example.org", "example.org", true},
        {"*.example.org", "badexample.org", false},
        {"10.0.0.0/8", "10.1.2.3", true},
        {"10.0.0.0/8", "11.1.2.3", false},
        {"192.168.1.0/24", "192.168.1.77", true},
        {"192.168.1.0/24", "192.168.2.1", false},
        {"10.0.0.0/8", "ten.example", false},
        {"0.0.0.0/0", "127.0.0.1", true},
        {"", "localhost", false},
        {"localhost,::1", "::1", true},
        {"[::1]", "::1", true},
        {"[::1]:8080", "::1", true},
        {"::1", "::2", false},
        {"::1", "localhost", false},
    };
    for (const Case& c : cases)
    {
        setenv("https_proxy", "http://proxy.example:3128", 1);
        setenv("no_proxy", c.noProxy, 1);
        std::string error;
        const ProxyAddress proxy = ProxyFromEnvironment(error);
        EXPECT_EQ(ProxyBypasses(proxy, c.host), c.bypassed) << c.noProxy << " / " << c.host;
    }
    unsetenv("https_proxy");
    unsetenv("no_proxy");
    EXPECT_TRUE(ProxyBypasses(ProxyAddress(), "example.org"));
}

// An unusable proxy refuses every host but those no_proxy names.
TEST(ProxyRefusalTest, AnUnusableProxyRefusesAllButTheNoProxyHosts)
{
    setenv("https_proxy", "socks5h://proxy.example:1080", 1);
    setenv("no_proxy", "localhost", 1);
    std::string error;
    const ProxyAddress proxy = ProxyFromEnvironment(error);
    unsetenv("https_proxy");
    unsetenv("no_proxy");
    EXPECT_EQ(proxy.unusable, "https_proxy");
    EXPECT_TRUE(ProxyRefuses(proxy, "api.example.org"));
    EXPECT_FALSE(ProxyRefuses(proxy, "localhost"));
    EXPECT_TRUE(ProxyBypasses(proxy, "localhost"));
    EXPECT_FALSE(ProxyRefuses(ProxyAddress(), "api.example.org"));
}

} // namespace
