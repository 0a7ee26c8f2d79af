#include "LocalServer.h"
#include "ServerStats.h"
#include "SocketPump.h"
#include "TestCertificates.h"
#include "TestHooks.h"
#include "support/ManualClock.h"

#include "net/SocketHttpExchange.h"
#include "platform/Proxy.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// A requester that records every answer it gets.
class ClsAnswerLog : public ClsSocketHttpExchangeTarget
{
public:
    struct Answer
    {
        bool ok;
        int32_t status;
        std::string body;
    };

    void OnHttpResponse(uint64_t id, bool ok, const ClsHttpResponse* response, uint8_t* body, uint64_t length,
                        bool*) override
    {
        answers[id].push_back(
            {ok, response->status, body ? std::string(reinterpret_cast<const char*>(body), length) : ""});
        ++count;
        if (onAnswer) onAnswer(id);
    }

    size_t Count(uint64_t id) const
    {
        const auto found = answers.find(id);
        return found == answers.end() ? 0 : found->second.size();
    }

    std::map<uint64_t, std::vector<Answer>> answers;
    size_t count = 0;
    std::function<void(uint64_t)> onAnswer;
};

ClsHttpRequest Get(const std::string& host, const std::string& path)
{
    ClsHttpRequest request;
    request.method = ClsString::FromText("GET");
    request.url.host = ClsString::FromText(host.c_str());
    request.url.path = ClsString::FromText(path.c_str());
    return request;
}

std::string Fault(const std::string& key, const std::string& kind, int times)
{
    return "/fault?key=" + key + "&kind=" + kind + "&times=" + std::to_string(times);
}

// A connect to the broadcast address fails inside the call itself, which
// these tests need: one to a closed loopback port is refused only later.
const char kRefusingHost[] = "255.255.255.255";

class SocketHttpExchangeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        if (!certificates.ok) return;
        certificates.TrustTestCa();
        server = std::make_unique<ClsLocalServer>();
        if (!server->Start("http_server.py",
                           {"--port", std::to_string(TestHttpsPort()), "--cert", certificates.Pem("server"),
                            "--key", certificates.Key("server")}))
            server.reset();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server);
        SetSystemProxy(ProxyAddress());
        ASSERT_TRUE(stats.Fetch(true, true));
    }

    // One more request through the exchange, answered after everything
    // submitted before it has had its chance to answer twice.
    void Settle(ClsSocketHttpExchange& exchange)
    {
        ClsAnswerLog last;
        uint64_t id = 0;
        ASSERT_TRUE(exchange.Submit(&last, Get("localhost", "/echo"), &id));
        ASSERT_TRUE(PumpSocketsUntil([&] { return last.count == 1; }));
    }

    static std::unique_ptr<ClsLocalServer> server;
    ClsServerStats stats;
};

std::unique_ptr<ClsLocalServer> SocketHttpExchangeTest::server;

} // namespace

TEST_F(SocketHttpExchangeTest, EveryRequestIsAnsweredOnceUnderInjectedFaults)
{
    struct Expected
    {
        bool ok;
        int32_t status;
        int64_t hits;
        bool cancelNow;
        bool cancelLater;
    };
    ClsSocketHttpExchange exchange;
    ClsAnswerLog log;
    std::map<uint64_t, Expected> expected;
    std::map<uint64_t, std::string> keys;
    std::mt19937 random(33);
    int stalls = 0;
    for (int i = 0; i < 200; ++i)
    {
        const std::string key = "k" + std::to_string(i);
        const int roll = static_cast<int>(random() % 20);
        const int times = 1 + static_cast<int>(random() % 3);
        std::string host = "localhost";
        std::string path = Fault(key, "ok", 0);
        Expected expect{true, 200, 1, false, false};
        if (roll == 8)
        {
            path = Fault(key, "500", 1000);
            expect.status = 500;
        }
        else if (roll >= 9 && roll <= 11)
        {
            static const char* const kinds[] = {"fin", "reset", "early"};
            path = Fault(key, kinds[roll - 9], times);
            expect.hits = times + 1;
        }
        else if (roll == 12)
        {
            path = Fault(key, "fin", 1000);
            expect = {false, 200, 4, false, false};
        }
        else if (roll == 13 && stalls < 3)
        {
            ++stalls;
            path = Fault(key, "stall", 1);
            expect.hits = 2;
        }
        else if (roll == 14)
        {
            host = kRefusingHost;
            expect = {false, 0, 0, false, false};
        }
        else if (roll == 15 || roll == 16)
            expect.cancelNow = true;
        else if (roll == 17)
            expect.cancelLater = true;
        uint64_t id = 0;
        // A refused connect may be answered inside the call.
        const bool submitted = exchange.Submit(&log, Get(host, path), &id);
        EXPECT_TRUE(submitted || host == kRefusingHost);
        ASSERT_EQ(id, static_cast<uint64_t>(i + 1));
        if (expect.cancelNow)
        {
            exchange.Cancel(&log, id);
        }
        expected[id] = expect;
        keys[id] = key;
    }
    // Cancelled later: once a quarter of the answers are in, whatever state
    // those requests are in then.
    std::map<uint64_t, size_t> answeredBeforeCancel;
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.count >= 40; }));
    for (const auto& [id, expect] : expected)
        if (expect.cancelLater)
        {
            answeredBeforeCancel[id] = log.Count(id);
            exchange.Cancel(&log, id);
        }
    size_t owed = 0;
    for (const auto& [id, expect] : expected)
        owed += expect.cancelNow ? 0 : expect.cancelLater ? answeredBeforeCancel[id] : 1;
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.count >= owed; }, 30000)) << log.count << " of " << owed;
    Settle(exchange);
    ASSERT_TRUE(stats.Fetch(true, false));

    for (const auto& [id, expect] : expected)
    {
        SCOPED_TRACE("request " + std::to_string(id));
        if (expect.cancelNow || expect.cancelLater)
        {
            EXPECT_EQ(log.Count(id), expect.cancelNow ? 0u : answeredBeforeCancel[id]);
            continue;
        }
        ASSERT_EQ(log.Count(id), 1u);
        const ClsAnswerLog::Answer& answer = log.answers[id].front();
        EXPECT_EQ(answer.ok, expect.ok);
        EXPECT_EQ(answer.status, expect.status);
        if (expect.ok && expect.status == 200)
        {
            EXPECT_EQ(answer.body, "ok " + keys[id]);
        }
        EXPECT_EQ(stats.Hits(keys[id]), expect.hits);
    }
    EXPECT_EQ(log.count, owed);
    EXPECT_GT(stats.MaxOpen(), 1);
    EXPECT_LE(stats.MaxOpen(), ClsSocketHttpExchange::slotCount);
}

TEST_F(SocketHttpExchangeTest, AResponseThatAlwaysFailsIsSentFourTimes)
{
    for (const char* kind : {"fin", "reset", "early"})
    {
        SCOPED_TRACE(kind);
        ClsSocketHttpExchange exchange;
        ClsAnswerLog log;
        uint64_t id = 0;
        const std::string key = std::string("always-") + kind;
        ASSERT_TRUE(exchange.Submit(&log, Get("localhost", Fault(key, kind, 1000)), &id));
        ASSERT_TRUE(PumpSocketsUntil([&] { return log.count == 1; }));
        Settle(exchange);
        ASSERT_TRUE(stats.Fetch(true, false));
        EXPECT_EQ(stats.Hits(key), 4);
        ASSERT_EQ(log.Count(id), 1u);
        EXPECT_FALSE(log.answers[id].front().ok);
    }
}

TEST_F(SocketHttpExchangeTest, NothingIsAnsweredAfterCancelAll)
{
    ClsSocketHttpExchange exchange;
    ClsAnswerLog cancelled;
    ClsAnswerLog other;
    std::vector<uint64_t> ids;
    for (int i = 0; i < 20; ++i)
    {
        uint64_t id = 0;
        // Every third one stalls, so some are still awaited when cancelled.
        const std::string path = i % 3 == 0 ? Fault("c" + std::to_string(i), "stall", 1) : "/echo";
        ASSERT_TRUE(exchange.Submit(&cancelled, Get("localhost", path), &id));
        ids.push_back(id);
    }
    uint64_t otherId = 0;
    ASSERT_TRUE(exchange.Submit(&other, Get("localhost", "/echo"), &otherId));
    ASSERT_TRUE(PumpSocketsUntil([&] { return cancelled.count >= 3; }));
    exchange.CancelAll(&cancelled);
    const size_t before = cancelled.count;
    EXPECT_LT(before, ids.size());
    ASSERT_TRUE(PumpSocketsUntil([&] { return other.count == 1; }));
    Settle(exchange);
    EXPECT_EQ(cancelled.count, before);
    EXPECT_EQ(other.Count(otherId), 1u);
}

TEST_F(SocketHttpExchangeTest, AnAnswerInsideSubmitFindsItsIdWritten)
{
    ClsSocketHttpExchange exchange;
    ClsAnswerLog log;
    uint64_t id = 0;
    uint64_t seen = 12345;
    log.onAnswer = [&](uint64_t) { seen = id; };
    EXPECT_FALSE(exchange.Submit(&log, Get(kRefusingHost, "/echo"), &id));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(seen, 1u);
    ASSERT_EQ(log.Count(1), 1u);
    EXPECT_FALSE(log.answers[1].front().ok);
    EXPECT_EQ(log.answers[1].front().status, 0);
}

TEST_F(SocketHttpExchangeTest, QueuedRequestsGoOnceEveryConnectFails)
{
    ClsSocketHttpExchange exchange;
    ClsAnswerLog log;
    // More refused connects than slots, then requests that must still go.
    for (int i = 0; i < 12; ++i)
    {
        uint64_t id = 0;
        const bool refused = i < 10;
        EXPECT_EQ(exchange.Submit(&log, Get(refused ? kRefusingHost : "localhost", "/echo"), &id), !refused);
    }
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.count == 12; }));
    for (uint64_t id = 1; id <= 12; ++id)
    {
        ASSERT_EQ(log.Count(id), 1u);
        EXPECT_EQ(log.answers[id].front().ok, id > 10);
    }
}


// A kept-alive connection the server ends with close_notify before its
// answer: the close comes without a failed response, and the request that
// waited on it is sent again, answered once.
TEST_F(SocketHttpExchangeTest, AConnectionEndedBeforeItsAnswerSendsTheRequestAgain)
{
    ClsSocketHttpExchange exchange;
    ClsAnswerLog log;
    uint64_t id = 0;
    ASSERT_TRUE(exchange.Submit(&log, Get("localhost", Fault("notify", "notify", 1)), &id));
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.count == 1; }));
    Settle(exchange);
    ASSERT_TRUE(stats.Fetch(true, false));
    EXPECT_EQ(stats.Hits("notify"), 2);
    ASSERT_EQ(log.Count(id), 1u);
    EXPECT_TRUE(log.answers[id].front().ok);
    EXPECT_EQ(log.answers[id].front().body, "ok notify");
}

// A chunk too long to take fails the response while the connection stays
// open, and the server goes on with a stale answer once the failure is in:
// a request submitted from inside the failed answer must not go over that
// connection and take the stale answer for its own.
TEST_F(SocketHttpExchangeTest, ARequestSubmittedInsideAFailedAnswerGoesOverAFreshConnection)
{
    // "HTTP/1.1 200 OK", chunked, a chunk of FFFFFFFFFFFFF bytes; then, past
    // the gate, "HTTP/1.1 200 OK" with the 5-byte body "stale".
    const std::string path =
        "/raw?gate=1&parts=SFRUUC8xLjEgMjAwIE9LDQpUcmFuc2Zlci1FbmNvZGluZzogY2h1bmtlZA0KDQpGRkZGRkZGRkZGRkZGDQo=,"
        "SFRUUC8xLjEgMjAwIE9LDQpDb250ZW50LUxlbmd0aDogNQ0KDQpzdGFsZQ==";
    ClsSocketHttpExchange exchange;
    ClsAnswerLog log;
    uint64_t failedId = 0;
    uint64_t nextId = 0;
    log.onAnswer = [&](uint64_t id)
    {
        if (id == failedId)
        {
            EXPECT_TRUE(exchange.Submit(&log, Get("localhost", "/echo"), &nextId));
        }
    };
    ASSERT_TRUE(exchange.Submit(&log, Get("localhost", path), &failedId));
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.Count(failedId) == 1; }));
    EXPECT_FALSE(log.answers[failedId].front().ok);
    // Each of the four tries waits at its gate.
    for (int i = 0; i <= ClsSocketHttpExchangeRequest::newRetries; ++i)
        ASSERT_TRUE(server->OpenGate());
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.Count(nextId) == 1; }));
    const ClsAnswerLog::Answer& answer = log.answers[nextId].front();
    EXPECT_TRUE(answer.ok);
    EXPECT_NE(answer.body.find("\"path\": \"/echo\""), std::string::npos) << answer.body;
}

// Requests one after another to one host: the connection stays between
// them instead of a handshake each.
TEST_F(SocketHttpExchangeTest, RequestsInARowShareOneConnection)
{
    ClsSocketHttpExchange exchange;
    ClsAnswerLog log;
    for (int i = 0; i < 5; ++i)
    {
        uint64_t id = 0;
        ASSERT_TRUE(exchange.Submit(&log, Get("localhost", "/echo"), &id));
        ASSERT_TRUE(PumpSocketsUntil([&] { return log.Count(id) == 1; }));
        ASSERT_TRUE(log.answers[id].front().ok);
    }
    ASSERT_TRUE(stats.Fetch(true, false));
    EXPECT_EQ(stats.Connections(), 1);
}

// The server ends a kept connection while it idles, and the request that
// comes next must not spend one of its tries on it: with three failures
// still to meet on the server, only a try saved is a success.
TEST_F(SocketHttpExchangeTest, AnIdleConnectionTheServerEndedIsNotUsed)
{
    ClsSocketHttpExchange exchange;
    ClsAnswerLog log;
    uint64_t first = 0;
    ASSERT_TRUE(exchange.Submit(&log, Get("localhost", Fault("hangup", "hangup", 1)), &first));
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.Count(first) == 1; }));
    ASSERT_TRUE(log.answers[first].front().ok);
    // Not through the socket poll, which would notice the end by itself.
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i)
        ended = stats.Fetch(true, false) && stats.Open() == 0;
    ASSERT_TRUE(ended);
    uint64_t next = 0;
    ASSERT_TRUE(exchange.Submit(&log, Get("localhost", Fault("after-hangup", "early", 3)), &next));
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.Count(next) == 1; }));
    EXPECT_TRUE(log.answers[next].front().ok);
    ASSERT_TRUE(stats.Fetch(true, false));
    EXPECT_EQ(stats.Hits("after-hangup"), 4);
}

// A kept connection serves a request within its idle limit and is closed,
// not left open on the server, once the limit has passed.
TEST_F(SocketHttpExchangeTest, AnIdleConnectionPastItsLimitIsClosed)
{
    ManualClock clock;
    ClsSocketHttpExchange exchange;
    ClsAnswerLog log;
    for (int i = 0; i < 2; ++i)
    {
        uint64_t id = 0;
        ASSERT_TRUE(exchange.Submit(&log, Get("localhost", "/echo"), &id));
        ASSERT_TRUE(PumpSocketsUntil([&] { return log.Count(id) == 1; }));
        clock.Advance(ClsSocketHttpExchange::idleLimitMs - 1);
        ASSERT_TRUE(PollSockets());
    }
    ASSERT_TRUE(stats.Fetch(true, false));
    EXPECT_EQ(stats.Connections(), 1);
    EXPECT_EQ(stats.Open(), 1);
    clock.Advance(2);
    EXPECT_TRUE(PumpSocketsUntil([&] { return stats.Fetch(true, false) && stats.Open() == 0; }));
}

// A kept connection the server ends as the next request reaches it, before
// any answer: that request goes again over a fresh connection, spending a
// retry like any failure, so it reaches the server four times at most.
TEST_F(SocketHttpExchangeTest, ARequestEndedOnAKeptConnectionIsSentFourTimesAtMost)
{
    ClsSocketHttpExchange exchange;
    ClsAnswerLog log;
    uint64_t first = 0;
    ASSERT_TRUE(exchange.Submit(&log, Get("localhost", "/echo"), &first));
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.Count(first) == 1; }));
    uint64_t next = 0;
    ASSERT_TRUE(exchange.Submit(&log, Get("localhost", Fault("ended", "early", 1000)), &next));
    ASSERT_TRUE(PumpSocketsUntil([&] { return log.Count(next) == 1; }));
    EXPECT_FALSE(log.answers[next].front().ok);
    Settle(exchange);
    ASSERT_TRUE(stats.Fetch(true, false));
    EXPECT_EQ(stats.Hits("ended"), ClsSocketHttpExchangeRequest::newRetries + 1);
}

// A DELETE whose answer fails may have been carried out: it goes once, over
// a fresh connection even where one to its host is kept, and its failure is
// answered.
TEST_F(SocketHttpExchangeTest, ARequestThatChangesDataIsSentOnce)
{
    for (const char* kind : {"fin", "reset", "early", "notify"})
    {
        SCOPED_TRACE(kind);
        ClsSocketHttpExchange exchange;
        ClsAnswerLog log;
        uint64_t first = 0;
        ASSERT_TRUE(exchange.Submit(&log, Get("localhost", "/echo"), &first));
        ASSERT_TRUE(PumpSocketsUntil([&] { return log.Count(first) == 1; }));
        ClsHttpRequest request = Get("localhost", Fault(std::string("delete-") + kind, kind, 1000));
        request.method = ClsString::FromText("DELETE");
        uint64_t id = 0;
        ASSERT_TRUE(exchange.Submit(&log, request, &id));
        ASSERT_TRUE(PumpSocketsUntil([&] { return log.Count(id) == 1; }));
        EXPECT_FALSE(log.answers[id].front().ok);
        Settle(exchange);
        ASSERT_TRUE(stats.Fetch(true, false));
        EXPECT_EQ(stats.Hits(std::string("delete-") + kind), 1);
    }
}
