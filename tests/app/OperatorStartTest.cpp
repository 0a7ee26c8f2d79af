#include "app/CoreControl.h"

#include "foundation/Log.h"
#include "platform/ContentFolder.h"
#include "platform/EventLoop.h"
#include "platform/Folders.h"
#include "platform/TempFolder.h"
#include "platform/UiFolder.h"
#include "screens/operator/InternalView.h"
#include "toolkit/QuestionView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
std::string Caption(const ClsButtonView& button)
{
    return button.Caption().Text().CStr();
}

// The program's start-up with a database that cannot be opened: the main
// view is set up on the core thread, the failure is asked on it, and its
// "Quit" ends the window system's event loop with a code that says the start failed.
TEST(InternalViewStartTest, QuitOnTheDatabaseFailureEndsTheEventLoopWithAFailureCode)
{
    ClsTempFolder folder;
    SetUiFontFolder(FindUiFolder(ExecutablePath()));
    SetDataFolder(folder.Path());
    SetContentFolder(folder.Path());
    ClsLog::Open((folder.Path() + "test.log").c_str(), false);
    std::filesystem::create_directory(folder.Path() + "client.db");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::string warning;
    std::string error;
    ASSERT_TRUE(StartEventLoop(warning, error)) << error;
    {
        // As in the program: the views' timers post to the core loop until
        // the views are gone, so the application outlives them.
        ClsCoreControl application;
        ClsInternalView main;
        main.SetSize(1000, 700, 0, 0, 0);
        application.setUpOperatorView = []
        {
            ClsInternalView::Instance()->SetUp();
            return true;
        };
        application.quitAnswer = ClsInternalView::Quit;
        application.StartCore();
        ASSERT_TRUE(application.SendToCore(ClsApplication::startMessage));
        EXPECT_EQ(main.stackView.TopPage(), &main.pager);
        ASSERT_EQ(main.modalChildren.count, 1u);
        auto& question = static_cast<ClsQuestionView&>(*main.ActiveModal());
        ASSERT_EQ(question.ButtonCount(), 1);
        EXPECT_EQ(Caption(question.Button(0)), "Quit");
        EXPECT_TRUE(question.Button(0).IsEnabled());
        int exitCode = -1;
        EXPECT_FALSE(ServeEvents(0, exitCode));
        EXPECT_TRUE(question.Button(0).OnClick(0, 0));
        EXPECT_TRUE(ServeEvents(5000, exitCode));
        EXPECT_EQ(exitCode, 1);
        ASSERT_TRUE(application.SendToCore(ClsApplication::stopMessage));
        application.StopCore();
    }
    StopEventLoop();
    ClsLog::Close();
    SetDataFolder("");
    SetContentFolder("");
}
} // namespace
