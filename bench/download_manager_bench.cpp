// 20 songs of 8 audio files of 3 MiB each from the local test server over
// TLS: the download manager's whole chain (session-less record requests, the
// files through the request pool, storing every song) against curl
// --parallel fetching the same 160 files, in one run. Counters: MiB per
// second of audio and, for ours, the time of a run as a multiple of curl's
// with its default number of connections, measured just before (x_curl).
//
// Beside it, what answers that lie cost in memory: eight files whose heads
// state far more than is sent (by length, or in one chunk whose size line
// says it), asked for through the request pool (255 MiB stated, eight
// requests) and through the download manager (one song of eight files
// stating 200 MiB each). Counters: the peak resident memory above what was
// resident before (peak_MiB) beside the bytes each answer sent (sent_MiB).
#include "DownloadFixtures.h"
#include "LocalServer.h"
#include "PeakResident.h"
#include "SecondsSince.h"
#include "TestCertificates.h"
#include "TestHooks.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "library/DatabaseUpgrade.h"
#include "net/DataManager.h"
#include "net/DownloadManager.h"
#include "net/Socket.h"
#include "platform/ContentFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

constexpr int kSongs = 20;
constexpr int kFiles = 8;
constexpr size_t kFileSize = size_t{3} << 20;
// The song whose files lie about their length, after the others.
constexpr int kLyingSong = kSongs + 1;
constexpr uint64_t kPoolLie = uint64_t{255} << 20;
constexpr uint64_t kFileLie = uint64_t{200} << 20;

// Curl's latest seconds per run with its default number of connections.
double curlSeconds = 0;

ClsString S(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

std::string FileName(int song, int file)
{
    char name[32];
    std::snprintf(name, sizeof name, "s%d-f%d.ogg", song, file);
    return name;
}

ClsPointer<ClsArrangement> SongArrangement(int song)
{
    ClsPointer<ClsArrangement> arrangement = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement);
    arrangement->id = 1000 + song;
    arrangement->idSong = song;
    arrangement->song = ClsPointer<ClsSong>::FromObject(new ClsSong);
    arrangement->song->id = song;
    arrangement->song->directory = S("Song " + std::to_string(song));
    return arrangement;
}

// The served files, the fixtures, an upgraded database to copy and the
// server, made once per process.
struct ClsLibrary
{
    ClsLibrary() : root(std::filesystem::temp_directory_path() / ("lumivox-download-bench-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(root / "served");
        std::vector<std::string> songs;
        std::vector<std::string> arrangements;
        std::string lists = "{";
        std::minstd_rand random(7);
        std::string bytes(kFileSize, '\0');
        for (int song = 1; song <= kSongs; ++song)
        {
            std::vector<std::string> names;
            std::vector<std::string> entries;
            for (int file = 0; file < kFiles; ++file)
            {
                for (size_t i = 0; i < bytes.size(); i += 4)
                {
                    const uint32_t word = static_cast<uint32_t>(random());
                    std::memcpy(&bytes[i], &word, 4);
                }
                names.push_back(FileName(song, file));
                std::ofstream(root / "served" / names.back(), std::ios::binary) << bytes;
                entries.push_back(FileEntry("/content/" + names.back(), names.back()));
            }
            songs.push_back(SongJson(song, "Song " + std::to_string(song), names));
            arrangements.push_back(ArrangementJson(1000 + song, song));
            lists += (song > 1 ? ",\"" : "\"") + std::to_string(song) + "\":" + JsonArray(entries);
        }
        std::vector<std::string> lies;
        std::vector<std::string> lieEntries;
        for (int file = 0; file < kFiles; ++file)
        {
            lies.push_back(FileName(kLyingSong, file));
            lieEntries.push_back(FileEntry("/content/" + lies.back(), lies.back()));
        }
        songs.push_back(SongJson(kLyingSong, "Song " + std::to_string(kLyingSong), lies));
        arrangements.push_back(ArrangementJson(1000 + kLyingSong, kLyingSong));
        lists += ",\"" + std::to_string(kLyingSong) + "\":" + JsonArray(lieEntries);
        std::ofstream(root / "fixtures.json") << "{\"/songs/\":" << JsonArray(songs)
                                              << ",\"/arrangements/\":" << JsonArray(arrangements)
                                              << ",\"/songFiles\":" << lists << "}}";
        ClsString error;
        ok = ClsDatabase::Instance().Open(S((root / "template.db").string()), 1000) && UpgradeDatabase(error);
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        certificates.TrustTestCa();
        ok = ok && certificates.ok &&
             server.Start("rest_server.py",
                          {"--port", std::to_string(TestHttpsPort()), "--cert", certificates.Pem("server"), "--key",
                           certificates.Key("server"), "--fixtures", (root / "fixtures.json").string(),
                           "--content-root", (root / "served").string()});
    }
    ~ClsLibrary()
    {
        server.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    ClsLocalServer server;
    bool ok = false;
};

ClsLibrary& Library()
{
    static ClsLibrary library;
    return library;
}

class ClsFinishCounter : public ClsDownloadManagerTarget
{
public:
    void OnDownloadFinished(ClsArrangement&) override { ++finished; }
    void OnDownloadFailed(ClsArrangement&) override { ++failed; }
    int finished = 0;
    int failed = 0;
};

// A fresh database and content folder, as before the first download.
bool PrepareRun(const ClsLibrary& library)
{
    std::error_code ignored;
    std::filesystem::remove_all(library.root / "content", ignored);
    std::filesystem::remove(library.root / "client.db", ignored);
    std::filesystem::copy_file(library.root / "template.db", library.root / "client.db");
    SetContentFolder((library.root / "content").string());
    ClsVariant host = ClsVariant::FromString(S("127.0.0.1"));
    return ClsDatabase::Instance().Open(S((library.root / "client.db").string()), 1000) &&
           ClsSettings::Instance().Set(S("data_host"), host);
}

void EndRun()
{
    ClsDataManager::DestroyInstance();
    ClsDownloadManager::DestroyInstance();
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
}

void BM_DownloadManager(benchmark::State& state)
{
    ClsLibrary& library = Library();
    if (!library.ok)
    {
        state.SkipWithError("no library or server");
        return;
    }
    double seconds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!PrepareRun(library))
        {
            state.SkipWithError("no database");
            break;
        }
        ClsFinishCounter counter;
        std::vector<ClsPointer<ClsArrangement>> wanted;
        for (int song = 1; song <= kSongs; ++song)
            wanted.push_back(SongArrangement(song));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ClsDownloadManager* manager = ClsDownloadManager::Instance();
        for (const ClsPointer<ClsArrangement>& arrangement : wanted)
            manager->QueueArrangement(arrangement);
        // A tight poll, as the core loop's wake-up gives.
        while (counter.finished + counter.failed < kSongs && counter.failed == 0 && PollSockets())
        {
        }
        seconds += SecondsSince(start);
        state.PauseTiming();
        if (counter.finished != kSongs) state.SkipWithError("a download failed");
        wanted.clear();
        EndRun();
        state.ResumeTiming();
    }
    state.counters["MiB_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSongs * kFiles * (kFileSize >> 20), benchmark::Counter::kIsRate);
    if (curlSeconds > 0) state.counters["x_curl"] = seconds / static_cast<double>(state.iterations()) / curlSeconds;
}

// curl fetching the same 160 files at once into files of their own; arg 0
// is its default number of connections, any other the most it may open.
void BM_CurlParallel(benchmark::State& state)
{
    ClsLibrary& library = Library();
    if (!library.ok)
    {
        state.SkipWithError("no library or server");
        return;
    }
    const std::filesystem::path out = library.root / "curl";
    const std::filesystem::path config = library.root / "curl.config";
    {
        std::ofstream file(config);
        const std::string base = "https://127.0.0.1:" + std::to_string(TestHttpsPort()) + "/content/";
        for (int song = 1; song <= kSongs; ++song)
            for (int f = 0; f < kFiles; ++f)
                file << "url = \"" << base << FileName(song, f) << "\"\noutput = \"" << (out / FileName(song, f)).string()
                     << "\"\n";
    }
    const std::string ca = ClsTestCertificates::Get().Pem("ca");
    const std::string most = std::to_string(state.range(0));
    double seconds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::error_code ignored;
        std::filesystem::remove_all(out, ignored);
        std::filesystem::create_directories(out);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::vector<const char*> argv = {"curl", "-sSf", "--no-progress-meter", "--parallel"};
        if (state.range(0) != 0)
        {
            argv.push_back("--parallel-max");
            argv.push_back(most.c_str());
        }
        for (const char* tail : {"--cacert", ca.c_str(), "-K", config.c_str()})
            argv.push_back(tail);
        argv.push_back(nullptr);
        pid_t child = -1;
        if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0)
        {
            state.SkipWithError("no curl");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        seconds += SecondsSince(start);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
    if (state.range(0) == 0) curlSeconds = seconds / static_cast<double>(state.iterations());
    state.counters["MiB_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSongs * kFiles * (kFileSize >> 20), benchmark::Counter::kIsRate);
}

// Arg 0: 0 a length, 1 a chunk size line; arg 1: the bytes each answer sends.
void WriteLies(const ClsLibrary& library, const benchmark::State& state, uint64_t stated)
{
    const std::string fault = std::string("lie ") + (state.range(0) != 0 ? "chunked " : "") + std::to_string(stated) +
                              " " + std::to_string(state.range(1));
    for (int file = 0; file < kFiles; ++file)
        std::ofstream(library.root / "served" / (FileName(kLyingSong, file) + ".fault")) << fault;
}

// Runs one lying case from a reset high-water mark; run returns false when
// it could not start.
void MeasureLies(benchmark::State& state, uint64_t stated, const std::function<bool()>& run)
{
    ClsLibrary& library = Library();
    if (!library.ok)
    {
        state.SkipWithError("no library or server");
        return;
    }
    WriteLies(library, state, stated);
    double peak = 0;
    for (auto _ : state)
    {
        const double before = ResidentMiB("VmRSS:");
        if (!ResetPeakResident())
        {
            state.SkipWithError("the peak cannot be reset");
            break;
        }
        if (!run())
        {
            state.SkipWithError("the run did not start");
            break;
        }
        peak = std::max(peak, ResidentMiB("VmHWM:") - before);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["sent_MiB"] = static_cast<double>(state.range(1)) / (1 << 20);
}

class ClsAnswerCounter : public ClsSocketHttpExchangeTarget
{
public:
    void OnHttpResponse(uint64_t, bool, const ClsHttpResponse*, uint8_t*, uint64_t, bool*) override { ++answered; }
    int answered = 0;
};

// Eight requests at once through the request pool, each retried as the
// pool retries a failure.
void BM_PoolLyingAnswers(benchmark::State& state)
{
    MeasureLies(state, kPoolLie, [] {
        ClsAnswerCounter counter;
        ClsSocketHttpExchange exchange;
        for (int file = 0; file < kFiles; ++file)
        {
            ClsHttpRequest request;
            request.method = S("GET");
            request.url.host = S("127.0.0.1");
            request.url.path = S("/content/" + FileName(kLyingSong, file));
            uint64_t id = 0;
            // A request that failed inside the call is answered all the same.
            if (!exchange.Submit(&counter, request, &id)) continue;
        }
        while (counter.answered < kFiles && PollSockets())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return counter.answered == kFiles;
    });
}

// One song whose eight files lie, through the download manager's chain.
void BM_DownloadManagerLyingFiles(benchmark::State& state)
{
    MeasureLies(state, kFileLie, [] {
        if (!PrepareRun(Library())) return false;
        ClsFinishCounter counter;
        ClsDownloadManager::Instance()->QueueArrangement(SongArrangement(kLyingSong));
        while (counter.finished + counter.failed == 0 && PollSockets())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EndRun();
        return true;
    });
}

} // namespace

BENCHMARK(BM_PoolLyingAnswers)
    ->ArgsProduct({{0, 1}, {5, 8 << 20}})
    ->ArgNames({"chunked", "sent"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_DownloadManagerLyingFiles)
    ->ArgsProduct({{0, 1}, {5, 8 << 20}})
    ->ArgNames({"chunked", "sent"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_CurlParallel)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DownloadManager)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
