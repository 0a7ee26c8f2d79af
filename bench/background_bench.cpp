// The background loader's work on the core thread: taking a fetched 20 MB
// picture from the content server (receive, store as a part file, verify by
// loading, rename), and scaling a 4K picture to 1080p for two views of one
// size, shared by the loader, beside a scale for each view.
#include "LocalServer.h"
#include "TestHooks.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "net/Socket.h"
#include "platform/ContentFolder.h"
#include "platform/TempFolder.h"
#include "playback/BackgroundHelper.h"
#include "playback/PictureFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>

namespace
{

ClsString Text(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

// Noise, so that the JPEG stays large.
bool WriteNoiseJpeg(const std::string& path, int32_t width, int32_t height)
{
    ClsSurface picture;
    if (!picture.Create(width, height)) return false;
    std::minstd_rand random(7);
    for (int64_t i = 0; i < picture.size; ++i)
        picture.pixels[i] = static_cast<uint8_t>(random());
    return SaveJpegImage(Text(path), picture);
}

struct Content
{
    Content()
    {
        std::filesystem::create_directories(local.Path() + "visual");
        SetContentFolder(local.Path());
        ok = ClsDatabase::Instance().Open(Text(local.Path() + "client.db"), 1000);
        ClsVariant host = ClsVariant::FromString(Text("127.0.0.1"));
        ok = ok && ClsSettings::Instance().Set(Text("data_host"), host);
        ok = ok && WriteNoiseJpeg(served.Path() + "big.jpg", 6000, 4000);
        ok = ok && WriteNoiseJpeg(local.Path() + "visual/4k.jpg", 3840, 2160);
        ok = ok && server.Start("content_server.py",
                                {"--port", std::to_string(TestHttpPort()), "--root", served.Path()});
    }

    ClsTempFolder local;
    ClsTempFolder served;
    ClsLocalServer server;
    bool ok = false;
};

Content& Shared()
{
    static Content content;
    return content;
}

// Only the time spent inside the socket poll counts: that is the core
// thread's, the rest is the server's and the network's.
void BM_TakeFetchedPicture(benchmark::State& state)
{
    Content& content = Shared();
    if (!content.ok) return state.SkipWithError("the content server did not start");
    state.counters["MB"] = double(std::filesystem::file_size(content.served.Path() + "big.jpg")) / 1e6;
    for (auto _ : state)
    {
        std::filesystem::remove(content.local.Path() + "visual/big.jpg");
        ClsBackgroundHelper loader;
        if (!loader.LoadPicture(Text("big.jpg"), true)) return state.SkipWithError("no fetch");
        std::chrono::duration<double> core{0};
        while (loader.IsFetching())
        {
            const auto start = std::chrono::steady_clock::now();
            if (!PollSockets()) return state.SkipWithError("poll failed");
            core += std::chrono::steady_clock::now() - start;
        }
        if (!loader.IsReady()) return state.SkipWithError("not loaded");
        state.SetIterationTime(core.count());
    }
}
BENCHMARK(BM_TakeFetchedPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same picture read from the content folder: the load that the fetch
// repeats to verify the body.
void BM_LoadStoredPicture(benchmark::State& state)
{
    Content& content = Shared();
    if (!content.ok) return state.SkipWithError("no content");
    std::filesystem::copy_file(content.served.Path() + "big.jpg", content.local.Path() + "visual/stored.jpg",
                               std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state)
    {
        ClsBackgroundHelper loader;
        if (!loader.LoadPicture(Text("stored.jpg"), false)) return state.SkipWithError("not loaded");
    }
}
BENCHMARK(BM_LoadStoredPicture)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScaleForTwoViewsShared(benchmark::State& state)
{
    Content& content = Shared();
    ClsBackgroundHelper loader;
    if (!content.ok || !loader.LoadPicture(Text("4k.jpg"), false)) return state.SkipWithError("no picture");
    for (auto _ : state)
    {
        ClsPointer<const ClsSurface> first = loader.ScaledPicture(1920, 1080, 1);
        ClsPointer<const ClsSurface> second = loader.ScaledPicture(1920, 1080, 1);
        benchmark::DoNotOptimize(second->pixels);
    }
}
BENCHMARK(BM_ScaleForTwoViewsShared)->Unit(benchmark::kMillisecond);

void BM_ScaleForTwoViewsEach(benchmark::State& state)
{
    Content& content = Shared();
    ClsBackgroundHelper loader;
    if (!content.ok || !loader.LoadPicture(Text("4k.jpg"), false)) return state.SkipWithError("no picture");
    for (auto _ : state)
        for (int view = 0; view < 2; ++view)
        {
            ClsSurface scaled;
            if (!scaled.ScaleFrom(loader.Picture(), 1920, 1080, 1)) return state.SkipWithError("no scale");
            benchmark::DoNotOptimize(scaled.pixels);
        }
}
BENCHMARK(BM_ScaleForTwoViewsEach)->Unit(benchmark::kMillisecond);

} // namespace
