/*
 * Tests of the next-lyric view: each test builds a NextLineScene, which readies fonts and a 1920 x
 * 1080 view harness and sets the view up at size 48 in single-line or wrapped mode at a given
 * size. Each test then sets text and checks the text the view keeps and what it draws.
 */
#include "playback/NextLyricView.h"
#include "LyricTestSupport.h"
#include "graphics/FontFace.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

namespace
{

struct NextLineScene
{
    // The body runs after every member below is made, so the view already exists when it is set up
    // and sized.
    NextLineScene(bool singleLine, int32_t width, int32_t height)
    {
        EXPECT_TRUE(view->SetUp(singleLine, 48));
        view->SetSize(width, height, 0, 0, 0);
    }

    UiFontFolderScope fonts;
    ViewHarness harness{1920, 1080};
    // Declared last, so it is destroyed first, while the font scope and harness still stand.
    ClsPointer<ClsNextLyricView> view = ClsPointer<ClsNextLyricView>::FromObject(new ClsNextLyricView());
};

TEST(NextLyricViewTest, ASingleLineShowsTheFirstLineWithoutChordsAtTheRightEdge)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };
    // Each case pairs raw text with the single line kept: only the first line, with chord markers,
    // surrounding whitespace and a carriage return dropped. A text of nothing but a marker keeps
    // the empty string.
    const Case cases[] = {
        {"Come, all who wander\nand rest", "Come, all who wander"},
        {"  [%B]Come [%6]home \t\nand rest", "Come home"},
        {"Come home\r\nand rest", "Come home"},
        {"[%B] ", ""},
    };
    for (const Case& line : cases)
    {
        SCOPED_TRACE(line.text);
        NextLineScene scene(true, 1482, 72);
        scene.view->SetText(ClsString::FromText(line.text));
        EXPECT_STREQ(scene.view->Text().Text().CStr(), line.shown);
        const std::vector<TextItem> items = DrawnText(*scene.view);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].text, line.shown);
        // Right-aligned: with a view 1482 wide, the text starts its own width left of the edge.
        EXPECT_EQ(items[0].x, 1482 - scene.view->Text().Width());
        EXPECT_EQ(items[0].y, 0) << "72 - 48 * 1.5";
        EXPECT_TRUE(items[0].bold);
        EXPECT_FALSE(items[0].shadow);
    }
}

TEST(NextLyricViewTest, CreditsWrapToTheViewAndSitOnItsBottom)
{
    NextLineScene scene(false, 1536, 288);
    const ClsString credits =
        ClsString::FromText("Words and music by a writer whose name is long enough to wrap\n"
                            "Copyright 2026 Lumivox");
    scene.view->SetText(credits);
    // The node's first value is 1 and the others are 0; the view adds its draws to this node.
    ClsViewDraw node(ClsAnimatedValue(1), ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(0),
                     ClsAnimatedValue(0));
    ASSERT_TRUE(scene.view->Draw(&node));
    ASSERT_EQ(node.draws.count, 1u);
    const auto* wrapped = dynamic_cast<const ClsFontWrappedDraw*>(node.draws.head->value.get());
    ASSERT_NE(wrapped, nullptr);
    const float height = GetThreadFontFace(wrapped->fontFile, 48)->MeasureWrappedHeight(credits, 1536);
    EXPECT_GT(height, 2 * 57) << "more than two lines";
    // Bottom-aligned: the wrapped block starts its measured height above the view's bottom edge of
    // 288.
    EXPECT_EQ(wrapped->y, 288 - static_cast<int32_t>(height));
    EXPECT_EQ(wrapped->x, 0);
    EXPECT_EQ(wrapped->width, 1536);
    EXPECT_EQ(wrapped->align, -1);
}

TEST(NextLyricViewTest, SettingUpAgainMeasuresTheTextAtTheNewSize)
{
    NextLineScene scene(true, 1482, 72);
    scene.view->SetText(ClsString::FromText("Come home"));
    const int32_t width = scene.view->Text().Width();
    ASSERT_TRUE(scene.view->SetUp(true, 24));
    // At half the size, the width must shrink to well under two thirds of the old width, so the
    // text was measured again.
    EXPECT_LT(scene.view->Text().Width(), width * 2 / 3);
    EXPECT_EQ(DrawnText(*scene.view)[0].size, 24);
}

} // namespace
