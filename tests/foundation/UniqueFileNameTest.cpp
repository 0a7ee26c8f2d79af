/*
 * Checks MakeUniqueFileName by seeding std::srand before each draw, so that a second draw with the
 * same seed would repeat the first name unless something makes it draw again. Each test gets a
 * folder under the system temporary directory with a random suffix, passes it on with a trailing
 * slash, and removes it afterwards.
 */
#include "foundation/UniqueFileName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace
{
class UniqueFileNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        // The random suffix keeps separate runs from sharing a folder.
        folder = fs::temp_directory_path() / ("lumivox-unique-" + std::to_string(random()));
        fs::create_directories(folder);
        directory = ClsString::FromText((folder.string() + "/").c_str());
    }
    void TearDown() override { fs::remove_all(folder); }

    // The name the next draw gives after seeding with seed.
    std::string Draw(unsigned seed)
    {
        std::srand(seed);
        ClsString name;
        MakeUniqueFileName(directory, ClsString::FromText(".jpg"), name);
        return name.CStr();
    }

    fs::path folder;
    ClsString directory;
};
} // namespace

TEST_F(UniqueFileNameTest, NameIsEightLowerCaseLetters)
{
    std::string name = Draw(1);
    ASSERT_EQ(name.size(), 8u);
    for (char c : name)
        EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
}

TEST_F(UniqueFileNameTest, TakenNameIsDrawnAgain)
{
    std::string first = Draw(42);
    std::ofstream(folder / (first + ".jpg")) << "x";
    // Seed 42 again would give the first name, so a different name shows that the taken file
    // forced another draw.
    std::string second = Draw(42);
    EXPECT_NE(second, first);
    EXPECT_FALSE(fs::exists(folder / (second + ".jpg")));
}

TEST_F(UniqueFileNameTest, SameNameWithAnotherExtensionIsFree)
{
    std::string first = Draw(42);
    std::ofstream(folder / (first + ".png")) << "x";
    // Only a file with the same extension blocks the name.
    EXPECT_EQ(Draw(42), first);
}

TEST_F(UniqueFileNameTest, FolderOfThatNameDoesNotCountAsTaken)
{
    std::string first = Draw(42);
    fs::create_directories(folder / (first + ".jpg"));
    // Only a file blocks the name; a directory of that name does not.
    EXPECT_EQ(Draw(42), first);
}
