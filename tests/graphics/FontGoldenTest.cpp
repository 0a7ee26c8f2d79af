// Text as a person sees it: Inter and DejaVu at three sizes, each line drawn
// plain and with its shadow over a dark backdrop. The goldens are made with
// Debian 12's FreeType (2.12); another FreeType may move edge pixels.
#include "support/DrawingHarness.h"
#include "FontTestSupport.h"
#include "graphics/FontFace.h"
#include "graphics/Surface.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

struct GoldenCase
{
    const char* name;
    std::string file;
    int32_t size;
};

// gtest finds this by argument-dependent lookup and prints a case by its name in failure messages.
void PrintTo(const GoldenCase& c, std::ostream* out)
{
    *out << c.name;
}

class FontGoldenTest : public testing::TestWithParam<GoldenCase>
{
};

TEST_P(FontGoldenTest, TextWithAndWithoutShadow)
{
    const GoldenCase& c = GetParam();
    ClsFontFace face;
    ASSERT_TRUE(face.Load(c.file.c_str(), c.size));
    // The line step is 6/5 of the pixel size, in integer division: 16 gives 19, 32 gives 38, 72
    // gives 86.
    const int32_t lineHeight = c.size * 6 / 5;
    ClsSurface surface;
    // Eight pixel sizes wide, room for two lines plus 8 pixels in height.
    ASSERT_TRUE(surface.Create(c.size * 8, lineHeight * 2 + 8));
    surface.FillRect(0, 0, surface.right, surface.bottom, 38, 52, 74, 255);
    const uint8_t colour[3] = {250, 245, 230};
    // The face's shadow colour is a public field; its third component is fixed here before
    // drawing, so the goldens depend on it.
    face.shadowColour[2] = 40;
    for (const bool shadow : {false, true})
    {
        float width = 0;
        float height = 0;
        // The plain line is drawn at y 2, the shadowed line one line step lower.
        face.DrawText(surface, ClsString::FromText("Grace, O Lord"), 4, 2 + (shadow ? lineHeight : 0), colour, 255,
                      shadow, 0, width, height);
    }
    EXPECT_TRUE(MatchesGolden(surface, std::string("graphics/text-") + c.name));
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontGoldenTest,
                         testing::Values(GoldenCase{"inter-16", UiFont("inter-regular.ttf").CStr(), 16},
                                         GoldenCase{"inter-32", UiFont("inter-regular.ttf").CStr(), 32},
                                         GoldenCase{"inter-72", UiFont("inter-regular.ttf").CStr(), 72},
                                         GoldenCase{"dejavu-16", dejaVuSans, 16},
                                         GoldenCase{"dejavu-32", dejaVuSans, 32},
                                         GoldenCase{"dejavu-72", dejaVuSans, 72}),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             // gtest test names take only letters, digits and underscores, so the
                             // one hyphen in each name is removed: "inter-16" becomes "inter16".
                             std::string name = info.param.name;
                             name.erase(name.find('-'), 1);
                             return name;
                         });

} // namespace
