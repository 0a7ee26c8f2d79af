// VP9 1080p at 30 frames a second: our decode, convert and scale into a
// renderer against `vpxdec --noblit` with the same thread count, both timed
// in CPU seconds (all threads). Then the decoder playing on its own timer:
// the share of one core it takes and how evenly its frames arrive. Last, the
// peak memory of a small file whose sizes state far more than its frames
// hold, against libvpx alone on the same frames.
#include "playback/VideoDecoder.h"
#include "playback/VideoFixtures.h"
#include "playback/VideoRenderer.h"
#include "playback/PictureFixtures.h"

#include <benchmark/benchmark.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int clipFrames = 90;
// The renderer's width; its height is the benchmark's argument: 1080 copies
// each frame as it is, 1200 (a WUXGA projector) scales every frame.
constexpr int32_t screenWidth = 1920;
constexpr int32_t scaledHeight = 1200;

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int Threads()
{
    return std::max(1, int(std::thread::hardware_concurrency()) - 1);
}

// Moving gradients and blocks at a broadcast-like bit rate. The same frames
// are muxed twice: stating 30 frames a second, and stating a rate so slow
// that the timer never ticks while the benchmark steps the decoder itself.
const std::string& Clip(bool playing)
{
    static std::string paths[2];
    if (!paths[playing].empty()) return paths[playing];
    VideoFixture video;
    video.width = 1920;
    video.height = 1080;
    video.frames = clipFrames;
    video.spacingMs = 1000.0 / 30;
    video.bitrateKbps = 4000;
    video.paint = [&](int n, std::vector<uint8_t>& rgba) {
        rgba.resize(size_t(video.width) * video.height * 4);
        uint8_t* pixel = rgba.data();
        for (int y = 0; y < video.height; ++y)
            for (int x = 0; x < video.width; ++x, pixel += 4)
            {
                pixel[0] = uint8_t((x + 8 * n) * 255 / 2400);
                pixel[1] = uint8_t((y + 4 * n) * 255 / 1400);
                pixel[2] = uint8_t(((x + 6 * n) / 96 + y / 96) % 3 * 90);
                pixel[3] = 255;
            }
    };
    static std::vector<std::string> frames = EncodeFrames(video);
    const auto folder = std::filesystem::temp_directory_path();
    video.frameRate = 0.001;
    paths[0] = (folder / "lumivox-bench-stepped.webm").string();
    WriteBytes(paths[0], MuxWebm(video, frames));
    video.frameRate = 30;
    paths[1] = (folder / "lumivox-bench-30fps.webm").string();
    WriteBytes(paths[1], MuxWebm(video, frames));
    return paths[playing];
}

void BM_OursDecodeConvertScale(benchmark::State& state)
{
    const ClsString path = ClsString::FromText(Clip(false).c_str());
    for (auto _ : state)
    {
        const double start = CpuSeconds(RUSAGE_SELF);
        ClsVideoDecoder decoder;
        ClsVideoRenderer renderer;
        if (!decoder.Open(path) || !renderer.SetSize(screenWidth, int32_t(state.range(0))))
            state.SkipWithError("open failed");
        renderer.SetDecoder(&decoder);
        renderer.Attach();
        for (int frame = 0; frame < clipFrames; ++frame)
            decoder.OnMessage(ClsVideoDecoder::frameTimerId, 0);
        renderer.Reset();
        decoder.Close();
        state.SetIterationTime(CpuSeconds(RUSAGE_SELF) - start);
    }
    state.counters["frames"] = clipFrames;
    state.counters["threads"] = Threads();
}

void BM_PeerVpxdecNoblit(benchmark::State& state)
{
    const std::string path = Clip(false);
    const std::string threads = "--threads=" + std::to_string(Threads());
    for (auto _ : state)
    {
        const double start = CpuSeconds(RUSAGE_CHILDREN);
        const char* argv[] = {"vpxdec", "--noblit", threads.c_str(), path.c_str(), nullptr};
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, "vpxdec", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("vpxdec failed (Debian's vpx-tools)");
        state.SetIterationTime(CpuSeconds(RUSAGE_CHILDREN) - start);
    }
    state.counters["frames"] = clipFrames;
    state.counters["threads"] = Threads();
}

// Plays on the decoder's own 30 frames a second timer: first alone, for the
// share of one core it takes; then with a watcher that notes when each new
// frame reaches the front store, for the spacing of the frames.
void BM_OursPlaying30fps(benchmark::State& state)
{
    const ClsString path = ClsString::FromText(Clip(true).c_str());
    for (auto _ : state)
    {
        ClsVideoDecoder decoder;
        ClsVideoRenderer renderer;
        if (!decoder.Open(path) || !renderer.SetSize(screenWidth, scaledHeight)) state.SkipWithError("open failed");
        renderer.SetDecoder(&decoder);
        const auto began = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds(RUSAGE_SELF);
        renderer.Attach();
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

        std::vector<double> arrivals;
        arrivals.reserve(400);
        const uint8_t* shown = nullptr;
        const auto watched = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - watched < std::chrono::seconds(6))
        {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ClsVideoFrameBuffer& front = renderer.Frames()->front;
            std::lock_guard lock(front.mutex);
            if (front.surface.pixels == shown) continue;
            shown = front.surface.pixels;
            arrivals.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - watched).count());
        }
        renderer.Reset();
        std::vector<double> gaps;
        for (size_t i = 2; i < arrivals.size(); ++i) // the first gap is cut by the watch's start
            gaps.push_back(arrivals[i] - arrivals[i - 1]);
        double mean = 0;
        for (double gap : gaps)
            mean += gap / double(gaps.size());
        double variance = 0;
        double worst = 0;
        for (double gap : gaps)
        {
            variance += (gap - mean) * (gap - mean) / double(gaps.size());
            worst = std::max(worst, std::abs(gap - mean));
        }
        state.counters["core_percent"] = 100 * cpu / wall;
        state.counters["fps_shown"] = double(arrivals.size()) / 6;
        state.counters["gap_mean_ms"] = mean;
        state.counters["gap_stddev_ms"] = std::sqrt(variance);
        state.counters["gap_worst_dev_ms"] = worst;
        state.SetIterationTime(wall);
    }
}

// 16 x 16 frames in a track stating 16368 x 15343, the second chunk led by
// a hidden intra-only frame of 24 bytes stating 4096 x 2304: about 700
// bytes, as found.
const std::vector<std::string>& StatedSizeFrames()
{
    static std::vector<std::string> frames;
    if (!frames.empty()) return frames;
    VideoFixture video;
    video.width = video.height = 16;
    frames = EncodeFrames(video);
    frames[1] = Superframe({StatedSizeFrame(true, 4096, 2304), frames[1]});
    return frames;
}

const std::string& StatedSizeClip()
{
    static std::string path;
    if (!path.empty()) return path;
    VideoFixture video;
    video.width = video.height = 16;
    video.headerWidth = 16368;
    video.headerHeight = 15343;
    video.frameRate = 0.001;
    path = (std::filesystem::temp_directory_path() / "lumivox-bench-stated-size.webm").string();
    WriteBytes(path, MuxWebm(video, StatedSizeFrames()));
    return path;
}

struct ChildCost
{
    double peakMb;
    double cpuSeconds;
};

// The work run in a child process: the child's peak resident memory and
// its CPU seconds, all threads.
ChildCost InChild(const std::function<void()>& work)
{
    const pid_t child = fork();
    if (child == 0)
    {
        work();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return {-1, -1};
    return {double(usage.ru_maxrss) / 1024,
            double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
}

// Ours opening the file and stepping through every frame, against libvpx
// alone decoding the same chunks with the same thread count, each in its
// own child; a child that does nothing gives the memory both start from.
void BM_StatedSizePeakAgainstLibvpx(benchmark::State& state)
{
    const ClsString path = ClsString::FromText(StatedSizeClip().c_str());
    const std::vector<std::string>& frames = StatedSizeFrames();
    for (auto _ : state)
    {
        const ChildCost start = InChild([] {});
        const ChildCost ours = InChild([&] {
            ClsVideoDecoder decoder;
            if (!decoder.Open(path)) _exit(1);
            for (size_t frame = 0; frame < frames.size(); ++frame)
                decoder.OnMessage(ClsVideoDecoder::frameTimerId, 0);
        });
        const ChildCost alone = InChild([&] {
            vpx_codec_dec_cfg_t config{};
            config.threads = unsigned(Threads());
            vpx_codec_ctx_t codec;
            if (vpx_codec_dec_init(&codec, vpx_codec_vp9_dx(), &config, 0) != VPX_CODEC_OK) _exit(1);
            for (const std::string& chunk : frames)
            {
                vpx_codec_decode(&codec, reinterpret_cast<const uint8_t*>(chunk.data()), unsigned(chunk.size()),
                                 nullptr, 0);
                vpx_codec_iter_t iter = nullptr;
                while (vpx_codec_get_frame(&codec, &iter) != nullptr)
                {
                }
            }
            vpx_codec_destroy(&codec);
        });
        if (start.peakMb < 0 || ours.peakMb < 0 || alone.peakMb < 0) state.SkipWithError("a child failed");
        state.counters["ours_mb"] = ours.peakMb - start.peakMb;
        state.counters["libvpx_mb"] = alone.peakMb - start.peakMb;
        state.counters["ratio"] = (ours.peakMb - start.peakMb) / (alone.peakMb - start.peakMb);
        state.counters["ours_cpu_s"] = ours.cpuSeconds;
        state.counters["libvpx_cpu_s"] = alone.cpuSeconds;
        state.SetIterationTime(ours.cpuSeconds);
    }
    state.counters["file_bytes"] = double(std::filesystem::file_size(StatedSizeClip()));
}

} // namespace

BENCHMARK(BM_OursDecodeConvertScale)->Arg(1080)->Arg(scaledHeight)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PeerVpxdecNoblit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OursPlaying30fps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StatedSizePeakAgainstLibvpx)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
