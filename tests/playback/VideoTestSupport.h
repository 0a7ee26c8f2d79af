#pragma once
#include "foundation/String.h"
#include "platform/TempFolder.h"
#include "playback/VideoDecoder.h"
#include "playback/VideoFixtures.h"
#include "playback/VideoRenderer.h"
#include "tests/support/PlaybackNotices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>

// A rate so slow that the frame timer never ticks while a test runs: the
// test takes every frame step itself, one at a time.
constexpr double handSteppedRate = 0.001;

inline std::string WriteVideoFile(const ClsTempFolder& folder, const VideoFixture& video,
                                  const std::string& name = "video.webm")
{
    const std::string path = folder.Path() + name;
    WriteVideo(path, video);
    return path;
}

inline ClsString Text(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

// Calls read with the front picture's surface under the front mutex, as a
// display list does on its render thread.
template <class Read> auto ReadFront(const ClsVideoRenderer& renderer, Read read)
{
    ClsVideoFrameBuffer& front = renderer.Frames()->front;
    std::lock_guard lock(front.mutex);
    return read(front.surface);
}

inline int FrontNumber(const ClsVideoRenderer& renderer)
{
    return ReadFront(renderer, [](const ClsSurface& surface) {
        return surface.HasPixels() ? ReadFrameNumber(surface.pixels, surface.right, surface.bottom, surface.stride)
                                   : -1;
    });
}

// Waits until the decoder's frame steps bring the condition about, looking
// again after each step; false at the deadline (20 seconds from the call
// unless given), so a decoder that never gets there fails the test.
inline bool WaitForFrameSteps(const std::function<bool()>& condition,
                              std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                               std::chrono::seconds(20))
{
    return FrameStepNotices().WaitUntil(condition, deadline);
}

// Sizes the renderer, gives it the decoder and attaches it.
inline void AttachRenderer(ClsVideoRenderer& renderer, ClsVideoDecoder& decoder, int32_t width, int32_t height)
{
    EXPECT_TRUE(renderer.SetSize(width, height));
    renderer.SetDecoder(&decoder);
    renderer.Attach();
    EXPECT_TRUE(renderer.IsAttached());
}

// One frame step taken by the test, as the frame timer would.
inline void StepFrame(ClsVideoDecoder& decoder)
{
    decoder.OnMessage(ClsVideoDecoder::frameTimerId, 0);
}

// Takes frame steps; step i must show frame i modulo cycle.
inline void ExpectFrameNumbers(ClsVideoDecoder& decoder, const ClsVideoRenderer& renderer, int steps, int cycle)
{
    for (int step = 0; step < steps; ++step)
    {
        StepFrame(decoder);
        ASSERT_EQ(FrontNumber(renderer), step % cycle) << "step " << step;
    }
}
