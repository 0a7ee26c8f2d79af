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

struct RuntimeCase
{
    const char* name;
    const char* runtimeSubfolder; // made in the temp folder with runtimeMode; null: no XDG_RUNTIME_DIR
    mode_t runtimeMode;
    bool relative;
    bool usesRuntime;
};

class PrivateRuntimeFolderTest : public testing::TestWithParam<RuntimeCase>
{
};

TEST_P(PrivateRuntimeFolderTest, UsesXdgRuntimeDirOnlyWhenPrivate)
{
    const RuntimeCase& c = GetParam();
    ClsTempFolder temp;
    std::filesystem::create_directory(temp.Path() + "tmp");
    std::string runtime;
    if (c.runtimeSubfolder != nullptr)
    {
        runtime = temp.Path() + c.runtimeSubfolder;
        std::filesystem::create_directory(runtime);
        chmod(runtime.c_str(), c.runtimeMode);
        if (c.relative) runtime = c.runtimeSubfolder;
    }
    std::string folder;
    std::string error;
    ASSERT_TRUE(PrivateRuntimeFolder(c.runtimeSubfolder ? runtime.c_str() : nullptr, temp.Path() + "tmp",
                                     folder, error))
        << error;
    std::string fallback = temp.Path() + "tmp/lumivox-" + std::to_string(getuid()) + "/";
    EXPECT_EQ(folder, c.usesRuntime ? runtime + "/" : fallback);
    struct stat status
    {
    };
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateRuntimeFolderTest,
                         testing::Values(RuntimeCase{"Private", "run", 0700, false, true},
                                         RuntimeCase{"OpenToOthers", "run", 0755, false, false},
                                         RuntimeCase{"Relative", "run", 0700, true, false},
                                         RuntimeCase{"Unset", nullptr, 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateRuntimeFolderFallbackTest, RefusesAFallbackOthersCanEnter)
{
    ClsTempFolder temp;
    std::string fallback = temp.Path() + "tmp/lumivox-" + std::to_string(getuid());
    std::filesystem::create_directories(fallback);
    chmod(fallback.c_str(), 0777);
    std::string folder = "unchanged";
    std::string error;
    EXPECT_FALSE(PrivateRuntimeFolder(nullptr, temp.Path() + "tmp", folder, error));
    EXPECT_EQ(folder, "unchanged");
    EXPECT_FALSE(error.empty());
}

TEST(PrivateRuntimeFolderFallbackTest, RefusesASymbolicLinkAsFallback)
{
    ClsTempFolder temp;
    std::filesystem::create_directories(temp.Path() + "tmp/elsewhere");
    chmod((temp.Path() + "tmp/elsewhere").c_str(), 0700);
    std::filesystem::create_directory_symlink(temp.Path() + "tmp/elsewhere",
                                              temp.Path() + "tmp/lumivox-" + std::to_string(getuid()));
    std::string folder;
    std::string error;
    EXPECT_FALSE(PrivateRuntimeFolder(nullptr, temp.Path() + "tmp", folder, error));
}

} // namespace
