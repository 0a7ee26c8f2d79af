/*
 * Tests the crash report writer against a content folder that the fixture points at a temporary
 * folder and restores afterwards. A forked child installs a SIGSEGV handler that writes the report
 * and exits with 128 plus the signal number. The parent then checks that exit code and the
 * report's parts: its header, the signal, the process, a thread line, a non-empty backtrace before
 * the memory map, and that an older file was replaced. Other cases give an over-long, empty or
 * missing folder and check that nothing is written anywhere. A last test checks how the folder
 * setter keeps a trailing slash.
 */
#include "platform/CrashReport.h"

#include "platform/ContentFolder.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A content folder of the test's own, removed afterwards.
class CrashReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The content folder is process-wide state, so it is saved here and put back in TearDown
        // for the tests that follow.
        oldFolder = GetContentFolder();
        SetContentFolder(folder.Path());
    }
    void TearDown() override { SetContentFolder(oldFolder); }

    ClsTempFolder folder;
    std::string oldFolder;
    // Members initialize in declaration order, so folder already exists when its path is read
    // here.
    std::string reportPath = folder.Path() + CrashReportName;
};

void WriteReportAndDie(int signalNumber)
{
    WriteCrashDump(signalNumber);
    // _exit skips atexit handlers and stream flushing in the child, which holds a copy of the
    // parent's test state; 128 plus the signal tells this path apart from the _exit(1) below.
    _exit(128 + signalNumber);
}
} // namespace

TEST_F(CrashReportTest, CrashingChildLeavesAReadableReport)
{
    {
        std::ofstream old(reportPath);
        old << "an older report that must go\n";
    }
    // The crash is raised in a child so that only the child ends.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        struct sigaction action = {};
        action.sa_handler = WriteReportAndDie;
        sigaction(SIGSEGV, &action, nullptr);
        raise(SIGSEGV);
        // Reached only if the handler returned, and the status 1 then fails the check below.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGSEGV);

    const std::string report = ReadWholeFile(reportPath);
    EXPECT_EQ(report.rfind("Lumivox crash report\n", 0), 0u) << report;
    EXPECT_NE(report.find("\nsignal: " + std::to_string(SIGSEGV) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nprocess: " + std::to_string(child) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nthread: "), std::string::npos);
    const size_t backtrace = report.find("\nbacktrace:\n");
    const size_t memoryMap = report.find("\nmemory map:\n");
    ASSERT_NE(backtrace, std::string::npos);
    ASSERT_NE(memoryMap, std::string::npos);
    // The header "\nbacktrace:\n" is 12 characters long. For example, if it starts at 100 it ends
    // at 111, so the memory map must start after 112, with at least one byte of backtrace in
    // between.
    EXPECT_GT(memoryMap, backtrace + 12) << "empty backtrace";
    EXPECT_NE(report.find("[stack]", memoryMap), std::string::npos);
    EXPECT_EQ(report.find("older report"), std::string::npos);
}

class ContentFolderUnusableTest : public CrashReportTest, public testing::WithParamInterface<std::string>
{
};

// Cut at the limit, or left unset, the folder would be another one (or the
// working folder): the report must not land there.
TEST_P(ContentFolderUnusableTest, WritesNothingElsewhere)
{
    SetContentFolder(GetParam());
    const std::string oldWorkingFolder = std::filesystem::current_path();
    // With the working folder inside the temporary folder, a report written to a relative path
    // would land there and fail the emptiness check.
    std::filesystem::current_path(folder.Path());
    WriteCrashDump();
    std::filesystem::current_path(oldWorkingFolder);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

INSTANTIATE_TEST_SUITE_P(Folders, ContentFolderUnusableTest, testing::Values(std::string(5000, 'p'), ""),
                         [](const auto& info) { return info.param.empty() ? "Unset" : "TooLong"; });

TEST_F(CrashReportTest, UncreatableFileWritesNothing)
{
    SetContentFolder(folder.Path() + "missing");
    WriteCrashDump();
    // The writer must not create the missing folder itself.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "missing"));
    EXPECT_FALSE(std::filesystem::exists(reportPath));
}

TEST(ContentFolderTest, KeptWithATrailingSlash)
{
    const std::string old = GetContentFolder();
    const struct
    {
        const char* given;
        const char* kept;
    } cases[] = {{"/home/u/.local/share/Lumivox", "/home/u/.local/share/Lumivox/"}, {"/x/", "/x/"}, {"", ""}};
    for (const auto& c : cases)
    {
        SetContentFolder(c.given);
        EXPECT_EQ(GetContentFolder(), c.kept);
        EXPECT_STREQ(ContentFolderText(), c.kept);
    }
    SetContentFolder(std::string(5000, 'p'));
    // The over-long folder is still set, but its text form is null.
    EXPECT_EQ(ContentFolderText(), nullptr);
    SetContentFolder(old);
}
