#include "platform/UiFolder.h"

#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

TEST(UiFolderTest, CandidatesAreBesideTheProgramThenOneFolderUp)
{
    EXPECT_EQ(UiFolderCandidates("/opt/x/bin/lumivox"),
              (std::vector<std::string>{"/opt/x/bin/share/lumivox/ui/", "/opt/x/bin/../share/lumivox/ui/"}));
    EXPECT_TRUE(UiFolderCandidates("lumivox").empty());
}

struct LayoutCase
{
    const char* name;
    std::vector<const char*> folders;
    const char* found;
};

class UiFolderLayoutTest : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(UiFolderLayoutTest, FindsTheFirstFolderThatExists)
{
    ClsTempFolder root;
    std::filesystem::create_directories(root.Path() + "bin");
    for (const char* folder : GetParam().folders)
        std::filesystem::create_directories(root.Path() + folder);
    const std::string found = FindUiFolder(root.Path() + "bin/lumivox");
    EXPECT_EQ(found, *GetParam().found ? root.Path() + GetParam().found : "");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UiFolderLayoutTest,
    testing::Values(LayoutCase{"BuildTree", {"bin/share/lumivox/ui"}, "bin/share/lumivox/ui/"},
                    LayoutCase{"Installed", {"share/lumivox/ui"}, "bin/../share/lumivox/ui/"},
                    LayoutCase{"BothPreferBeside", {"share/lumivox/ui", "bin/share/lumivox/ui"}, "bin/share/lumivox/ui/"},
                    LayoutCase{"None", {"share/lumivox"}, ""}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(UiFolderTest, ExecutablePathIsThisProgram)
{
    EXPECT_EQ(std::filesystem::path(ExecutablePath()), std::filesystem::canonical("/proc/self/exe"));
}

} // namespace
