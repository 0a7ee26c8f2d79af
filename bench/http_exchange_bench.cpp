// 2,000 small GETs over TLS from the local test server through eight
// keep-alive connections: our request exchange against curl --parallel with
// eight connections at most, on the same server, in one run. Counter:
// requests per second.
#include "LocalServer.h"
#include "TestCertificates.h"
#include "TestHooks.h"

#include "net/SocketHttpExchange.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so that curl inherits this process's environment, including the PATH it
// is found on.
extern char** environ;

namespace
{

constexpr int kRequests = 2000;

ClsLocalServer* Server()
{
    // Null when the shared HTTPS server could not be started; each benchmark then skips.
    return SharedHttpsServer();
}

class ClsAnswerCounter : public ClsSocketHttpExchangeTarget
{
public:
    // Counts every answer, failed ones included, so that the poll loop ends once all have come
    // back.
    void OnHttpResponse(uint64_t, bool ok, const ClsHttpResponse* response, uint8_t*, uint64_t,
                        bool*) override
    {
        ++answered;
        // The status is read only when ok is true.
        if (ok && response->status == 200) ++succeeded;
    }
    int answered = 0;
    int succeeded = 0;
};

void BM_SmallGetsExchange(benchmark::State& state)
{
    if (Server() == nullptr)
    {
        state.SkipWithError("no server");
        return;
    }
    ClsHttpRequest request;
    request.method = ClsString::FromText("GET");
    request.url.host = ClsString::FromText("localhost");
    request.url.path = ClsString::FromText("/echo");
    for (auto _ : state)
    {
        // Made new on each iteration, so the counts start at zero for each batch of 2,000.
        ClsSocketHttpExchange exchange;
        ClsAnswerCounter counter;
        for (int i = 0; i < kRequests; ++i)
        {
            uint64_t id = 0;
            // All requests are queued before any polling happens.
            if (!exchange.Submit(&counter, request, &id)) state.SkipWithError("submit failed");
        }
        // A tight poll, as the core loop's wake-up gives.
        while (counter.answered < kRequests && PollSockets())
        {
        }
        if (counter.succeeded != kRequests) state.SkipWithError("failed requests");
    }
    // kIsRate divides by the measured time, which is wall time here because of UseRealTime.
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kRequests), benchmark::Counter::kIsRate);
}

void BM_SmallGetsCurlParallel(benchmark::State& state)
{
    if (Server() == nullptr)
    {
        state.SkipWithError("no server");
        return;
    }
    // Every URL with its own output, from a config file: 2,000 of them do
    // not fit a command line comfortably.
    char configPath[] = "/tmp/lumivox-curl-XXXXXX";
    // mkstemp fills in the XXXXXX and creates the file, so runs running side by side get different
    // paths.
    const int configFd = mkstemp(configPath);
    if (configFd < 0)
    {
        state.SkipWithError("no config file");
        return;
    }
    const std::string url = "https://localhost:" + std::to_string(TestHttpsPort()) + "/echo";
    std::string config;
    for (int i = 0; i < kRequests; ++i)
        config += "url = \"" + url + "\"\noutput = \"/dev/null\"\n";
    // A short write is reported inside the loop, where SkipWithError can mark the run.
    const bool written = write(configFd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
    close(configFd);
    const std::string ca = ClsTestCertificates::Get().Pem("ca");
    for (auto _ : state)
    {
        if (!written)
        {
            state.SkipWithError("config not written");
            break;
        }
        const char* argv[] = {"curl",       "-sSf",           "--no-progress-meter",
                              "--parallel", "--parallel-max", "8",
                              "--cacert",   ca.c_str(),       "-K",
                              configPath,   nullptr};
        pid_t child = -1;
        if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        {
            state.SkipWithError("no curl");
            break;
        }
        int status = 0;
        // A non-zero exit counts as failure, because -f makes curl fail on HTTP errors.
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
    // Removed after the loop, including when it ended with a break.
    unlink(configPath);
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kRequests), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_SmallGetsExchange)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SmallGetsCurlParallel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
