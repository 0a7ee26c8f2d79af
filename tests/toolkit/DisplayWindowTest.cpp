// The operator's window on SDL's dummy video driver: what the render thread
// presents reaches the window, and the editing keys reach the clipboard.
#include "DisplayTestSupport.h"
#include "platform/EventLoop.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/DisplayWindows.h"

#include <SDL.h>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
// Takes cut and copy while told to, with a text that is not ASCII.
class CopyTarget : public ClsKeyboardTarget
{
public:
    // Refusing while take is false leaves the command unclaimed, so the clipboard has to stay as
    // it was; once taken, the command number is kept and the text returned in data.
    bool OnCommand(int32_t command, ClsString* data) override
    {
        if (!take.load()) return false;
        lastCommand = command;
        *data = ClsString::FromText("Grüße 🎵");
        return true;
    }
    std::atomic<bool> take{false};
    std::atomic<int32_t> lastCommand{-1};
};

class DisplayWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The dummy driver is chosen before the event loop starts, so SDL runs without a real
        // display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string warning;
        std::string error;
        ASSERT_TRUE(StartEventLoop(warning, error)) << error;
        ASSERT_TRUE(warning.empty()) << warning;
        ASSERT_TRUE(ClsKeyboardManager::Get()->AddTarget(&target, false));
        // Draws are sorted by the thread that makes them, compared with the thread that serves the
        // window's events.
        const std::thread::id windowThread = std::this_thread::get_id();
        view.onDraw = [this, windowThread]
        { ++(std::this_thread::get_id() == windowThread ? drawsOnThisThread : drawsElsewhere); };
        // The core is started before the window opens, so the core thread is there when the first
        // frame is built.
        application.StartCore();
        display.Open(&view, false, "Lumivox");
        ASSERT_NE(display.Window(), nullptr);
    }
    void TearDown() override
    {
        // Teardown goes in reverse: the window closes before the core stops, and the keyboard
        // manager goes before the event loop.
        display.Close();
        application.StopCore();
        ClsKeyboardManager::Delete();
        StopEventLoop();
    }

    // Serves the window's events until the condition holds (10 s at most).
    template <class Condition> bool ServeUntil(Condition condition)
    {
        // The deadline is ten seconds on SDL's millisecond clock; either running out of time or
        // ServeEvents returning true ends the wait with false.
        const uint64_t giveUp = SDL_GetTicks64() + 10000;
        int exitCode = 0;
        while (!condition())
        {
            if (SDL_GetTicks64() > giveUp || ServeEvents(10, exitCode)) return false;
        }
        return true;
    }

    // Pushes a key press addressed to this window and serves one round of events, so the press has
    // been handled when the call returns.
    void PressKey(SDL_Keycode key, uint16_t modifiers)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = display.Window()->WindowId();
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        int exitCode = 0;
        EXPECT_FALSE(ServeEvents(10, exitCode));
    }

    ClsApplication application;
    CopyTarget target;
    PatternView view;
    ClsDisplayWindows display;
    std::atomic<int> drawsOnThisThread{0};
    std::atomic<int> drawsElsewhere{0};
};

TEST_F(DisplayWindowTest, APresentedPatternIsWhatTheWindowShows)
{
    // The pixels are read only once a frame has been presented.
    ASSERT_TRUE(ServeUntil([&] { return display.Window()->PresentedFrames() >= 1; }));
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(display.Window()->ReadPixels(pixels, width, height));
    ASSERT_GT(width, 2);
    ASSERT_GT(height, 2);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{width / 2, height / 2}, std::pair{width - 1, height - 1}})
    {
        // Pixels are four bytes each, row after row of width pixels: the centre of a 64 by 48
        // window starts at byte (24 * 64 + 32) * 4 = 6272.
        const uint8_t* pixel = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        // The first three bytes at the corners and the centre must all hold the pattern's colour
        // 200, 40, 10.
        EXPECT_EQ(pixel[0], 200) << x << "," << y;
        EXPECT_EQ(pixel[1], 40) << x << "," << y;
        EXPECT_EQ(pixel[2], 10) << x << "," << y;
    }
}

TEST_F(DisplayWindowTest, AChangeOfMonitorsHasTheCoreThreadRebuild)
{
    ASSERT_TRUE(ServeUntil([&] { return display.Window()->PresentedFrames() >= 1; }));
    const int drawsBefore = drawsOnThisThread.load() + drawsElsewhere.load();
    SDL_Event event{};
    event.type = SDL_DISPLAYEVENT;
    event.display.event = SDL_DISPLAYEVENT_CONNECTED;
    // A monitor being connected is the event that has to make the views rebuild.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // A frame already on its way may be presented first: wait for the rebuild.
    ASSERT_TRUE(ServeUntil([&] { return drawsElsewhere.load() + drawsOnThisThread.load() > drawsBefore; }));
    EXPECT_EQ(drawsOnThisThread.load(), 0) << "the window's thread never builds the views' lists";
}

TEST_F(DisplayWindowTest, CopyWithoutATargetKeepsTheClipboard)
{
    ASSERT_EQ(SDL_SetClipboardText("kept"), 0);
    // With the target refusing, Ctrl+C and Ctrl+X are left unclaimed and must leave the clipboard
    // alone.
    PressKey(SDLK_c, KMOD_LCTRL);
    PressKey(SDLK_x, KMOD_LCTRL);
    char* text = SDL_GetClipboardText();
    EXPECT_STREQ(text, "kept");
    SDL_free(text);

    target.take = true;
    struct Case
    {
        SDL_Keycode key;
        uint16_t modifiers;
        int32_t command;
    };
    // Ctrl+Insert and Shift+Delete are checked as the other copy and cut keys, each resolving to
    // its command.
    for (const Case& test : {Case{SDLK_INSERT, KMOD_LCTRL, ClsKeyboardManager::commandCopy},
                             Case{SDLK_DELETE, KMOD_LSHIFT, ClsKeyboardManager::commandCut}})
    {
        // The clipboard is reset before each key, so each key's own copy is what the check below
        // sees.
        ASSERT_EQ(SDL_SetClipboardText("kept"), 0);
        PressKey(test.key, test.modifiers);
        EXPECT_EQ(target.lastCommand.load(), test.command);
        text = SDL_GetClipboardText();
        EXPECT_STREQ(text, "Grüße 🎵");
        SDL_free(text);
    }
}
} // namespace
