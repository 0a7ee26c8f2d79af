// The main view as the root of a real operator's window, on SDL's dummy
// video driver: what the render thread presents is what the window shows.
#include "platform/EventLoop.h"
#include "platform/UiFolder.h"
#include "screens/operator/InternalView.h"
#include "toolkit/Application.h"
#include "support/DrawingHarness.h"
#include "support/ManualClock.h"
#include "toolkit/DisplayWindows.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Sets the main view up in its start-up handler, on the core thread.
class SetUpApplication : public ClsApplication
{
protected:
    bool OnStart() override
    {
        ClsApplication::OnStart();
        ClsInternalView::Instance()->SetUp();
        return true;
    }
};

// Serves the window's events until the condition holds (20 s at most).
template <class Condition> bool ServeUntil(Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int exitCode = 0;
    while (!condition())
        if (std::chrono::steady_clock::now() > giveUp || ServeEvents(10, exitCode)) return false;
    return true;
}

// The render thread paces its frames on the tick clock: with the clock
// standing still it soon stops presenting. Serves events until no frame has
// come for a while, so that the next frame is rendered after the next move
// of the clock.
void ServeUntilQuiet(const ClsSdlWindow& window)
{
    constexpr auto quiet = std::chrono::milliseconds(300);
    uint64_t seen = window.PresentedFrames();
    auto since = std::chrono::steady_clock::now();
    int exitCode = 0;
    while (std::chrono::steady_clock::now() - since < quiet)
    {
        ServeEvents(10, exitCode);
        if (window.PresentedFrames() == seen) continue;
        seen = window.PresentedFrames();
        since = std::chrono::steady_clock::now();
    }
}

TEST(OperatorWindowTest, ThePagerInMidSlideAsTheWindowShowsIt)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string warning;
    std::string error;
    ASSERT_TRUE(StartEventLoop(warning, error)) << error;
    SetUpTheme();
    SetUiFontFolder(FindUiFolder(ExecutablePath()));
    // Every animation, the render thread's too, stands still until moved.
    ManualClock clock;
    {
        SetUpApplication application;
        ClsInternalView main;
        application.StartCore();
        ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
        ClsDisplayWindows window;
        window.Open(&main, false, "Lumivox");
        ClsDisplay& display = window;
        ASSERT_TRUE(ServeUntil([&] { return window.Window()->PresentedFrames() >= 1; }));

        // A click on "Songs" at the playing page's top left.
        ASSERT_TRUE(display.OnMouseDown(40, 20, 0));
        ASSERT_TRUE(display.OnMouseUp(40, 20, 10));
        EXPECT_TRUE(ServeUntil([&] { return main.pager.IsSliding(); }));
        ServeUntilQuiet(*window.Window());
        const uint64_t before = window.Window()->PresentedFrames();
        clock.Advance(200);
        ASSERT_TRUE(ServeUntil([&] { return window.Window()->PresentedFrames() > before; }));
        std::vector<uint8_t> pixels;
        int32_t width = 0;
        int32_t height = 0;
        ASSERT_TRUE(window.Window()->ReadPixels(pixels, width, height));
        ClsSurface shown;
        ASSERT_TRUE(shown.Create(width, height));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(shown.DevicePixel(0, y), &pixels[size_t(y) * size_t(width) * 4], size_t(width) * 4);
        EXPECT_TRUE(MatchesGolden(shown, "screens/operator/operator-window-mid-slide"));

        window.Close();
        application.StopCore();
    }
    StopEventLoop();
}
} // namespace
