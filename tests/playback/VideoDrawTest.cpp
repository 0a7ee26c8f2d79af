// A display list showing a video is rendered on its display's thread while
// the core thread may throw away the view that showed the video, with its
// renderer and decoder, at any moment.
#include "playback/VideoTestSupport.h"
#include "graphics/Draw.h"
#include "graphics/PictureDraw.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{

constexpr int32_t viewWidth = 64;
constexpr int32_t viewHeight = 32;

// Builds a list of one video draw that reads the renderer's frames, the way a view hands its
// display list to the display thread.
std::unique_ptr<ClsViewDraw> VideoList(const ClsVideoRenderer& renderer)
{
    auto list = std::make_unique<ClsViewDraw>(ClsAnimatedValue(1), ClsAnimatedValue(0), ClsAnimatedValue(0),
                                              ClsAnimatedValue(viewWidth), ClsAnimatedValue(viewHeight));
    auto* video = new ClsVideoDraw;
    // The draw keeps the renderer's frames, not the renderer, which is destroyed below while the
    // list still renders.
    video->frames = renderer.Frames();
    video->frameDelay = ClsVideoDraw::FrameDelayFor(renderer.FrameRate());
    list->AddDraw(video);
    return list;
}

TEST(VideoDrawTest, AListOutlivesTheVideoItShows)
{
    ClsTempFolder folder;
    VideoFixture video;
    // At 200 frames a second, frames change quickly and the delay is expected to be 5 ms.
    video.frameRate = 200;
    auto decoder = std::make_unique<ClsVideoDecoder>();
    ASSERT_TRUE(decoder->Open(Text(WriteVideoFile(folder, video))));
    auto renderer = std::make_unique<ClsVideoRenderer>();
    AttachRenderer(*renderer, *decoder, viewWidth, viewHeight);
    const std::unique_ptr<ClsViewDraw> list = VideoList(*renderer);

    std::atomic<int> renders = 0;
    std::atomic<int> framesSeen = 0;
    std::atomic<bool> stop = false;
    std::atomic<int32_t> delay = 0;
    // Told of every render, so the waits below look again after each.
    ClsNotices rendered;
    // Stands in for the display's thread, rendering without pause until told to stop.
    std::thread renderThread([&] {
        ClsSurface frameBuffer;
        ASSERT_TRUE(frameBuffer.Create(viewWidth, viewHeight));
        int lastNumber = -1;
        while (!stop)
        {
            ClsRect dirty;
            int32_t nextFrameMs = 0;
            list->Render(frameBuffer, 255, frameBuffer.Bounds(), dirty, nextFrameMs);
            delay = nextFrameMs;
            // Each picture carries its frame number; a change of number counts as one more frame
            // seen.
            const int number = ReadFrameNumber(frameBuffer.pixels, viewWidth, viewHeight, frameBuffer.stride);
            if (number != lastNumber) ++framesSeen;
            lastNumber = number;
            ++renders;
            rendered.Notify();
        }
    });
    const auto until = [&](const std::function<bool()>& condition)
    { return rendered.WaitUntil(condition, std::chrono::steady_clock::now() + std::chrono::seconds(20)); };
    // Three distinct frames show the video is playing before it is torn down.
    ASSERT_TRUE(until([&] { return framesSeen >= 3; }));
    // Renderer and decoder are destroyed while the render thread keeps drawing, as the core thread
    // may do at any moment.
    renderer.reset();
    decoder.reset();
    const int rendersBefore = renders;
    // Twenty more renders must complete after the teardown, without crashing or hanging.
    EXPECT_TRUE(until([&] { return renders >= rendersBefore + 20; }));
    stop = true;
    renderThread.join();
    // The last render after the teardown still reports the 5 ms delay derived from 200 frames a
    // second.
    EXPECT_EQ(delay, 5);
}

} // namespace
