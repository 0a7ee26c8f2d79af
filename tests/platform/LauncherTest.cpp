#include "platform/Launcher.h"

#include "TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// Puts a stand-in xdg-open first on PATH that records its arguments.
class LauncherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        oldPath = std::getenv("PATH");
        std::string script = folder.File("xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args.tmp\"\n"
                                                     "mv \"$0.args.tmp\" \"$0.args\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("PATH", (folder.Path() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

    std::string RecordedArguments()
    {
        std::string record = folder.Path() + "xdg-open.args";
        for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadWholeFile(record);
    }

    ClsTempFolder folder;
    std::string oldPath;
};

TEST_F(LauncherTest, PassesTheTargetAsOneArgumentUntouchedByAShell)
{
    const char* target = "https://example.invalid/a b?x=1&y=$(touch pwned);`touch pwned2`";
    ASSERT_TRUE(OpenInShell(target));
    EXPECT_EQ(RecordedArguments(), std::string(target) + "|");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
}

TEST_F(LauncherTest, RefusesTargetsThatAreNotAddresses)
{
    for (const char* target : {"", "-h", "--help"})
        EXPECT_FALSE(OpenInShell(target)) << target;
    EXPECT_FALSE(OpenInShell(nullptr));
    // A target opened after them is the only one that reached xdg-open.
    ASSERT_TRUE(OpenInShell("https://example.invalid/after"));
    EXPECT_EQ(RecordedArguments(), "https://example.invalid/after|");
}

TEST(LauncherWithoutXdgOpenTest, ReportsFailureWhenXdgOpenIsMissing)
{
    ClsTempFolder empty;
    std::string oldPath = std::getenv("PATH");
    setenv("PATH", empty.Path().c_str(), 1);
    EXPECT_FALSE(OpenInShell("https://example.invalid/"));
    setenv("PATH", oldPath.c_str(), 1);
}

} // namespace
