/*
 * Checks ClsVideoRenderer and ClsVideoFrameStore against fixture videos whose frames carry their
 * own number. The fixture opens a decoder on a ten-frame file and attaches renderers at chosen
 * sizes. It then takes frame steps by hand, or lets the timer run, and reads the number back from
 * the front surface under its mutex. One test copies the front frame on a second thread while the
 * renderer and decoder are torn down. It checks that a counted store reference keeps the frames
 * alive and that the frames are emptied on reset.
 */
#include "playback/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class VideoRendererTest : public ::testing::Test
{
protected:
    void Open(double frameRate)
    {
        VideoFixture video;
        video.frameRate = frameRate;
        video.frames = 10;
        // WriteVideoFile puts the file in the test's temporary folder, and the fixture stops here
        // if the decoder cannot open it.
        ASSERT_TRUE(decoder.Open(Text(WriteVideoFile(folder, video))));
    }
    void Attach(ClsVideoRenderer& renderer, int32_t width, int32_t height)
    {
        AttachRenderer(renderer, decoder, width, height);
    }
    void Step() { StepFrame(decoder); }

    ClsTempFolder folder;
    ClsVideoDecoder decoder;
};

int32_t FrontWidth(const ClsVideoRenderer& renderer)
{
    return ReadFront(renderer, [](const ClsSurface& surface) { return surface.right; });
}

TEST_F(VideoRendererTest, TwoRenderersOfDifferentSizesEachReceiveEveryFrame)
{
    Open(handSteppedRate);
    ClsVideoRenderer wide;
    ClsVideoRenderer small;
    Attach(wide, 320, 40);
    Attach(small, 24, 6);
    // Fourteen steps over ten frames go past the end. Steps 10 to 13 show frames 0 to 3 again, so
    // playback wraps, and both renderers see each frame.
    for (int step = 0; step < 14; ++step)
    {
        Step();
        ASSERT_EQ(FrontNumber(wide), step % 10);
        ASSERT_EQ(FrontNumber(small), step % 10);
    }
    EXPECT_EQ(FrontWidth(wide), 320);
    EXPECT_EQ(FrontWidth(small), 24);
}

TEST_F(VideoRendererTest, SetSizeKeepsThePictureScaledUntilTheNextFrame)
{
    Open(handSteppedRate);
    ClsVideoRenderer renderer;
    Attach(renderer, 64, 32);
    Step();
    Step();
    ASSERT_EQ(FrontNumber(renderer), 1);
    // The pixel pointer is kept so the test can check that resizing to the same size keeps the
    // same buffer.
    const uint8_t* before = ReadFront(renderer, [](const ClsSurface& surface) { return surface.pixels; });

    ASSERT_TRUE(renderer.SetSize(64, 32));
    EXPECT_EQ(ReadFront(renderer, [](const ClsSurface& surface) { return surface.pixels; }), before);
    EXPECT_EQ(FrontNumber(renderer), 1);

    ASSERT_TRUE(renderer.SetSize(160, 20));
    EXPECT_EQ(FrontWidth(renderer), 160);
    EXPECT_EQ(FrontNumber(renderer), 1);
    ClsVideoFrameBuffer& back = renderer.Frames()->back;
    {
        std::lock_guard lock(back.mutex);
        EXPECT_EQ(back.Width(), 160);
        // At x = 100 the back buffer's alpha is 0, so the resized back buffer is empty until the
        // next frame is published into it.
        EXPECT_EQ(back.surface.DevicePixel(100, 10)[3], 0);
    }
    for (int step = 2; step < 5; ++step)
    {
        Step();
        ASSERT_EQ(FrontNumber(renderer), step);
        ASSERT_EQ(FrontWidth(renderer), 160);
    }
    // A negative width is refused and leaves the front picture at its last valid width.
    EXPECT_FALSE(renderer.SetSize(-1, 20));
    EXPECT_EQ(FrontWidth(renderer), 160);
}

TEST_F(VideoRendererTest, ResetDetachesAndEmptiesBothFrames)
{
    Open(handSteppedRate);
    ClsVideoRenderer renderer;
    Attach(renderer, 64, 32);
    Step();
    renderer.Reset();
    EXPECT_FALSE(renderer.IsAttached());
    EXPECT_EQ(renderer.Decoder(), nullptr);
    EXPECT_FALSE(decoder.IsPlaying());
    // -1 means the front surface has no pixels, and it stays empty after a further step because
    // the renderer is detached.
    EXPECT_EQ(FrontNumber(renderer), -1);
    Step();
    EXPECT_EQ(FrontNumber(renderer), -1);
}

// A display list copies the front frame on its render thread while the core
// thread drops the view and its decoder: the list's counted reference keeps
// the frames alive, and the frames stop changing once the renderer is reset.
TEST_F(VideoRendererTest, RendererResetWhileItsFrameIsCopied)
{
    // At 200 frames a second the decoder's own timer drives the steps, so the render thread sees
    // frames change without help.
    Open(200);
    auto renderer = std::make_unique<ClsVideoRenderer>();
    Attach(*renderer, 64, 32);
    // This counted reference keeps the store alive after the renderer is destroyed, which is what
    // makes the later front-frame check valid.
    ClsPointer<ClsVideoFrameStore> held = renderer->Frames();
    std::atomic<bool> done{false};
    std::atomic<int> distinctFrames{0};
    // Told of every frame the render thread sees change.
    ClsNotices changed;
    std::thread renderThread([&] {
        std::vector<uint8_t> copy;
        int last = -1;
        while (!done)
        {
            std::lock_guard lock(held->front.mutex);
            const ClsSurface& surface = held->front.surface;
            // The lock guard is released at the end of each pass, including on continue, so the
            // core thread can reset the frames.
            if (!surface.HasPixels()) continue;
            copy.assign(surface.pixels, surface.pixels + surface.stride * surface.bottom);
            const int number = ReadFrameNumber(copy.data(), surface.right, surface.bottom, surface.stride);
            if (number != last)
            {
                ++distinctFrames;
                changed.Notify();
            }
            last = number;
        }
    });
    // Waits for five distinct frames, but no longer than 20 seconds, so a stalled decoder fails
    // the test.
    ASSERT_TRUE(changed.WaitUntil([&] { return distinctFrames >= 5; },
                                  std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    renderer.reset();
    decoder.Close();
    {
        std::lock_guard lock(held->front.mutex);
        EXPECT_FALSE(held->front.surface.HasPixels());
    }
    done = true;
    renderThread.join();
}

} // namespace

// A frame is scaled to the renderer's size with a filter: a black and white
// edge blown up four times passes through grey instead of jumping in a step
// of four pixels, and the picture stays opaque.
TEST(VideoFrameStoreTest, FramesAreScaledWithAFilter)
{
    ClsVideoFrameStore store;
    store.SetSize(8, 8);
    // A 2 x 2 RGBA frame with a black left column and a white right column.
    const uint8_t frame[16] = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    store.Publish(frame, 2, 2);
    std::lock_guard lock(store.front.mutex);
    ASSERT_EQ(store.front.Width(), 8);
    int greys = 0;
    for (int32_t x = 0; x < 8; ++x)
    {
        const uint8_t* pixel = store.front.surface.DevicePixel(x, 4);
        // Samples row 4 of the 8 x 8 result. A step scale would give only 0 and 255, so at least
        // two in-between values show that a filter was used.
        if (pixel[0] > 16 && pixel[0] < 240) ++greys;
        EXPECT_EQ(pixel[3], 255) << x;
    }
    EXPECT_GE(greys, 2);
}
