#include "foundation/UniqueFileName.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// The name the next draw in folder gives after seeding with seed.
std::string Draw(const ClsTempFolder& folder, unsigned seed)
{
    std::srand(seed);
    ClsString name;
    EXPECT_TRUE(
        MakeUniqueFileName(ClsString::FromText(folder.Path().c_str()), ClsString::FromText(".jpg"), name));
    return name.CStr();
}
} // namespace

TEST(UniqueFileNameTest, NameIsEightLowerCaseLetters)
{
    ClsTempFolder folder;
    std::string name = Draw(folder, 1);
    ASSERT_EQ(name.size(), 8u);
    for (char c : name)
        EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
}

TEST(UniqueFileNameTest, TakenNameIsDrawnAgain)
{
    ClsTempFolder folder;
    std::string first = Draw(folder, 42);
    folder.File(first + ".jpg", "x");
    std::string second = Draw(folder, 42);
    EXPECT_NE(second, first);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + second + ".jpg"));
}

TEST(UniqueFileNameTest, SameNameWithAnotherExtensionIsFree)
{
    ClsTempFolder folder;
    std::string first = Draw(folder, 42);
    folder.File(first + ".png", "x");
    EXPECT_EQ(Draw(folder, 42), first);
}

TEST(UniqueFileNameTest, FolderOfThatNameDoesNotCountAsTaken)
{
    ClsTempFolder folder;
    std::string first = Draw(folder, 42);
    std::filesystem::create_directories(folder.Path() + first + ".jpg");
    EXPECT_EQ(Draw(folder, 42), first);
}
