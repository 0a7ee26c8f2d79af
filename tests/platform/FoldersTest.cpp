#include "platform/Folders.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

struct BaseCase
{
    const char* name;
    const char* xdgDataHome;
    const char* home;
    std::vector<std::string> bases;
};

class AppFolderBasesTest : public testing::TestWithParam<BaseCase>
{
};

TEST_P(AppFolderBasesTest, FollowsTheXdgRules)
{
    const BaseCase& c = GetParam();
    EXPECT_EQ(AppFolderBases(c.xdgDataHome, c.home), c.bases);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppFolderBasesTest,
    testing::Values(
        BaseCase{
            "XdgFirst", "/x/data", "/home/u", {"/x/data/", "/home/u/.local/share/", "/home/u/Documents/"}},
        BaseCase{"XdgWithSlash",
                 "/x/data/",
                 "/home/u/",
                 {"/x/data/", "/home/u/.local/share/", "/home/u/Documents/"}},
        BaseCase{"XdgUnset", nullptr, "/home/u", {"/home/u/.local/share/", "/home/u/Documents/"}},
        BaseCase{"XdgEmpty", "", "/home/u", {"/home/u/.local/share/", "/home/u/Documents/"}},
        BaseCase{"XdgRelative", "data", "/home/u", {"/home/u/.local/share/", "/home/u/Documents/"}},
        BaseCase{"HomeUnset", "/x/data", nullptr, {"/x/data/"}},
        BaseCase{"HomeRelative", nullptr, "home/u", {}}, BaseCase{"NothingSet", nullptr, nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindAppFolderTest, CreatesTheProductFolderPrivately)
{
    ClsTempFolder temp;
    std::string folder;
    std::string error;
    ASSERT_TRUE(FindAppFolder({temp.Path() + "share/"}, "Lumivox", folder, error)) << error;
    EXPECT_EQ(folder, temp.Path() + "share/Lumivox/");
    struct stat status
    {
    };
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((temp.Path() + "share").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(FindAppFolderTest, SkipsABaseThatCannotHoldTheFolder)
{
    ClsTempFolder temp;
    temp.File("blocked", "a file, not a folder");
    std::string folder = "unchanged";
    std::string error;
    ASSERT_TRUE(FindAppFolder({temp.Path() + "blocked/", temp.Path() + "docs/"}, "Lumivox", folder, error));
    EXPECT_EQ(folder, temp.Path() + "docs/Lumivox/");
}

TEST(FindAppFolderTest, FailsWhenNoBaseWorksAndKeepsTheFolder)
{
    ClsTempFolder temp;
    temp.File("blocked", "x");
    std::string folder = "unchanged";
    std::string error;
    EXPECT_FALSE(
        FindAppFolder({temp.Path() + "blocked/", temp.Path() + "blocked/docs/"}, "Lumivox", folder, error));
    EXPECT_EQ(folder, "unchanged");
    // Each folder tried, with the cause.
    EXPECT_EQ(error, temp.Path() + "blocked: not a folder\n" + temp.Path() + "blocked: not a folder");
    EXPECT_FALSE(FindAppFolder({}, "Lumivox", folder, error));
    EXPECT_EQ(folder, "unchanged");
    EXPECT_EQ(error, "neither XDG_DATA_HOME nor HOME is set to a folder");
}

} // namespace
