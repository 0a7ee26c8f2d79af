#include "platform/Signals.h"

#include "TempFolder.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Where the forked child's report writer leaves its mark.
char reportPath[4096];

void WriteMarker(int)
{
    int file = open(reportPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0)
    {
        ssize_t ignored = write(file, "report", 6);
        (void)ignored;
        close(file);
    }
}

// Recurses until the stack runs out (depth only grows).
int Deeper(volatile char* previous, int depth)
{
    volatile char frame[4096];
    frame[0] = previous ? previous[0] : 1;
    return depth > 0 ? Deeper(frame, depth + 1) + frame[1] : 0;
}

int RunChild(void (*body)())
{
    pid_t child = fork();
    if (child == 0)
    {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

class FatalSignalTest : public testing::TestWithParam<int>
{
};

TEST_P(FatalSignalTest, WritesTheReportThenDiesOfTheSameSignal)
{
    ClsTempFolder folder;
    std::snprintf(reportPath, sizeof reportPath, "%sreport", folder.Path().c_str());
    static int number;
    number = GetParam();
    int status = RunChild(
        []
        {
            InstallFatalSignalHandlers(WriteMarker);
            raise(number);
        });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_EQ(ReadWholeFile(reportPath), "report");
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalTest, testing::Values(SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(FatalSignalStackTest, StackOverflowIsReported)
{
    ClsTempFolder folder;
    std::snprintf(reportPath, sizeof reportPath, "%sreport", folder.Path().c_str());
    int status = RunChild(
        []
        {
            InstallFatalSignalHandlers(WriteMarker);
            Deeper(nullptr, 1);
        });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(ReadWholeFile(reportPath), "report");
}

int quitPipe[2];

class QuitSignalTest : public testing::TestWithParam<int>
{
};

TEST_P(QuitSignalTest, AsksForAQuitInsteadOfEndingTheProcess)
{
    static int number;
    number = GetParam();
    int status = RunChild(
        []
        {
            if (pipe(quitPipe) != 0) _exit(3);
            BlockQuitSignals();
            WatchQuitSignals(
                []
                {
                    ssize_t ignored = write(quitPipe[1], "q", 1);
                    (void)ignored;
                });
            kill(getpid(), number);
            pollfd wait{quitPipe[0], POLLIN, 0};
            _exit(poll(&wait, 1, 10000) == 1 ? 0 : 2);
        });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

} // namespace
