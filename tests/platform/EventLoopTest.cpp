#include "platform/EventLoop.h"
#include "platform/MessageBox.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// No display here, whatever the machine has: the loop must run on events alone.
class EventLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        std::string error;
        ASSERT_TRUE(StartEventLoop(warning, error)) << error;
    }
    void TearDown() override { StopEventLoop(); }

    std::string warning;
};

// Not a driver that draws where nobody looks: the program's log says why
// it has no windows.
TEST_F(EventLoopTest, WithoutAWindowSystemTheWarningSaysWhy)
{
    EXPECT_FALSE(warning.empty());
}

TEST_F(EventLoopTest, QuitFromAnotherThreadEndsTheLoopWithItsCode)
{
    std::thread poster([] { PostQuit(7); });
    EXPECT_EQ(RunEventLoop(), 7);
    poster.join();
}

TEST_F(EventLoopTest, NoKeysAreHeldWithoutAWindow)
{
    EXPECT_FALSE(ShiftAndCtrlHeld());
}

TEST(MessageBoxTest, FallsBackToStandardErrorWithoutADisplay)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::internal::CaptureStderr();
    ShowErrorBox("Error", "Cannot find a suitable directory to write data to.\n\nPlease contact support");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Cannot find a suitable directory to write data to.\n\nPlease contact support\n");
}

} // namespace
