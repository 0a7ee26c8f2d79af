#include "platform/TempFolder.h"
#include "playback/PictureFixtures.h"
#include "playback/SourceTestSupport.h"
#include "playback/VideoTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

VideoFixture HandStepped()
{
    VideoFixture video;
    video.frameRate = handSteppedRate;
    return video;
}

TEST(VideoDecoderTest, OpenRefusesWhatIsNoPlayableVideo)
{
    ClsTempFolder folder;
    const std::string good = ReadWholeFile(WriteVideoFile(folder, HandStepped()));
    std::string otherCodec = good;
    otherCodec.replace(otherCodec.find("V_VP9"), 5, "V_AV1");
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", std::string(500, 't')},
        {"no VP8 or VP9 track", otherCodec},
        {"cut inside the header", good.substr(0, 30)},
    };
    ClsVideoDecoder decoder;
    EXPECT_FALSE(decoder.Open(Text(folder.Path() + "missing.webm")));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "bad.webm";
        WriteBytes(path, c.bytes);
        EXPECT_FALSE(decoder.Open(Text(path)));
        EXPECT_FALSE(decoder.IsOpen());
    }
}

std::string EbmlSize(uint64_t size)
{
    std::string bytes(1, '\x01');
    for (int shift = 48; shift >= 0; shift -= 8)
        bytes += char(size >> shift & 0xFF);
    return bytes;
}

// libwebm would read the document type into a string of the size its header
// states, a terabyte, from a file of 30 bytes.
TEST(VideoDecoderTest, ElementClaimingMoreThanTheFileHoldsIsNotAllocated)
{
    ClsTempFolder folder;
    const uint64_t terabyte = uint64_t(1) << 40;
    const std::string path = folder.Path() + "liar.webm";
    WriteBytes(path, "\x1A\x45\xDF\xA3" + EbmlSize(terabyte + 13) + "\x42\x82" + EbmlSize(terabyte) + "webm");
    ClsVideoDecoder decoder;
    EXPECT_FALSE(decoder.Open(Text(path)));
}

TEST(VideoDecoderTest, FrameRateComesFromTheHeaderOrTheBlockSpacing)
{
    const struct
    {
        double stated;
        double spacingMs;
        int frames;
        double rate;
        int32_t intervalMs;
    } cases[] = {
        {24, 40, 5, 24, 41},
        {0, 40, 40, 25, 40},
        {0, 1000.0 / 30, 40, 30, 33},
        {0, 40, 1, 0, 40}, // one frame gives no spacing: 25 frames a second
    };
    ClsTempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.spacingMs) + " ms, stated " + std::to_string(c.stated));
        VideoFixture video;
        video.frameRate = c.stated;
        video.spacingMs = c.spacingMs;
        video.frames = c.frames;
        video.width = 16;
        video.height = 16;
        ClsVideoDecoder decoder;
        ASSERT_TRUE(decoder.Open(Text(WriteVideoFile(folder, video))));
        EXPECT_NEAR(decoder.FrameRate(), c.rate, 0.05);
        EXPECT_EQ(decoder.FrameIntervalMs(), c.intervalMs);
    }
}

TEST(VideoDecoderTest, LoopSeamNeitherRepeatsNorSkipsAFrame)
{
    const struct
    {
        const char* name;
        bool vp9;
        bool audioTrackFirst;
    } cases[] = {{"VP8", false, false}, {"VP9", true, false}, {"VP9 after an audio track", true, true}};
    ClsTempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VideoFixture video = HandStepped();
        video.vp9 = c.vp9;
        video.audioTrackFirst = c.audioTrackFirst;
        ClsVideoDecoder decoder;
        ASSERT_TRUE(decoder.Open(Text(WriteVideoFile(folder, video))));
        ClsVideoRenderer renderer;
        AttachRenderer(renderer, decoder, 64, 32);
        ExpectFrameNumbers(decoder, renderer, 25, video.frames);
        renderer.Reset();
    }
}

// Open reads only the headers: damage further on cannot refuse the file, and
// the frames before it play in a loop.
TEST(VideoDecoderTest, FileCutInItsThirdClusterPlaysTheFramesBeforeTheCut)
{
    ClsTempFolder folder;
    const std::string path = WriteVideoFile(folder, HandStepped());
    std::string bytes = ReadWholeFile(path);
    const std::string cluster("\x1F\x43\xB6\x75", 4);
    size_t third = bytes.find(cluster, bytes.find(cluster, bytes.find(cluster) + 1) + 1);
    ASSERT_NE(third, std::string::npos);
    WriteBytes(path, bytes.substr(0, third + 40));
    ClsVideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(Text(path)));
    ClsVideoRenderer renderer;
    AttachRenderer(renderer, decoder, 64, 32);
    ExpectFrameNumbers(decoder, renderer, 20, 8);
}

struct Rgb
{
    uint8_t red, green, blue;
};

TEST(VideoDecoderTest, SolidColoursKeepTheirChannelOrder)
{
    const Rgb colours[] = {{220, 30, 30}, {30, 220, 30}, {30, 30, 220}, {200, 160, 40}};
    ClsTempFolder folder;
    for (const bool i444 : {false, true})
    {
        SCOPED_TRACE(i444 ? "4:4:4" : "4:2:0");
        VideoFixture video = HandStepped();
        video.frames = 4;
        video.i444 = i444;
        video.paint = [&](int n, std::vector<uint8_t>& rgba) {
            rgba.clear();
            for (int i = 0; i < video.width * video.height; ++i)
                rgba.insert(rgba.end(), {colours[n].red, colours[n].green, colours[n].blue, 255});
        };
        ClsVideoDecoder decoder;
        ASSERT_TRUE(decoder.Open(Text(WriteVideoFile(folder, video))));
        ClsVideoRenderer renderer;
        AttachRenderer(renderer, decoder, 8, 8);
        for (const Rgb& colour : colours)
        {
            StepFrame(decoder);
            ReadFront(renderer, [&](const ClsSurface& surface) {
                const uint8_t* pixel = surface.DevicePixel(4, 4);
                EXPECT_NEAR(pixel[0], colour.red, 8);
                EXPECT_NEAR(pixel[1], colour.green, 8);
                EXPECT_NEAR(pixel[2], colour.blue, 8);
                EXPECT_EQ(pixel[3], 255);
                return 0;
            });
        }
    }
}

TEST(VideoDecoderTest, FramesSmallerThanTheHeaderSaysAreShownWhole)
{
    ClsTempFolder folder;
    VideoFixture video = HandStepped();
    video.headerWidth = 256;
    video.headerHeight = 128;
    ClsVideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(Text(WriteVideoFile(folder, video))));
    ClsVideoRenderer renderer;
    AttachRenderer(renderer, decoder, 128, 32);
    ExpectFrameNumbers(decoder, renderer, 6, video.frames);
}

VideoFixture SmallTrack()
{
    VideoFixture track = HandStepped();
    track.width = 16;
    track.height = 16;
    return track;
}

// A file of the track's frames (some chunk replaced), opened and shown to a
// renderer of the given size for one frame step.
struct FirstStep
{
    FirstStep(const std::string& path, const std::vector<std::string>& frames, int32_t width, int32_t height,
              const VideoFixture& track = SmallTrack())
    {
        WriteBytes(path, MuxWebm(track, frames));
        opened = decoder.Open(Text(path));
        AttachRenderer(renderer, decoder, width, height);
        StepFrame(decoder);
    }

    ClsVideoDecoder decoder;
    ClsVideoRenderer renderer;
    bool opened = false;
};

// Every frame libvpx would make a picture for has its size checked before
// any of its chunk is decoded, whatever its kind or its place in a
// superframe: in a 16 x 16 track, each first chunk here holds a frame of
// 64 x 32 (after a 16 x 16 key frame but the first). Decoding it would have
// the decoder work on a picture nobody asked for: it is refused, the video
// stops and the log says why.
TEST(VideoDecoderTest, FramesLargerThanTheirTrackAreRefused)
{
    const std::vector<std::string> small = EncodeFrames(SmallTrack());
    const std::vector<std::string> big = EncodeFrames(HandStepped());
    const struct
    {
        const char* name;
        std::string chunk;
    } cases[] = {
        {"a key frame", big[0]},
        {"the second key frame of a superframe", Superframe({small[0], big[0]})},
        {"a hidden intra-only frame of a superframe", Superframe({small[0], StatedSizeFrame(true, 64, 32)})},
        {"an inter frame of a superframe", Superframe({small[0], StatedSizeFrame(false, 64, 32)})},
    };
    ClsTempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClsLogCapture log;
        std::vector<std::string> frames = small;
        frames[0] = c.chunk;
        FirstStep video(folder.Path() + "large.webm", frames, 16, 16);
        ASSERT_TRUE(video.opened);
        EXPECT_FALSE(video.decoder.IsPlaying());
        EXPECT_EQ(ReadFront(video.renderer, [](const ClsSurface& surface)
                            { return surface.HasPixels() ? surface.DevicePixel(8, 8)[3] : 0; }),
                  0);
        EXPECT_NE(log.Take().find("64 x 32"), std::string::npos);
    }
}

// The heap's peak while libvpx alone, with the decoder's thread count and
// nothing else set, decodes the chunks once.
int64_t LibvpxAlonePeak(const std::vector<std::string>& chunks)
{
    EXPECT_TRUE(StartHeapPeak());
    vpx_codec_dec_cfg_t config{};
    config.threads = std::max(1u, std::thread::hardware_concurrency() - 1);
    vpx_codec_ctx_t codec;
    EXPECT_EQ(vpx_codec_dec_init(&codec, vpx_codec_vp9_dx(), &config, 0), VPX_CODEC_OK);
    for (const std::string& chunk : chunks)
    {
        vpx_codec_decode(&codec, reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<unsigned>(chunk.size()),
                         nullptr, 0);
        vpx_codec_iter_t iter = nullptr;
        while (vpx_codec_get_frame(&codec, &iter) != nullptr)
        {
        }
    }
    vpx_codec_destroy(&codec);
    return HeapPeakSinceStart();
}

// A track's header may state any size, and a frame of a few bytes may state
// a picture as large as its track allows: the decoder costs what libvpx
// alone costs on the same frames, within twice, not what the sizes promise.
// Here a 16 x 16 video in a track of 16368 x 15343, and the same with a
// hidden intra-only frame of 24 bytes stating 4096 x 2304 (as found).
TEST(VideoDecoderTest, StatedSizesCostWhatLibvpxAloneSpendsOnTheFrames)
{
    if (!StartHeapPeak()) GTEST_SKIP() << "only a sanitizer's allocator reports the heap's peak";
    VideoFixture track = SmallTrack();
    track.headerWidth = 16368;
    track.headerHeight = 15343;
    const std::vector<std::string> small = EncodeFrames(track);
    std::vector<std::string> stated = small;
    stated[1] = Superframe({StatedSizeFrame(true, 4096, 2304), small[1]});
    const struct
    {
        const char* name;
        const std::vector<std::string>& frames;
    } cases[] = {{"small frames", small}, {"a hidden frame stating 4096 x 2304", stated}};
    // The file's parser, the renderer and the rest that no size changes.
    constexpr int64_t fixedCost = 1 << 20;
    ClsTempFolder folder;
    const std::string path = folder.Path() + "stated.webm";
    for (const auto& [name, frames] : cases)
    {
        SCOPED_TRACE(name);
        const int64_t alone = LibvpxAlonePeak(frames);
        ASSERT_TRUE(StartHeapPeak());
        {
            FirstStep video(path, frames, 16, 16, track);
            ASSERT_TRUE(video.opened);
            for (size_t step = 1; step < frames.size(); ++step)
                StepFrame(video.decoder);
        }
        EXPECT_LE(HeapPeakSinceStart(), 2 * alone + fixedCost) << "libvpx alone: " << alone;
    }
}

// Without a superframe index, libvpx decodes on into whatever follows a
// frame's data in its chunk: a 64 x 32 key frame (showing number 5) packed
// behind the 16 x 16 one (number 0) is never decoded, and the 16 x 16
// picture is shown.
TEST(VideoDecoderTest, AFramePackedBehindAnotherWithoutAnIndexIsNotDecoded)
{
    std::vector<std::string> frames = EncodeFrames(SmallTrack());
    VideoFixture large = HandStepped();
    large.paint = [&](int, std::vector<uint8_t>& rgba) { PaintFrameNumber(5, large.width, large.height, rgba); };
    frames[0] += EncodeFrames(large)[0];
    ClsTempFolder folder;
    FirstStep video(folder.Path() + "packed.webm", frames, 64, 32);
    ASSERT_TRUE(video.opened);
    EXPECT_EQ(FrontNumber(video.renderer), 0);
}

// Files that open but have nothing to show: the first tick finds that out
// and stops the timer instead of spinning on the decoder's thread.
TEST(VideoDecoderTest, NothingToShowStopsTheFrameTimer)
{
    ClsTempFolder folder;
    std::vector<std::pair<const char*, std::string>> files;
    VideoFixture noClusters;
    noClusters.clusters = false;
    files.emplace_back("no clusters", MuxWebm(noClusters, {}));
    VideoFixture garbage;
    files.emplace_back("frames that do not decode",
                       MuxWebm(garbage, std::vector<std::string>(6, std::string(90, 'g'))));
    // One deadline for all the files: a decoder that never stops fails the
    // case in seconds, not in a full wait per file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE(name);
        const std::string path = folder.Path() + "still.webm";
        WriteBytes(path, bytes);
        ClsVideoDecoder decoder;
        ASSERT_TRUE(decoder.Open(Text(path)));
        ClsVideoRenderer renderer;
        AttachRenderer(renderer, decoder, 16, 16);
        EXPECT_TRUE(WaitForFrameSteps([&] { return !decoder.IsPlaying(); }, deadline));
        EXPECT_EQ(ReadFront(renderer, [](const ClsSurface& surface) { return surface.DevicePixel(8, 8)[3]; }), 0);
    }
}

// Each stream's colours come out through the matrix and range it states:
// BT.709, and full range, differ from the BT.601 limited range of a stream
// that states nothing by up to 15 levels on these colours.
TEST(VideoDecoderTest, ColoursFollowTheStreamsMatrixAndRange)
{
    ClsTempFolder folder;
    const struct
    {
        const char* name;
        int colourSpace;
        bool fullRange;
        int red, green, blue;
    } cases[] = {
        {"unstated", 0, false, 213, 66, 0},
        {"BT.709", 2, false, 227, 74, 0},
        {"full range", 0, true, 201, 72, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VideoFixture video = HandStepped();
        video.colourSpace = c.colourSpace;
        video.fullRange = c.fullRange;
        video.solidY = 100;
        video.solidU = 60;
        video.solidV = 200;
        video.frames = 2;
        ClsVideoDecoder decoder;
        ASSERT_TRUE(decoder.Open(Text(WriteVideoFile(folder, video))));
        ClsVideoRenderer renderer;
        AttachRenderer(renderer, decoder, 64, 32);
        StepFrame(decoder);
        const std::vector<int> pixel = ReadFront(renderer,
                                                 [](const ClsSurface& surface)
                                                 {
                                                     const uint8_t* p = surface.DevicePixel(32, 16);
                                                     return std::vector<int>{p[0], p[1], p[2], p[3]};
                                                 });
        EXPECT_NEAR(pixel[0], c.red, 4);
        EXPECT_NEAR(pixel[1], c.green, 4);
        EXPECT_NEAR(pixel[2], c.blue, 4);
        EXPECT_EQ(pixel[3], 255);
        renderer.Reset();
    }
}

// 10-bit VP9 is shown, not black: its mid grey (512 of 1023, limited range)
// comes out at about 130.
TEST(VideoDecoderTest, TenBitFramesAreShown)
{
    if (!EncodesTenBit()) GTEST_SKIP() << "this libvpx encodes no 10-bit VP9";
    ClsTempFolder folder;
    VideoFixture video = HandStepped();
    video.tenBit = true;
    video.frames = 3;
    ClsVideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(Text(WriteVideoFile(folder, video))));
    ClsVideoRenderer renderer;
    AttachRenderer(renderer, decoder, 64, 32);
    StepFrame(decoder);
    const std::vector<int> pixel = ReadFront(renderer,
                                             [](const ClsSurface& surface)
                                             {
                                                 const uint8_t* p = surface.DevicePixel(32, 16);
                                                 return std::vector<int>{p[0], p[1], p[2], p[3]};
                                             });
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[c], 130, 4) << c;
    EXPECT_EQ(pixel[3], 255);
    renderer.Reset();
}

// Adds to the 8-byte size of the element whose id starts at idAt.
void GrowElement(std::string& bytes, size_t idAt, size_t idLength, uint64_t more)
{
    ASSERT_NE(idAt, std::string::npos);
    const size_t sizeAt = idAt + idLength + 1;
    uint64_t size = 0;
    for (size_t k = 0; k < 7; ++k)
        size = size << 8 | uint8_t(bytes[sizeAt + k]);
    size += more;
    for (size_t k = 0; k < 7; ++k)
        bytes[sizeAt + k] = char(size >> (48 - 8 * k) & 0xFF);
}

// Frames that do not decode, and a cluster that ends one byte into an
// element's header, at the end of the file: the first frame step meets the
// end twice (before and after starting again), and every later step must
// find the file ended once more, not feed libwebm's parser past its end
// (its assertion ends the process, so the steps run in a process of their
// own).
TEST(VideoDecoderTest, AClusterEndingInsideAnElementHeaderEndsEveryFrameStep)
{
    ClsTempFolder folder;
    std::string bytes = MuxWebm(VideoFixture{}, std::vector<std::string>(2, std::string(60, 'g')));
    bytes += '\x68'; // the first byte of a two-byte id
    GrowElement(bytes, bytes.rfind("\x18\x53\x80\x67"), 4, 1);
    GrowElement(bytes, bytes.rfind("\x1F\x43\xB6\x75"), 4, 1);
    const std::string path = folder.Path() + "cut.webm";
    WriteBytes(path, bytes);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ClsVideoDecoder decoder;
            if (!decoder.Open(Text(path))) std::exit(2);
            for (int step = 0; step < 12; ++step)
                StepFrame(decoder);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VideoDecoderTest, RemovingARendererThatIsNotAttachedChangesNothing)
{
    ClsTempFolder folder;
    ClsVideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(Text(WriteVideoFile(folder, HandStepped()))));
    ClsVideoRenderer attached;
    attached.SetDecoder(&decoder);
    attached.Attach();
    ClsVideoRenderer stranger;
    EXPECT_FALSE(decoder.RemoveRenderer(&stranger));
    EXPECT_TRUE(decoder.IsPlaying());
    EXPECT_TRUE(decoder.RemoveRenderer(&attached));
    EXPECT_FALSE(decoder.IsPlaying());
    EXPECT_FALSE(decoder.RemoveRenderer(&attached));
}

} // namespace
