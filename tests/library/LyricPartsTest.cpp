/*
 * Checks, on a table of lines, which ones ReadLyricOffsetLine accepts as an offset line and what
 * value it reads, and the line LyricOffsetLine writes for an offset.
 */
#include <gtest/gtest.h>

#include "library/LyricParts.h"

#include <cstring>

TEST(LyricParts, OnlyAnExactNumberInParenthesesIsAnOffsetLine)
{
    struct
    {
        const char* line;
        bool offset;
        double value;
    } cases[] = {
        {"(12.5)", true, 12.5}, {"(0)", true, 0.0},    {"(.5)", true, 0.5},     {"(3.)", true, 3.0},
        {"(-1)", true, -1.0},   {"(2x)", false, 0},    {"(3.5 bars)", false, 0}, {"()", false, 0},
        {"(.)", false, 0},      {"( 1)", false, 0},    {"(1e3)", false, 0},     {"(nan)", false, 0},
        {"(inf)", false, 0},    {"(1.2.3)", false, 0}, {"(1", false, 0},        {"1)", false, 0},
        {"(0x10)", false, 0},   {"x(1)", false, 0},
    };
    for (const auto& c : cases)
    {
        // Starts at a value no accepted case expects, so an accepted line that leaves it unwritten
        // fails the check; for rejected lines the value is not checked.
        double value = -99.0;
        EXPECT_EQ(ReadLyricOffsetLine(c.line, std::strlen(c.line), value), c.offset) << c.line;
        if (c.offset) EXPECT_DOUBLE_EQ(value, c.value) << c.line;
    }
    EXPECT_STREQ(LyricOffsetLine(4.0).CStr(), "(4.0)\n");
}
