#include "LocalServer.h"
#include "ScriptedPeer.h"
#include "SocketPump.h"
#include "TestCertificates.h"
#include "TestHooks.h"
#include "support/ManualClock.h"

#include "net/NetHooks.h"
#include "net/SocketHttp.h"
#include "platform/Proxy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{

// A listener that records every notification of its connection.
class ClsHttpRecorder : public ClsSocketHttpTarget
{
public:
    struct Response
    {
        bool ok;
        int32_t status;
        std::string body;
        bool bodyNull;
        // A body is handed over with a NUL after it, which listeners that
        // take it as text rely on.
        bool nulAfter;
    };

    void OnConnected(int64_t, int32_t result) override { connects.push_back(result); }
    void OnRequestSent(int64_t, bool ok, const ClsHttpRequest*, uint8_t*, uint64_t, bool*) override
    {
        sent.push_back(ok);
    }
    void OnResponseReceived(int64_t, bool ok, const ClsHttpResponse* response, uint8_t* body, uint64_t length,
                            bool*) override
    {
        responses.push_back({ok, response->status,
                             body ? std::string(reinterpret_cast<char*>(body), length) : "",
                             body == nullptr, body == nullptr || body[length] == 0});
        events.push_back('R');
    }
    void OnClosed(int64_t, int32_t reason) override
    {
        closes.push_back(reason);
        events.push_back('C');
    }

    std::vector<int32_t> connects;
    std::vector<bool> sent;
    std::vector<Response> responses;
    std::vector<int32_t> closes;
    std::string events;
};

// A connection that counts the bytes its socket has read, so that a test
// lets the server send a part only once the client has read all before it.
// With a clock to pace, each 2 KiB read moves the test's clock on a second
// before the next read starts its step deadline: an answer that comes at
// twice the rate floor, however the machine batches its reads.
class ClsCountingHttp : public ClsSocketHttp
{
public:
    uint64_t bytesRead = 0;
    ManualClock* pace = nullptr;

protected:
    void OnReceived(int64_t result) override
    {
        if (result > 0)
        {
            const uint64_t before = bytesRead / 2048;
            bytesRead += static_cast<uint64_t>(result);
            if (pace) pace->Advance((bytesRead / 2048 - before) * 1000);
        }
        ClsSocketHttp::OnReceived(result);
    }
};

std::string Base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const uint32_t n = (uint8_t(bytes[i]) << 16) |
                           (i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? uint8_t(bytes[i + 2]) : 0);
        text += kDigits[n >> 18];
        text += kDigits[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    // The text goes into a query, where a "+" would be read as a blank.
    std::string query;
    for (const char c : text)
        query += c == '+' ? std::string("%2B") : std::string(1, c);
    return query;
}

// The text of a member in the echo server's flat JSON: what follows
// "name": up to the next comma or brace.
std::string Field(const std::string& json, const char* name)
{
    const std::string key = std::string("\"") + name + "\": ";
    const size_t start = json.find(key);
    if (start == std::string::npos) return "";
    const size_t from = start + key.size();
    return json.substr(from, json.find_first_of(",}", from) - from);
}

ClsString AsText(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

class SocketHttpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ClsTestCertificates::Get().ok);
        ClsTestCertificates::Get().TrustTestCa();
        SetSystemProxy(ProxyAddress());
    }
    void TearDown() override { SetSystemProxy(ProxyAddress()); }

    // The local server on the port that 443 (TLS) or 80 maps to.
    void StartServer(bool tls)
    {
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        std::vector<std::string> arguments = {"--port",
                                              std::to_string(tls ? TestHttpsPort() : TestHttpPort())};
        if (tls)
            arguments.insert(arguments.end(),
                             {"--cert", certificates.Pem("server"), "--key", certificates.Key("server")});
        ASSERT_TRUE(server.Start("http_server.py", arguments));
    }

    void Connect(bool tls, bool keepAlive, bool nonBlocking = true)
    {
        connection.SetTarget(&recorder, 7);
        ASSERT_TRUE(connection.Open(tls, nonBlocking));
        if (!connection.Connect(AsText("localhost"), keepAlive)) return;
        if (nonBlocking)
        {
            ASSERT_TRUE(PumpSocketsUntil([&] { return !recorder.connects.empty(); }));
        }
    }

    bool Get(const std::string& path)
    {
        ClsHttpRequest request;
        request.method = AsText("GET");
        request.url.path = AsText(path);
        return connection.SendRequest(request, nullptr, 0);
    }

    bool WaitResponses(size_t count)
    {
        return PumpSocketsUntil([&] { return recorder.responses.size() >= count; });
    }

    // Asks the server for the parts as they stand, on http, each part sent
    // once the client has read every byte before it: each is a read of its
    // own, however loaded the machine.
    bool GetRawParts(ClsCountingHttp& http, const std::vector<std::string>& parts, const std::string& options = "")
    {
        std::string path = "/raw?gate=1" + options + "&parts=";
        for (const std::string& part : parts)
            path += Base64(part) + (&part == &parts.back() ? "" : ",");
        ClsHttpRequest request;
        request.method = AsText("GET");
        request.url.path = AsText(path);
        // The answer may be read inside the call already.
        uint64_t before = http.bytesRead;
        if (!http.SendRequest(request, nullptr, 0)) return false;
        for (size_t i = 0; i + 1 < parts.size(); ++i)
        {
            before += parts[i].size();
            if (!PumpSocketsUntil([&] { return http.bytesRead >= before; }))
            {
                ADD_FAILURE() << "the client read " << http.bytesRead << " bytes of " << before;
                return false;
            }
            if (!server.OpenGate()) return false;
        }
        return true;
    }

    ClsLocalServer server;
    ClsHttpRecorder recorder;
    ClsCountingHttp connection;
};

} // namespace

// Each raw answer is written as it stands; the connection must find the end
// of its body, or fail it.
TEST_F(SocketHttpTest, FramingMatrix)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> parts;
        bool ok;
        const char* body;
        bool closesAfter;
    } cases[] = {
        {"length", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}, true, "hello", false},
        {"length and chunked",
         {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: "
          "chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
         true,
         "hello",
         true},
        {"chunks 5 and 3 with a trailer",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;x=1\r\nabc\r\n0\r\nX-T: "
          "1\r\n\r\n"},
         true,
         "helloabc",
         false},
        {"one-byte chunks",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n1\r\nb\r\n1\r\nc\r\n0\r\n\r\n"},
         true,
         "abc",
         false},
        {"size line split across reads",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5", "\r\nhel", "lo\r\n0\r\n\r\n"},
         true,
         "hello",
         false},
        {"a size line longer than its first read",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;" + std::string(100, 'x') +
          "\r\nhello\r\n0\r\n\r\n"},
         true,
         "hello",
         false},
        {"chunks that outgrow their room",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n5\r\ncdefg\r\n9\r\nhijklmnop\r\n0\r\n\r\n"},
         true,
         "abcdefghijklmnop",
         false},
        {"a chunk's line end and a trailer split across reads",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r", "\n0\r\nX-T", ": 1\r\n\r",
          "\n"},
         true,
         "hello",
         false},
        {"bytes after a chunked response",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\nEXTRA"},
         true,
         "ok",
         true},
        {"bad chunk CRLF",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXX0\r\n\r\n"},
         false,
         "",
         false},
        {"chunk over the limit",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFF\r\n"},
         false,
         "",
         false},
        {"conflicting lengths",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!"},
         false,
         "",
         false},
        {"signed length", {"HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello"}, false, "", false},
        {"length over the limit",
         {"HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n"},
         false,
         "",
         false},
        {"no body for 204", {"HTTP/1.1 204 No Content\r\n\r\n"}, true, "", false},
        {"bytes after the response",
         {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA"},
         true,
         "ok",
         true},
        {"HTTP/1.0 without keep-alive", {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}, true, "ok", true},
        {"an interim answer before the final one",
         {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
         true,
         "hello",
         false},
        {"two interim answers in one read",
         {"HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
         true,
         "ok",
         false},
        {"percent-encoded length", {"HTTP/1.1 200 OK\r\nContent-Length: %32\r\n\r\nhello"}, false, "", false},
        {"a coding before chunked",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
         false,
         "",
         false},
        {"chunked named twice",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
          "5\r\nhello\r\n0\r\n\r\n"},
         false,
         "",
         false},
        {"identity coding",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 5\r\n\r\nhello"},
         false,
         "",
         false},
    };
    StartServer(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClsHttpRecorder listener;
        ClsCountingHttp http;
        http.SetTarget(&listener, 1);
        ASSERT_TRUE(http.Open(false, true));
        ASSERT_TRUE(http.Connect(AsText("localhost"), true));
        ASSERT_TRUE(PumpSocketsUntil([&] { return !listener.connects.empty(); }));
        ASSERT_TRUE(GetRawParts(http, c.parts));
        ASSERT_TRUE(PumpSocketsUntil([&] { return !listener.responses.empty(); }));
        EXPECT_EQ(listener.responses[0].ok, c.ok);
        if (c.ok)
        {
            EXPECT_EQ(listener.responses[0].body, c.body);
            EXPECT_TRUE(listener.responses[0].nulAfter);
            EXPECT_EQ(http.IsConnected(), !c.closesAfter);
        }
        if (c.closesAfter)
        {
            EXPECT_TRUE(PumpSocketsUntil([&] { return !listener.closes.empty(); }));
        }
    }
}

// A body cut short by the server's close never counts as a response.
TEST_F(SocketHttpTest, AShortBodyThenTheCloseFails)
{
    StartServer(false);
    Connect(false, true);
    ASSERT_TRUE(Get("/raw?close=1&parts=" + Base64("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello")));
    ASSERT_TRUE(PumpSocketsUntil([&] { return !recorder.closes.empty(); }));
    for (const auto& response : recorder.responses)
        EXPECT_FALSE(response.ok);
}

// The server stops writing half-way through its stated length: the
// listener gets the bytes that came and their count, never the rest of the
// buffer.
TEST_F(SocketHttpTest, ABodyCutShortHandsOverOnlyTheBytesThatCame)
{
    StartServer(false);
    Connect(false, true);
    ASSERT_TRUE(Get("/raw?parts=" + Base64("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\nhello")));
    ASSERT_TRUE(WaitResponses(1));
    EXPECT_FALSE(recorder.responses[0].ok);
    EXPECT_EQ(recorder.responses[0].body, "hello");
    EXPECT_TRUE(recorder.responses[0].nulAfter);
}

// Each byte comes well inside the step deadline, so only the rate floor can
// end the answer: it fails, with the bytes that came, soon after the first
// step deadline's time (the whole body would take 1000 steps of 0.2 s).
TEST_F(SocketHttpTest, AServerDrippingItsAnswerFailsAtTheRateFloor)
{
    StartServer(false);
    Connect(false, true);
    ASSERT_TRUE(Get("/drip?size=1000&every=0.2"));
    ASSERT_TRUE(PumpSocketsUntil([&] { return !recorder.responses.empty(); }, 30000));
    EXPECT_FALSE(recorder.responses[0].ok);
    EXPECT_EQ(recorder.responses[0].body, std::string(recorder.responses[0].body.size(), 'd'));
    EXPECT_LT(recorder.responses[0].body.size(), 1000u);
}

// Early bytes buy no time: 32 KiB at once and then a drip fails within about
// a step deadline of the stall, not once the average from the start falls
// below the floor (34 s at the tests' 2 s step).
TEST_F(SocketHttpTest, AStallAfterABurstFailsWithinAStepDeadline)
{
    StartServer(false);
    Connect(false, true);
    ASSERT_TRUE(Get("/drip?size=40000&burst=32768&every=0.5"));
    ASSERT_TRUE(PumpSocketsUntil([&] { return !recorder.responses.empty(); }, 3 * NetStepTimeoutMs()));
    EXPECT_FALSE(recorder.responses[0].ok);
    EXPECT_GE(recorder.responses[0].body.size(), 32768u);
}

// Bytes that come after a complete answer belong to no request: read as the
// next request's answer, they would shift every answer after it.
TEST_F(SocketHttpTest, BytesBeyondAnAnswerAreNeverTheNextAnswer)
{
    StartServer(false);
    Connect(false, true);
    // The body is longer than the head's first read, so the bytes after it
    // stay unread on the socket.
    const std::string body(10000, 'b');
    ASSERT_TRUE(Get("/raw?parts=" + Base64("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + body +
                                           "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstale")));
    ASSERT_TRUE(WaitResponses(1));
    EXPECT_TRUE(recorder.responses[0].ok);
    EXPECT_EQ(recorder.responses[0].body, body);
    if (Get("/echo"))
    {
        ASSERT_TRUE(WaitResponses(2));
        EXPECT_NE(recorder.responses[1].body, "stale");
    }
    EXPECT_TRUE(PumpSocketsUntil([&] { return !recorder.closes.empty(); }));
}

// A connection closed at once while it waits for an answer, then opened
// again: the new request's answer is read, not left to the old wait.
TEST_F(SocketHttpTest, AConnectionClosedAtOnceAndOpenedAgainReadsItsNewAnswer)
{
    StartServer(false);
    Connect(false, true);
    ASSERT_TRUE(Get("/fault?key=closed-at-once&kind=stall&times=1"));
    connection.Close();
    recorder.connects.clear();
    Connect(false, true);
    ASSERT_EQ(recorder.connects, std::vector<int32_t>{0});
    ASSERT_TRUE(Get("/echo"));
    ASSERT_TRUE(WaitResponses(1));
    EXPECT_TRUE(recorder.responses[0].ok);
    EXPECT_NE(recorder.responses[0].body.find("\"path\": \"/echo\""), std::string::npos);
}

// An interim answer is no answer: on a kept-alive connection the final one
// must not be left for the next request to read as its own.
TEST_F(SocketHttpTest, AnInterimAnswerLeavesNothingForTheNextRequest)
{
    StartServer(false);
    Connect(false, true);
    ASSERT_TRUE(GetRawParts(connection,
                            {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst"}));
    ASSERT_TRUE(WaitResponses(1));
    ASSERT_TRUE(Get("/raw?parts=" + Base64("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond")));
    ASSERT_TRUE(WaitResponses(2));
    EXPECT_EQ(recorder.responses[0].body, "first");
    EXPECT_EQ(recorder.responses[1].body, "second");
}

// Without length or chunks the body runs to the close, even on a
// keep-alive connection.
TEST_F(SocketHttpTest, ABodyWithoutFramingRunsToTheClose)
{
    StartServer(false);
    Connect(false, true);
    ASSERT_TRUE(Get("/raw?close=1&parts=" + Base64("HTTP/1.1 200 OK\r\n\r\nuntil the end")));
    ASSERT_TRUE(PumpSocketsUntil([&] { return !recorder.closes.empty(); }));
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_TRUE(recorder.responses[0].ok);
    EXPECT_EQ(recorder.responses[0].body, "until the end");
    EXPECT_TRUE(recorder.responses[0].nulAfter);
}

// Bodies large enough that their pages are faulted in beside the reads,
// and a chunked one whose block grows past that size: every byte is the
// server's.
TEST_F(SocketHttpTest, LargeBodiesArriveWholeByLengthAndInChunks)
{
    constexpr size_t kSize = 20 << 20;
    StartServer(true);
    Connect(true, true);
    ASSERT_EQ(recorder.connects, std::vector<int32_t>{0});
    const std::string size = std::to_string(kSize);
    const std::vector<std::string> paths = {"/big?size=" + size, "/big?chunked=1&size=" + size,
                                            "/big?chunked=1&chunk=4096&size=" + size};
    for (const std::string& path : paths)
    {
        const size_t index = recorder.responses.size();
        ASSERT_TRUE(Get(path)) << path;
        ASSERT_TRUE(WaitResponses(index + 1)) << path;
        const ClsHttpRecorder::Response& response = recorder.responses[index];
        EXPECT_TRUE(response.ok) << path;
        ASSERT_EQ(response.body.size(), kSize) << path;
        EXPECT_EQ(response.body.find_first_not_of('x'), std::string::npos) << path;
        EXPECT_TRUE(response.nulAfter) << path;
    }
}

TEST_F(SocketHttpTest, TwoRequestsShareOneKeepAliveConnection)
{
    StartServer(true);
    Connect(true, true);
    ASSERT_EQ(recorder.connects, std::vector<int32_t>{0});
    ASSERT_TRUE(Get("/echo"));
    ASSERT_TRUE(WaitResponses(1));
    ASSERT_TRUE(Get("/echo?again=1"));
    ASSERT_TRUE(WaitResponses(2));
    const std::string& first = recorder.responses[0].body;
    const std::string& second = recorder.responses[1].body;
    EXPECT_EQ(Field(first, "port"), Field(second, "port"));
    EXPECT_EQ(Field(first, "sni"), "\"localhost\"");
    EXPECT_EQ(Field(second, "Connection"), "\"keep-alive\"");
    EXPECT_EQ(Field(second, "Content-Length"), "\"0\"");
    EXPECT_EQ(Field(second, "Host"), "\"localhost\"");
    EXPECT_TRUE(recorder.closes.empty());
}

TEST_F(SocketHttpTest, ConnectionCloseGivesTheResponseThenTheClose)
{
    StartServer(false);
    Connect(false, false);
    ASSERT_TRUE(Get("/echo"));
    ASSERT_TRUE(PumpSocketsUntil([&] { return !recorder.closes.empty(); }));
    EXPECT_EQ(recorder.events, "RC");
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].status, 200);
    EXPECT_EQ(Field(recorder.responses[0].body, "Connection"), "\"close\"");
    EXPECT_EQ(Field(recorder.responses[0].body, "Content-Length"), "");
}

TEST_F(SocketHttpTest, BlockingModeReadsTheWholeResponseInsideTheCall)
{
    StartServer(true);
    Connect(true, true, false);
    ASSERT_EQ(recorder.connects, std::vector<int32_t>{0});
    ClsHttpRequest request;
    request.method = AsText("POST");
    request.url.path = AsText("/echo");
    auto* body = static_cast<uint8_t*>(malloc(4));
    memcpy(body, "data", 4);
    ASSERT_TRUE(connection.SendRequest(request, body, 4));
    EXPECT_EQ(recorder.sent, std::vector<bool>{true});
    ClsHttpResponse response;
    uint8_t* answer = nullptr;
    uint64_t length = 0;
    ASSERT_TRUE(connection.ReceiveResponse(&response, &answer, &length));
    EXPECT_EQ(response.status, 200);
    const std::string text(reinterpret_cast<char*>(answer), length);
    free(answer);
    EXPECT_NE(text.find("\"body\": \"data\""), std::string::npos) << text;
    EXPECT_TRUE(recorder.responses.empty());
}

TEST_F(SocketHttpTest, AHeaderThatWouldBreakTheHeadIsRefused)
{
    StartServer(false);
    Connect(false, true);
    ClsHttpRequest request;
    request.method = AsText("POST");
    request.url.path = AsText("/sessions/");
    request.AddHeader(AsText("email"), AsText("a@example.org\r\nX-Injected: 1"));
    EXPECT_FALSE(connection.SendRequest(request, nullptr, 0));
    EXPECT_TRUE(recorder.sent.empty());
}

namespace
{

// The REST server's content files over TLS, each answered as its fault
// file says (rest_server.py).
class SocketHttpContentTest : public SocketHttpTest
{
protected:
    void SetUp() override
    {
        SocketHttpTest::SetUp();
        folder = std::filesystem::temp_directory_path() / ("lumivox-content-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        ASSERT_TRUE(server.Start("rest_server.py",
                                 {"--port", std::to_string(TestHttpsPort()), "--cert", certificates.Pem("server"),
                                  "--key", certificates.Key("server"), "--content-root", folder.string()}));
    }
    void TearDown() override
    {
        server.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        SocketHttpTest::TearDown();
    }
    void Serve(const std::string& name, const std::string& bytes, const std::string& fault)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        std::ofstream(folder / (name + ".fault")) << fault;
    }

    std::filesystem::path folder;
};

// The bytes of a body's block that are resident, measured as the block is
// handed over: what its filling and the pages faulted in ahead of it cost.
size_t ResidentBytes(const uint8_t* block)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(block) + malloc_usable_size(const_cast<uint8_t*>(block));
    std::vector<unsigned char> pages((end - start + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, pages.data()) != 0) return SIZE_MAX;
    size_t count = 0;
    for (const unsigned char flags : pages)
        count += flags & 1;
    return count * page;
}

class ClsResidentMeter : public ClsSocketHttpTarget
{
public:
    void OnConnected(int64_t, int32_t result) override { connected = result; }
    void OnResponseReceived(int64_t, bool ok, const ClsHttpResponse*, uint8_t* body, uint64_t length,
                            bool*) override
    {
        answered = true;
        answerOk = ok;
        received = length;
        resident = body != nullptr ? ResidentBytes(body) : 0;
    }

    int32_t connected = 1;
    bool answered = false;
    bool answerOk = false;
    uint64_t received = 0;
    size_t resident = 0;
};

} // namespace

// Heads that state 64 MiB, by length or in one chunk's size line, followed by
// a few bytes or by 12 MiB and then nothing: each answer fails at the rate
// floor with the bytes that came, and its block holds no more memory than
// those bytes, pages faulted in as far again ahead of them and the huge pages
// at the ends.
TEST_F(SocketHttpContentTest, ABodyCostsTheMemoryOfTheBytesThatCameNotOfItsStatedLength)
{
    constexpr uint64_t kStated = uint64_t{64} << 20;
    constexpr uint64_t kSlack = uint64_t{4} << 20;
    struct Case
    {
        const char* name;
        bool chunked;
        uint64_t sent;
    };
    const Case cases[] = {{"length-few", false, 5},
                          {"chunk-few", true, 5},
                          {"length-some", false, uint64_t{12} << 20},
                          {"chunk-some", true, uint64_t{12} << 20}};
    constexpr size_t kCases = sizeof cases / sizeof cases[0];
    ClsResidentMeter meters[kCases];
    ClsSocketHttp connections[kCases];
    for (size_t i = 0; i < kCases; ++i)
    {
        Serve(cases[i].name, "", std::string("lie ") + (cases[i].chunked ? "chunked " : "") + std::to_string(kStated) +
                                     " " + std::to_string(cases[i].sent));
        connections[i].SetTarget(&meters[i], 0);
        ASSERT_TRUE(connections[i].Open(true, true));
        ASSERT_TRUE(connections[i].Connect(AsText("localhost"), true));
    }
    // All at once: the floor cuts each a step deadline after its last bytes.
    ASSERT_TRUE(PumpSocketsUntil([&] {
        return std::all_of(meters, meters + kCases, [](const ClsResidentMeter& m) { return m.connected != 1; });
    }));
    for (size_t i = 0; i < kCases; ++i)
    {
        ASSERT_EQ(meters[i].connected, 0) << cases[i].name;
        ClsHttpRequest request;
        request.method = AsText("GET");
        request.url.path = AsText(std::string("/content/") + cases[i].name);
        ASSERT_TRUE(connections[i].SendRequest(request, nullptr, 0)) << cases[i].name;
    }
    ASSERT_TRUE(PumpSocketsUntil(
        [&] { return std::all_of(meters, meters + kCases, [](const ClsResidentMeter& m) { return m.answered; }); },
        5 * NetStepTimeoutMs()));
    for (size_t i = 0; i < kCases; ++i)
    {
        const ClsResidentMeter& meter = meters[i];
        EXPECT_FALSE(meter.answerOk) << cases[i].name;
        EXPECT_EQ(meter.received, cases[i].sent) << cases[i].name;
        EXPECT_LE(meter.resident, 2 * cases[i].sent + kSlack) << cases[i].name;
    }
}

// An answer that keeps well above the rate floor is never cut, however long
// it runs: 64 step deadlines of the test's clock here.
TEST_F(SocketHttpContentTest, ASteadyAnswerIsNeverCutHoweverLongItRuns)
{
    const uint64_t seconds = 64 * NetStepTimeoutMs() / 1000;
    const std::string file(seconds * 2048, 's');
    Serve("steady", file, "trickle 2048 1");
    ManualClock clock;
    const uint64_t start = clock.Now();
    connection.pace = &clock;
    Connect(true, true);
    ASSERT_EQ(recorder.connects, std::vector<int32_t>{0});
    ASSERT_TRUE(Get("/content/steady"));
    ASSERT_TRUE(WaitResponses(1));
    EXPECT_TRUE(recorder.responses[0].ok);
    EXPECT_EQ(recorder.responses[0].body.size(), file.size());
    EXPECT_TRUE(recorder.responses[0].body == file);
    EXPECT_GE(clock.Now() - start, seconds * 1000);
}

class SocketHttpProxyTest : public SocketHttpTest
{
protected:
    void StartProxy(bool refuse, const std::string& host = "127.0.0.1", uint16_t httpsPort = TestHttpsPort(),
                    uint16_t httpPort = TestHttpPort())
    {
        char name[] = "/tmp/lumivox-proxy-log-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        logPath = name;
        std::vector<std::string> arguments = {"--log", logPath, "--port-map",
                                              "443:" + std::to_string(httpsPort) +
                                                  ",80:" + std::to_string(httpPort)};
        if (refuse) arguments.push_back("--refuse");
        arguments.insert(arguments.end(), {"--host", host});
        ASSERT_TRUE(proxy.Start("connect_proxy.py", arguments));
        // As the user writes it, an IPv6 address in brackets.
        const bool ipv6 = host.find(':') != std::string::npos;
        ProxyAddress address;
        ASSERT_TRUE(ParseProxyUrl("http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(proxy.Port()),
                                  address));
        SetSystemProxy(address);
    }
    void TearDown() override
    {
        proxy.Stop();
        if (!logPath.empty()) unlink(logPath.c_str());
        SocketHttpTest::TearDown();
    }
    std::string ProxyLog()
    {
        std::ifstream file(logPath, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    ClsLocalServer proxy;
    std::string logPath;
};

// The proxy sees the tunnel request and then TLS only: no cookie, no
// password, not even the path; the server still hears the origin's name.
TEST_F(SocketHttpProxyTest, HttpsGoesThroughATunnelWithTlsInside)
{
    StartServer(true);
    StartProxy(false);
    Connect(true, true);
    ASSERT_EQ(recorder.connects, std::vector<int32_t>{0});
    ClsHttpRequest request;
    request.method = AsText("POST");
    request.url.path = AsText("/echo");
    request.SetCookie(AsText("SESSIONID"), AsText("session-secret"));
    request.AddHeader(AsText("password"), AsText("hunter2"));
    ASSERT_TRUE(connection.SendRequest(request, nullptr, 0));
    ASSERT_TRUE(WaitResponses(1));
    ASSERT_TRUE(recorder.responses[0].ok);
    EXPECT_NE(recorder.responses[0].body.find("\"sni\": \"localhost\""), std::string::npos);
    EXPECT_NE(recorder.responses[0].body.find("session-secret"), std::string::npos);
    const std::string log = ProxyLog();
    EXPECT_EQ(log.rfind("CONNECT localhost:443 HTTP/1.1\r\n", 0), 0u) << log.substr(0, 80);
    for (const char* secret : {"SESSIONID", "session-secret", "password", "hunter2", "/echo"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// The tunnel stands at once, then the server drips its handshake a byte at a
// time: the connect's deadline covers the tunnel and TLS inside it.
TEST_F(SocketHttpProxyTest, AHandshakeDrippedThroughTheTunnelFailsAtTheConnectDeadline)
{
    ClsLocalServer drip;
    ASSERT_TRUE(drip.Start("tls_server.py", {"--certs", ClsTestCertificates::Get().folder, "--names", "drip"}));
    StartProxy(false, "127.0.0.1", drip.Port());
    connection.SetTarget(&recorder, 7);
    ASSERT_TRUE(connection.Open(true, true));
    ASSERT_TRUE(connection.Connect(AsText("localhost"), true));
    ASSERT_TRUE(PumpSocketsUntil([&] { return !recorder.connects.empty(); }, 3 * NetStepTimeoutMs()));
    EXPECT_EQ(recorder.connects, std::vector<int32_t>{-1});
    EXPECT_EQ(ProxyLog().rfind("CONNECT localhost:443 HTTP/1.1\r\n", 0), 0u);
}

TEST_F(SocketHttpProxyTest, AProxyAtAnIpv6AddressCarriesTheTunnel)
{
    StartServer(true);
    StartProxy(false, "::1");
    Connect(true, true);
    ASSERT_EQ(recorder.connects, std::vector<int32_t>{0});
    ClsHttpRequest request;
    request.method = AsText("GET");
    request.url.path = AsText("/echo");
    ASSERT_TRUE(connection.SendRequest(request, nullptr, 0));
    ASSERT_TRUE(WaitResponses(1));
    EXPECT_TRUE(recorder.responses[0].ok);
    EXPECT_EQ(ProxyLog().rfind("CONNECT localhost:443 HTTP/1.1\r\n", 0), 0u);
}

TEST_F(SocketHttpProxyTest, PlainHttpGoesInAbsoluteForm)
{
    StartServer(false);
    StartProxy(false);
    Connect(false, true);
    ASSERT_EQ(recorder.connects, std::vector<int32_t>{0});
    ASSERT_TRUE(Get("/echo"));
    ASSERT_TRUE(WaitResponses(1));
    EXPECT_TRUE(recorder.responses[0].ok);
    EXPECT_EQ(ProxyLog().rfind("GET http://localhost/echo HTTP/1.1\r\n", 0), 0u);
}

TEST_F(SocketHttpProxyTest, ARefusedTunnelFailsAndNothingIsSentInClear)
{
    StartServer(true);
    StartProxy(true);
    Connect(true, true);
    EXPECT_EQ(recorder.connects, std::vector<int32_t>{-1});
    EXPECT_FALSE(Get("/echo?secret=1"));
    EXPECT_EQ(ProxyLog().find("secret"), std::string::npos);
}

TEST_F(SocketHttpProxyTest, NoProxyHostsAreReachedDirectly)
{
    StartServer(true);
    StartProxy(true);
    ProxyAddress address = SystemProxy();
    address.bypass = {"localhost"};
    SetSystemProxy(address);
    Connect(true, true);
    ASSERT_EQ(recorder.connects, std::vector<int32_t>{0});
    ASSERT_TRUE(Get("/echo"));
    ASSERT_TRUE(WaitResponses(1));
    EXPECT_TRUE(recorder.responses[0].ok);
    EXPECT_EQ(ProxyLog(), "");
}

namespace
{

// Destroys its connection when the response arrives.
class ClsDestroyingListener : public ClsSocketHttpTarget
{
public:
    void OnConnected(int64_t, int32_t result) override { connected = result; }
    void OnResponseReceived(int64_t, bool ok, const ClsHttpResponse*, uint8_t*, uint64_t, bool*) override
    {
        answered = ok;
        delete connection;
        connection = nullptr;
    }
    ClsSocketHttp* connection = nullptr;
    int32_t connected = 1;
    bool answered = false;
};

} // namespace

// The response asks for the close, which the connection would start after
// the listener heard of it; the listener has destroyed it by then.
TEST_F(SocketHttpTest, AListenerMayDestroyTheConnectionInsideTheResponse)
{
    StartServer(false);
    ClsDestroyingListener listener;
    listener.connection = new ClsSocketHttp;
    listener.connection->SetTarget(&listener, 0);
    ASSERT_TRUE(listener.connection->Open(false, true));
    ASSERT_TRUE(listener.connection->Connect(AsText("localhost"), false));
    ASSERT_TRUE(PumpSocketsUntil([&] { return listener.connected != 1; }));
    ASSERT_EQ(listener.connected, 0);
    ClsHttpRequest request;
    request.method = AsText("GET");
    request.url.path = AsText("/echo");
    ASSERT_TRUE(listener.connection->SendRequest(request, nullptr, 0));
    ASSERT_TRUE(PumpSocketsUntil([&] { return listener.connection == nullptr; }));
    EXPECT_TRUE(listener.answered);
}

namespace
{

// Ends its connection from inside the response, gracefully or at once.
class ClsEndingRecorder : public ClsHttpRecorder
{
public:
    void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                            uint64_t length, bool* keep) override
    {
        ClsHttpRecorder::OnResponseReceived(tag, ok, response, body, length, keep);
        if (graceful)
            connection->Disconnect(5000);
        else
            connection->Close();
    }
    ClsSocketHttp* connection = nullptr;
    bool graceful = true;
};

} // namespace

// The server asks for the close but holds the connection until the response
// has been read, so the listener's own close is still under way when the
// response returns. A graceful close must still end in OnClosed, and the
// next connection on the same object must start without the last one's close
// flag.
TEST_F(SocketHttpTest, AListenersOwnCloseInsideAClosingResponseEndsCleanly)
{
    StartServer(false);
    const std::string closing = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok";
    for (const bool graceful : {true, false})
    {
        SCOPED_TRACE(graceful ? "graceful" : "at once");
        ClsEndingRecorder ending;
        ending.connection = &connection;
        ending.graceful = graceful;
        connection.SetTarget(&ending, 7);
        ASSERT_TRUE(connection.Open(false, true));
        ASSERT_TRUE(connection.Connect(AsText("localhost"), true));
        ASSERT_TRUE(PumpSocketsUntil([&] { return !ending.connects.empty(); }));
        ASSERT_TRUE(GetRawParts(connection, {closing, std::string(1, '\0')}, "&close=1"));
        ASSERT_TRUE(PumpSocketsUntil([&] { return !ending.responses.empty() && !connection.IsOpen(); }));
        EXPECT_EQ(ending.events, graceful ? "RC" : "R");
        EXPECT_EQ(ending.responses[0].body, "ok");

        connection.SetTarget(&recorder, 7);
        recorder = ClsHttpRecorder();
        ASSERT_TRUE(connection.Open(false, true));
        ASSERT_TRUE(connection.Connect(AsText("localhost"), true));
        ASSERT_TRUE(PumpSocketsUntil([&] { return !recorder.connects.empty(); }));
        ASSERT_TRUE(Get("/echo"));
        ASSERT_TRUE(WaitResponses(1));
        EXPECT_EQ(recorder.responses[0].status, 200);
        connection.Close();
    }
}
