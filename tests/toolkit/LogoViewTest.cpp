/*
 * Tests the logo view, a word mark of three text runs whose fonts are sized from the view's
 * height, drawn over a rounded panel when showBackground is set. MakeLogo builds a square logo.
 * LogoItems walks the built display list into short strings, so the tests compare the panel and
 * the runs by value. The golden test renders two sizes with a background and one without.
 */
#include "toolkit/LogoView.h"

#include "ButtonTestSupport.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

ClsPointer<ClsLogoView> MakeLogo(int32_t x, int32_t y, int32_t size, bool background)
{
    auto logo = ClsPointer<ClsLogoView>::FromObject(new ClsLogoView);
    logo->showBackground = background;
    logo->SetPosition(x, y, 0, 0, 0);
    logo->SetSize(size, size, 0, 0, 0);
    return logo;
}

TEST(LogoViewTest, TheFontsFollowTheHeightWheneverItChanges)
{
    UiFonts fonts;
    ViewHarness harness(200, 200);
    auto logo = MakeLogo(0, 0, 80, true);
    ASSERT_TRUE(harness.root->AddChild(logo));
    // Each row gives a height and the three pixel sizes expected at it. Going from 80 to 150 and
    // back to 80 checks that the sizes are worked out again on every change, not only the first.
    const struct
    {
        int32_t size;
        int32_t first;
        int32_t main;
        int32_t second;
    } cases[] = {{80, 29, 40, 19}, {150, 55, 75, 36}, {80, 29, 40, 19}};
    for (const auto& c : cases)
    {
        logo->SetSize(c.size, c.size, 0, 0, 0);
        EXPECT_EQ(logo->FirstRunFont().PixelSize(), c.first) << c.size;
        EXPECT_EQ(logo->MainRunFont().PixelSize(), c.main) << c.size;
        EXPECT_EQ(logo->SecondLineFont().PixelSize(), c.second) << c.size;
    }
    // FindText returns -1 when the text is absent, so these check that the first run's font file
    // is a bold one and the second line's a regular one.
    EXPECT_NE(logo->FirstRunFont().FileName().FindText("bold", false), -1);
    EXPECT_NE(logo->SecondLineFont().FileName().FindText("regular", false), -1);
}

// The logo's own items, found under the root's node: "panel r" for the
// rounded panel with its radius, "text x,y -t" for a run.
std::vector<std::string> LogoItems(const ClsViewDraw& root)
{
    // Nested view nodes are flattened in draw order through recursion, and entries of any other
    // type are skipped. x is an animated value read through value and y is a plain number.
    std::vector<std::string> items;
    for (const auto* entry = root.draws.head; entry; entry = entry->next)
    {
        if (const auto* node = dynamic_cast<const ClsViewDraw*>(entry->value.get()); node != nullptr)
            for (const std::string& item : LogoItems(*node))
                items.push_back(item);
        else if (const auto* panel = dynamic_cast<const ClsRoundedRectDraw*>(entry->value.get()); panel != nullptr)
            items.push_back("panel " + std::to_string(panel->radius));
        else if (const auto* text = dynamic_cast<const ClsFontDraw*>(entry->value.get()); text != nullptr)
            items.push_back("text " + std::string(text->text.CStr()) + " " +
                            std::to_string(static_cast<int32_t>(text->x.value)) + "," + std::to_string(text->y) +
                            " -" + std::to_string(text->tightening));
    }
    return items;
}

TEST(LogoViewTest, ThreeWhiteRunsOverTheRoundedPanelOrOverWhatLiesBehind)
{
    UiFonts fonts;
    ViewHarness harness(100, 100);
    auto logo = MakeLogo(0, 0, 80, true);
    ASSERT_TRUE(harness.root->AddChild(logo));
    // At 80 pixels: a panel of radius 8, then "L" at (0, 16), "umi" at (6, 6) tightened by 2 and
    // "vox" at (1, 42) tightened by 1.
    EXPECT_EQ(LogoItems(*harness.Build()), (std::vector<std::string>{"panel 8", "text L 0,16 -0", "text umi 6,6 -2",
                                                                      "text vox 1,42 -1"}));
    logo->showBackground = false;
    // A fresh Build picks up the change; only the panel goes, and the runs keep their places.
    EXPECT_EQ(LogoItems(*harness.Build()),
              (std::vector<std::string>{"text L 0,16 -0", "text umi 6,6 -2", "text vox 1,42 -1"}));
}

TEST(LogoViewTest, TheWordMarkAt80And150Pixels)
{
    UiFonts fonts;
    ViewHarness harness(360, 170);
    ASSERT_TRUE(harness.root->AddChild(MakeLogo(10, 10, 80, true)));
    ASSERT_TRUE(harness.root->AddChild(MakeLogo(100, 10, 150, true)));
    ASSERT_TRUE(harness.root->AddChild(MakeLogo(260, 10, 80, false)));
    EXPECT_TRUE(MatchesGolden(harness.Render(), "toolkit/logo"));
}

} // namespace
