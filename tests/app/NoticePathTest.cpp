/*
 * Runs NoticePath over a table of paths and compares each result with the expected shown text, one
 * test per row, named by the row's name.
 */
#include "app/NoticePath.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// Joins count copies of text; a count of zero or less gives an empty string.
std::string Repeated(const char* text, int count)
{
    std::string repeated;
    for (int index = 0; index < count; ++index)
        repeated += text;
    return repeated;
}

struct ClsNoticePathCase
{
    // Becomes the test's name, so it may hold only letters, digits and underscores, and must
    // differ from row to row.
    const char* name;
    std::string path;
    std::string shown;
};

// 100 code points at most: the first 40, a cut, the last 59.
const ClsNoticePathCase noticePathCases[] = {
    {"ShortPathAsItIs", "/home/singer/.local/share/Lumivox/client.db", "/home/singer/.local/share/Lumivox/client.db"},
    {"LongestPathAsItIs", "/" + Repeated("a", 99), "/" + Repeated("a", 99)},
    {"LongerPathCutInTheMiddle", "/" + Repeated("a", 60) + Repeated("b", 60) + "/client.db",
     "/" + Repeated("a", 39) + "\u2026" + Repeated("b", 49) + "/client.db"},
    // Two bytes each: a cut counted in bytes would split one.
    {"CutBetweenCodePoints", "/" + Repeated("\u00e9", 150),
     "/" + Repeated("\u00e9", 39) + "\u2026" + Repeated("\u00e9", 59)},
};

// Lets gtest print a failing case by its name instead of by its bytes.
void PrintTo(const ClsNoticePathCase& path, std::ostream* out)
{
    *out << path.name;
}

class NoticePathTest : public testing::TestWithParam<ClsNoticePathCase>
{
};

TEST_P(NoticePathTest, KeepsTheStartAndTheEndOfALongPath)
{
    // The 131-point path becomes "/" and 39 a's (40 points), the ellipsis, then 49 b's and
    // "/client.db" (59 points).
    EXPECT_STREQ(NoticePath(ClsString::FromText(GetParam().path.c_str())).CStr(), GetParam().shown.c_str());
}

INSTANTIATE_TEST_SUITE_P(Paths, NoticePathTest, testing::ValuesIn(noticePathCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
