// A 512 MiB body over TLS from the local test server, by length and in
// chunks: our connection against curl on the same server, in one run.
// Counters: throughput (bytes per second) and, for ours, the time of a
// transfer as a multiple of curl's on the same framing just before it
// (x_curl), the peak resident memory of the process (curl's cannot be told
// apart: a spawned child inherits its parent's high-water mark) and the page
// faults of a transfer.
#include "LocalServer.h"
#include "SecondsSince.h"
#include "TestCertificates.h"
#include "TestHooks.h"

#include "net/SocketHttp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{

constexpr uint64_t kBodyBytes = uint64_t{512} << 20;

// Curl's latest seconds per transfer, by length [0] and chunked [1].
double curlSeconds[2] = {0, 0};

ClsLocalServer* Server()
{
    return SharedHttpsServer();
}

std::string Path(bool chunked)
{
    return "/big?size=" + std::to_string(kBodyBytes) + (chunked ? "&chunked=1" : "");
}

class ClsBodyCounter : public ClsSocketHttpTarget
{
public:
    void OnConnected(int64_t, int32_t result) override { connected = result; }
    void OnResponseReceived(int64_t, bool ok, const ClsHttpResponse*, uint8_t*, uint64_t length,
                            bool*) override
    {
        done = true;
        received = ok ? length : 0;
    }
    int32_t connected = 1;
    bool done = false;
    uint64_t received = 0;
};

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int64_t PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void Ours(benchmark::State& state, bool chunked)
{
    if (Server() == nullptr)
    {
        state.SkipWithError("no server");
        return;
    }
    const int64_t faultsBefore = PageFaults();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        ClsBodyCounter counter;
        ClsSocketHttp http;
        http.SetTarget(&counter, 0);
        http.SetBodyLimit(uint64_t{1} << 30);
        if (!http.Open(true, true) || !http.Connect(ClsString::FromText("localhost"), true))
        {
            state.SkipWithError("no connection");
            break;
        }
        while (counter.connected == 1 && PollSockets())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        ClsHttpRequest request;
        request.method = ClsString::FromText("GET");
        request.url.path = ClsString::FromText(Path(chunked).c_str());
        if (counter.connected != 0 || !http.SendRequest(request, nullptr, 0))
        {
            state.SkipWithError("no request");
            break;
        }
        // A tight poll, as the core loop's wake-up gives.
        while (!counter.done && PollSockets())
        {
        }
        if (counter.received != kBodyBytes) state.SkipWithError("short body");
    }
    const double seconds = SecondsSince(start) / static_cast<double>(state.iterations());
    if (curlSeconds[chunked] > 0) state.counters["x_curl"] = seconds / curlSeconds[chunked];
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
    state.counters["peak_MiB"] = PeakMegabytes();
    state.counters["page_faults"] = benchmark::Counter(static_cast<double>(PageFaults() - faultsBefore),
                                                       benchmark::Counter::kAvgIterations);
}

void Curl(benchmark::State& state, bool chunked)
{
    if (Server() == nullptr)
    {
        state.SkipWithError("no server");
        return;
    }
    const std::string url = "https://localhost:" + std::to_string(TestHttpsPort()) + Path(chunked);
    const std::string ca = ClsTestCertificates::Get().Pem("ca");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const char* argv[] = {"curl", "-sf", "-o", "/dev/null", "--cacert", ca.c_str(), url.c_str(), nullptr};
        pid_t child = -1;
        if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        {
            state.SkipWithError("no curl");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
    curlSeconds[chunked] = SecondsSince(start) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}

void BM_TlsLengthOurs(benchmark::State& state)
{
    Ours(state, false);
}
void BM_TlsLengthCurl(benchmark::State& state)
{
    Curl(state, false);
}
void BM_TlsChunkedOurs(benchmark::State& state)
{
    Ours(state, true);
}
void BM_TlsChunkedCurl(benchmark::State& state)
{
    Curl(state, true);
}

} // namespace

// Curl first on each framing, so that ours reports its ratio to it.
BENCHMARK(BM_TlsLengthCurl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TlsLengthOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TlsChunkedCurl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TlsChunkedOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
