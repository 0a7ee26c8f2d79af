// A 512 MiB body over TLS from the local test server, by length, in 1 MiB
// chunks and in 4 KiB chunks (as servers that flush often send them): our
// connection against curl on the same server, in one run. Each iteration
// runs both, one after the other, so that both meet the same load on a
// shared machine, and which goes first alternates, so that neither inherits
// the other's wake more often; the time reported is ours. Counters: throughput (bytes per
// second), curl's mean time (curl_ms), the median over iterations of our
// time as a multiple of curl's beside it (x_curl), the peak resident
// memory of the process (curl's cannot be told apart: a spawned child
// inherits its parent's high-water mark) and the page faults of a transfer.
#include "LocalServer.h"
#include "SecondsSince.h"
#include "TestCertificates.h"
#include "TestHooks.h"

#include "net/SocketHttp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

constexpr uint64_t kBodyBytes = uint64_t{512} << 20;

ClsLocalServer* Server()
{
    return SharedHttpsServer();
}

// chunkBytes 0: by length.
std::string Path(uint64_t chunkBytes)
{
    std::string path = "/big?size=" + std::to_string(kBodyBytes);
    if (chunkBytes != 0) path += "&chunked=1&chunk=" + std::to_string(chunkBytes);
    return path;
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

// Curl's seconds for one transfer; negative when it failed.
double CurlTransfer(const std::string& url, const std::string& ca)
{
    const auto start = std::chrono::steady_clock::now();
    const char* argv[] = {"curl", "-sf", "-o", "/dev/null", "--cacert", ca.c_str(), url.c_str(), nullptr};
    pid_t child = -1;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return SecondsSince(start);
}

// Our seconds for one transfer; negative when it failed.
double OurTransfer(uint64_t chunkBytes)
{
    const auto start = std::chrono::steady_clock::now();
    ClsBodyCounter counter;
    ClsSocketHttp http;
    http.SetTarget(&counter, 0);
    http.SetBodyLimit(uint64_t{1} << 30);
    if (!http.Open(true, true) || !http.Connect(ClsString::FromText("localhost"), true)) return -1;
    while (counter.connected == 1 && PollSockets())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    ClsHttpRequest request;
    request.method = ClsString::FromText("GET");
    request.url.path = ClsString::FromText(Path(chunkBytes).c_str());
    if (counter.connected != 0 || !http.SendRequest(request, nullptr, 0)) return -1;
    // A tight poll, as the core loop's wake-up gives.
    while (!counter.done && PollSockets())
    {
    }
    if (counter.received != kBodyBytes) return -1;
    return SecondsSince(start);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Transfer(benchmark::State& state, uint64_t chunkBytes)
{
    if (Server() == nullptr)
    {
        state.SkipWithError("no server");
        return;
    }
    const std::string url = "https://localhost:" + std::to_string(TestHttpsPort()) + Path(chunkBytes);
    const std::string ca = ClsTestCertificates::Get().Pem("ca");
    std::vector<double> ratios;
    double curlTotal = 0;
    int64_t faults = 0;
    for (auto _ : state)
    {
        const bool curlFirst = ratios.size() % 2 == 0;
        double curl = curlFirst ? CurlTransfer(url, ca) : 0;
        const int64_t faultsBefore = PageFaults();
        const double ours = OurTransfer(chunkBytes);
        faults += PageFaults() - faultsBefore;
        if (!curlFirst) curl = CurlTransfer(url, ca);
        if (curl <= 0 || ours <= 0)
        {
            state.SkipWithError(curl <= 0 ? "curl failed" : "our transfer failed");
            break;
        }
        state.SetIterationTime(ours);
        ratios.push_back(ours / curl);
        curlTotal += curl;
    }
    if (ratios.empty()) return;
    state.counters["x_curl"] = Median(ratios);
    state.counters["curl_ms"] = curlTotal * 1000 / static_cast<double>(ratios.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
    state.counters["peak_MiB"] = PeakMegabytes();
    state.counters["page_faults"] = static_cast<double>(faults) / static_cast<double>(ratios.size());
}

void BM_TlsLength(benchmark::State& state)
{
    Transfer(state, 0);
}
void BM_TlsChunked(benchmark::State& state)
{
    Transfer(state, uint64_t{1} << 20);
}
void BM_TlsSmallChunks(benchmark::State& state)
{
    Transfer(state, 4096);
}

} // namespace

BENCHMARK(BM_TlsLength)->Unit(benchmark::kMillisecond)->Iterations(6)->UseManualTime();
BENCHMARK(BM_TlsChunked)->Unit(benchmark::kMillisecond)->Iterations(6)->UseManualTime();
BENCHMARK(BM_TlsSmallChunks)->Unit(benchmark::kMillisecond)->Iterations(6)->UseManualTime();
