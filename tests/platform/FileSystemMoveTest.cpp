/*
 * Tests PathMoveFile over a table of cases. It moves only when the source exists, the target name
 * is free, the target's folder exists and the path is within limits; on failure both files keep
 * their contents. Tests MakeFolders as well: it creates each missing folder with the given mode,
 * accepts folders that already exist, leaves their mode alone, and fails where a file blocks the
 * path or the name is too long.
 */
#include "platform/FileSystem.h"

#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

struct MoveCase
{
    const char* name;
    bool sourceExists;
    bool targetExists;
    // Appended to folder.Path(), which ends in a slash.
    const char* target; // relative to the folder
    bool moved;
};

class PathMoveFileTest : public testing::TestWithParam<MoveCase>
{
};

TEST_P(PathMoveFileTest, MovesOnlyOntoAFreeName)
{
    const MoveCase& c = GetParam();
    ClsTempFolder folder;
    std::string from = folder.Path() + "from.db";
    std::string to = folder.Path() + c.target;
    if (c.sourceExists) folder.File("from.db", "source");
    if (c.targetExists) folder.File(c.target, "target");

    EXPECT_EQ(PathMoveFile(from.c_str(), to.c_str()), c.moved);

    if (c.moved)
    {
        // On success the source name is gone and the target holds the source's text.
        EXPECT_FALSE(std::filesystem::exists(from));
        EXPECT_EQ(ReadWholeFile(to), "source");
        return;
    }
    if (c.sourceExists)
    {
        EXPECT_EQ(ReadWholeFile(from), "source");
    }
    if (c.targetExists)
    {
        EXPECT_EQ(ReadWholeFile(to), "target");
    }
}

// Kept at namespace scope because the case stores only its c_str pointer, which must stay valid
// for as long as the tests run.
const std::string tooLong = std::string(5000, 'x');

INSTANTIATE_TEST_SUITE_P(Cases, PathMoveFileTest,
                         testing::Values(MoveCase{"FreeName", true, false, "to.db", true},
                                         MoveCase{"ExistingTarget", true, true, "to.db", false},
                                         MoveCase{"MissingSource", false, false, "to.db", false},
                                         MoveCase{"MissingTargetFolder", true, false, "none/to.db", false},
                                         MoveCase{"PathTooLong", true, false, tooLong.c_str(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Returns only the permission bits. If stat fails, the zeroed status gives 0, which fails any
// check of the mode.
mode_t ModeOf(const std::string& path)
{
    struct stat status
    {
    };
    stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

TEST(MakeFoldersTest, CreatesEveryMissingFolderWithTheGivenMode)
{
    ClsTempFolder folder;
    std::string error;
    ASSERT_TRUE(MakeFolders(folder.Path() + "a/b/c/", 0700, error)) << error;
    EXPECT_EQ(ModeOf(folder.Path() + "a"), 0700u);
    EXPECT_EQ(ModeOf(folder.Path() + "a/b/c"), 0700u);
    // The same path without a trailing slash succeeds when it already exists.
    EXPECT_TRUE(MakeFolders(folder.Path() + "a/b/c", 0700, error)) << "an existing folder is no error";
}

TEST(MakeFoldersTest, LeavesExistingFoldersModeAlone)
{
    ClsTempFolder folder;
    std::filesystem::create_directory(folder.Path() + "shared");
    // Set explicitly because create_directory's mode depends on the umask.
    chmod((folder.Path() + "shared").c_str(), 0755);
    std::string error;
    ASSERT_TRUE(MakeFolders(folder.Path() + "shared/mine/", 0700, error)) << error;
    EXPECT_EQ(ModeOf(folder.Path() + "shared"), 0755u);
    EXPECT_EQ(ModeOf(folder.Path() + "shared/mine"), 0700u);
}

TEST(MakeFoldersTest, FailsWhereAFileStandsInTheWay)
{
    ClsTempFolder folder;
    folder.File("plain", "x");
    std::string error;
    EXPECT_FALSE(MakeFolders(folder.Path() + "plain/inside/", 0700, error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
    // A 5000-character folder name is beyond what the file system accepts, so this call fails as
    // well.
    EXPECT_FALSE(MakeFolders(folder.Path() + std::string(5000, 'y') + "/", 0700, error));
}

} // namespace
