#include "platform/InstanceLock.h"

#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

TEST(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    ClsTempFolder folder;
    ClsInstanceLock first;
    ClsInstanceLock second;
    ASSERT_EQ(first.Take(folder.Path(), "Lumivox"), ClsInstanceLock::Outcome::Taken) << first.Error();
    EXPECT_EQ(second.Take(folder.Path(), "Lumivox"), ClsInstanceLock::Outcome::HeldElsewhere);
    first.Release();
    EXPECT_EQ(second.Take(folder.Path(), "Lumivox"), ClsInstanceLock::Outcome::Taken) << second.Error();
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "Lumivox.lock"));
}

TEST(InstanceLockTest, LockIsHeldAcrossProcesses)
{
    ClsTempFolder folder;
    ClsInstanceLock mine;
    ASSERT_EQ(mine.Take(folder.Path(), "Lumivox"), ClsInstanceLock::Outcome::Taken);
    pid_t child = fork();
    if (child == 0)
    {
        mine.Release(); // the child's copy of the descriptor must not count as its own lock
        ClsInstanceLock other;
        _exit(other.Take(folder.Path(), "Lumivox") == ClsInstanceLock::Outcome::HeldElsewhere ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(InstanceLockTest, MissingFolderFailsWithReason)
{
    ClsTempFolder folder;
    ClsInstanceLock lock;
    EXPECT_EQ(lock.Take(folder.Path() + "missing/", "Lumivox"), ClsInstanceLock::Outcome::Failed);
    EXPECT_NE(lock.Error().find("missing"), std::string::npos) << lock.Error();
}

} // namespace
