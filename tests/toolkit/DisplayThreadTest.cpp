/*
 * Checks the display's render thread from two sides: a view that keeps asking for frames is held
 * to the frame pacing, and core-thread rebuilds can run while the calling thread resizes, moves
 * the pointer and queries the display. CoreCall wraps a function as a message target, so that
 * posting it to the application's core loop runs the function on the core thread. Both tests start
 * the core before they attach a view and unbind the display before they read its shared state or
 * end.
 */
#include "DisplayTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
// Runs a function on the core thread.
class CoreCall : public ClsMessageTarget
{
public:
    explicit CoreCall(std::function<void()> newCall) : call(std::move(newCall)) {}
    // Detaches on destruction so that no further posted message reaches the destroyed call.
    ~CoreCall() override { Detach(); }
    bool OnMessage(int32_t, uint64_t) override
    {
        call();
        return true;
    }

private:
    std::function<void()> call;
};

TEST(DisplayThreadTest, FramesThatAskForMoreAtOnceArePaced)
{
    ClsApplication application;
    application.StartCore();
    PatternView view;
    // An endless pattern asks for another frame after every one, which is the case the pacing has
    // to slow down.
    view.endless = true;
    TestDisplay display;
    display.Attach(&view, true);
    ASSERT_TRUE(display.OnResize(64, 48));
    ASSERT_TRUE(display.WaitForPresents(6));
    // Unbinding stops the render thread, so the frame ticks read below no longer grow.
    display.Unbind();
    std::lock_guard lock(display.presentMutex);
    // Read a moment after each frame began, so a millisecond either way.
    for (size_t frame = 1; frame < display.frameTicks.size(); ++frame)
        EXPECT_GE(display.frameTicks[frame] - display.frameTicks[frame - 1], ClsDisplayThread::framePacingMs - 1);
}

TEST(DisplayThreadTest, CoreRebuildsEveryMillisecondWhileFramesRenderAndWindowsMove)
{
    ClsApplication application;
    application.StartCore();
    PatternView view;
    TestDisplay display;
    display.Attach(&view, true);
    ASSERT_TRUE(display.OnResize(64, 48));
    // Each posted message runs one rebuild on the core thread and switches the monitor selection
    // between 1 and 2.
    CoreCall rebuild(
        [&]
        {
            display.Rebuild();
            // The settings screen writes the external settings meanwhile.
            view.monitorSelection = view.monitorSelection.load() == 1 ? 2 : 1;
        });
    for (int32_t step = 0; step < 200; ++step)
    {
        // Posting with no delay queues a rebuild on every step, so the core rebuilds about once
        // per millisecond while the loop below works.
        ASSERT_TRUE(application.CoreLoop().Post(&rebuild, 0, 0));
        // The GUI thread's share: size, pointer and placement reads.
        ASSERT_TRUE(display.OnResize(64 + step % 3, 48));
        EXPECT_TRUE(display.OnMouseMove(step % 64, 10, static_cast<uint32_t>(step)));
        EXPECT_TRUE(display.ShouldShow());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Presents must still arrive after 200 steps of this contention.
    ASSERT_TRUE(display.WaitForPresents(2));
    display.Unbind();
    application.StopCore();
}
} // namespace
