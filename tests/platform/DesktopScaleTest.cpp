/*
 * Checks two things: how a DPI value becomes a whole pixel scale, and how the Xft.dpi value is
 * read from a resource text.
 */
#include "platform/DesktopScale.h"

#include <gtest/gtest.h>

namespace
{

TEST(DesktopScaleTest, TheScaleIsTheDpiOverNinetySixRoundedWithHalvesDown)
{
    // Worked example: 144/96 is 1.5, and halves go down, so the scale is 1; 145/96 is about 1.51,
    // giving 2. Zero and negative values give 1, and large values stop at maxPixelScale.
    const struct
    {
        double dpi;
        int32_t scale;
    } cases[] = {{0, 1},   {-96, 1}, {72, 1},  {96, 1},  {120, 1}, {144, 1}, {145, 2},
                 {192, 2}, {192.2, 2}, {240, 2}, {288, 3}, {384, 4}, {1000, maxPixelScale}};
    for (const auto& c : cases)
        EXPECT_EQ(PixelScaleFromDpi(c.dpi), c.scale) << c.dpi;
}

TEST(DesktopScaleTest, XftDpiIsReadFromTheResourceText)
{
    // The last Xft.dpi line wins. Commented, wildcard, suffixed, trailing-text, non-numeric,
    // negative, overflowing, empty and null input all give 0.
    const struct
    {
        const char* resources;
        double dpi;
    } cases[] = {
        {"Xft.dpi:\t192\n", 192},
        {"Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t144.5\nXft.hinting:\t1\n", 144.5},
        {"  Xft.dpi :  120  \r\n", 120},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 192},
        {"! Xft.dpi:\t192\n", 0},
        {"*dpi: 120\n", 0},
        {"Xft.dpi.extra:\t192\n", 0},
        {"Xft.dpi:\t192 dots\n", 0},
        {"Xft.dpi:\t192", 192},
        {"Xft.antialias:\t1\n", 0},
        {"Xft.dpi:\tlarge\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"Xft.dpi:\t1e999\n", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(XftDpiFromResources(c.resources), c.dpi) << (c.resources ? c.resources : "(none)");
}

} // namespace
