/*
 * Exercises ClsFile and the free path helpers on real files inside a ClsTempFolder that each test
 * makes for itself. In these tests the second argument of Open asks for writing, as IsWriteMode
 * reports, and the third appends. Open is called again on an open object without Close, and later
 * reads show that each earlier write was kept. Write mode makes missing parent folders, and paths
 * beyond the system limit are refused rather than shortened.
 */
#include "foundation/File.h"

#include "platform/ContentFolder.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

namespace
{
ClsString Str(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

// A path of nested folders longer than the 259 characters that a fixed
// buffer would keep, but within what the system takes.
std::string DeepPath(const ClsTempFolder& folder, size_t length)
{
    // Each step adds 41 characters, so the path passes length by up to 40 before "file.bin" is
    // added, and every folder name stays short.
    std::string path = folder.Path();
    while (path.size() < length)
        path += std::string(40, 'd') + "/";
    return path + "file.bin";
}
} // namespace

TEST(FileTest, WritingCreatesMissingFolders)
{
    ClsTempFolder folder;
    // Only "a" exists beforehand, so Open in write mode must make b and c itself.
    std::filesystem::create_directories(folder.Path() + "a");
    ClsFile file;
    ASSERT_TRUE(file.Open(Str(folder.Path() + "a/b/c/file.bin"), true, false));
    EXPECT_TRUE(file.IsWriteMode());
    EXPECT_EQ(file.Write("12345", 5), 5u);
    EXPECT_EQ(file.Size(), 5);
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "a/b/c"));
    EXPECT_EQ(std::filesystem::file_size(folder.Path() + "a/b/c/file.bin"), 5u);
}

TEST(FileTest, ReadWriteAndAppend)
{
    ClsTempFolder folder;
    const ClsString path = Str(folder.Path() + "data.bin");
    ClsFile file;
    ASSERT_TRUE(file.Open(path, true, false));
    EXPECT_EQ(file.WriteString(ClsString::FromText("hello ")), 6u);
    // With the third argument set, "world" lands after "hello ", and the read below sees all 11
    // bytes.
    ASSERT_TRUE(file.Open(path, true, true));
    EXPECT_EQ(file.WriteString(ClsString::FromText("world")), 5u);
    ASSERT_TRUE(file.Open(path, false, false));
    EXPECT_FALSE(file.IsWriteMode());
    char buffer[32] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 11u);
    EXPECT_STREQ(buffer, "hello world");
    EXPECT_EQ(file.Size(), 11);
}

TEST(FileTest, SeekAndTellMoveTheReadPosition)
{
    ClsTempFolder folder;
    ClsFile file;
    ASSERT_TRUE(file.Open(Str(folder.File("data.bin", "0123456789")), false, false));
    char letter = 0;
    // Three before the end of ten bytes is offset 7, which holds '7'; after that, 2 from the start
    // plus 1 is offset 3.
    ASSERT_TRUE(file.Seek(-3, SEEK_END));
    EXPECT_EQ(file.Tell(), 7);
    ASSERT_EQ(file.Read(&letter, 1), 1u);
    EXPECT_EQ(letter, '7');
    ASSERT_TRUE(file.Seek(2, SEEK_SET));
    ASSERT_TRUE(file.Seek(1, SEEK_CUR));
    ASSERT_EQ(file.Read(&letter, 1), 1u);
    EXPECT_EQ(letter, '3');
    EXPECT_FALSE(file.Seek(-1, SEEK_SET));
}

TEST(FileTest, ClosedFileDoesNothing)
{
    ClsFile file;
    char buffer[4];
    // With nothing open, each call gives its neutral result, and Close still reports success.
    EXPECT_EQ(file.Size(), 0);
    EXPECT_FALSE(file.Seek(0, SEEK_SET));
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file.Write(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(file.Close());
    // A failed Open leaves the object closed.
    EXPECT_FALSE(file.Open(ClsString::FromText("/nonexistent-folder-lumivox/x"), false, false));
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileTest, LongPathsAreNeverCut)
{
    ClsTempFolder folder;
    const std::string deep = DeepPath(folder, 400);
    ClsFile file;
    ASSERT_TRUE(file.Open(Str(deep), true, false));
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(std::filesystem::exists(deep));
    EXPECT_TRUE(FileExists(Str(deep)));

    // PATH_MAX plus 10 characters is more than the system takes, so opening, checking and deleting
    // must all fail instead of acting on a shortened path.
    const std::string tooLong = folder.Path() + std::string(PATH_MAX + 10, 'x');
    EXPECT_FALSE(file.Open(Str(tooLong), true, false));
    EXPECT_FALSE(FileExists(Str(tooLong)));
    EXPECT_FALSE(FileDelete(Str(tooLong)));
}

TEST(FileTest, ExistsAndDelete)
{
    ClsTempFolder folder;
    const ClsString path = Str(folder.Path() + "x.ogg");
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileDelete(path));
    {
        ClsFile file;
        ASSERT_TRUE(file.Open(path, true, false));
    }
    EXPECT_TRUE(FileExists(path));
    // A folder does not count as an existing file.
    EXPECT_FALSE(FileExists(Str(folder.Path())));
    EXPECT_TRUE(FileDelete(path));
    EXPECT_FALSE(FileExists(path));
}

TEST(FileTest, ParentFoldersWithPermissions)
{
    ClsTempFolder folder;
    // Passing true asks for owner-only folders: no permission bit outside the owner's is set on
    // private/inner, while the default keeps at least the owner's bits. Only the folders are made,
    // never the named file.
    ASSERT_TRUE(CreateParentFolders(Str(folder.Path() + "private/inner/name.txt"), true));
    ASSERT_TRUE(CreateParentFolders(Str(folder.Path() + "shared/name.txt")));
    using std::filesystem::perms;
    const perms privatePerms = std::filesystem::status(folder.Path() + "private/inner").permissions();
    EXPECT_EQ(privatePerms & perms::all, perms::owner_all);
    EXPECT_EQ(std::filesystem::status(folder.Path() + "shared").permissions() & perms::owner_all,
              perms::owner_all);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "private/inner/name.txt"));
    // A file standing where a folder should be is a failure.
    {
        ClsFile file;
        ASSERT_TRUE(file.Open(Str(folder.Path() + "blocker"), true, false));
    }
    EXPECT_FALSE(CreateParentFolders(Str(folder.Path() + "blocker/name.txt")));
}

TEST(FileTest, ContentFolderEndsInSlash)
{
    const std::string old = GetContentFolder();
    SetContentFolder("/tmp/lumivox-content");
    EXPECT_STREQ(ContentFolder().CStr(), "/tmp/lumivox-content/");
    SetContentFolder("/tmp/other/");
    EXPECT_STREQ(ContentFolder().CStr(), "/tmp/other/");
    // The content folder is process-wide, so the old one is put back for later tests.
    SetContentFolder(old);
}
