/*
 * Golden-image tests for a lyric page at several screen sizes, with chords on or off, transposed
 * and spelt with sharps or flats, and for the next-line and credits views in their corners.
 * ScreenAreas reproduces the layout arithmetic of the lyrics view, so each view gets the rectangle
 * it would get on screen. The page test fits all song pages to one common font size, lays out the
 * first page at that size, and draws it over a grey backdrop so the text shadow is visible.
 */
#include "LyricTestSupport.h"
#include "playback/LyricView.h"
#include "playback/NextLyricView.h"
#include "graphics/ShapeDraw.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The areas of a lyric screen of the given size, as the lyrics view lays
// them out.
struct ScreenAreas
{
    // For 1920 x 1080 this gives margin 27, indent 384, unit 48 and nextHeight 72; for 1280 x 720
    // it gives 18, 256, 32 and 48.
    ScreenAreas(int32_t width, int32_t height)
        : margin(height / 40), indent(width / 5), unit(width / 40),
          nextHeight(static_cast<int32_t>(unit * 1.5)), screenWidth(width), screenHeight(height)
    {
    }

    int32_t margin;
    int32_t indent;
    int32_t unit;
    int32_t nextHeight;
    int32_t screenWidth;
    int32_t screenHeight;
};

// A grey backdrop in place of the background, so that the text's shadow shows.
class BackdropView : public ClsView
{
public:
    bool Draw(ClsViewDraw* node) override
    {
        ClsColour grey;
        grey.FromRgb(110, 120, 140);
        // One opaque grey rectangle covering the view's final size.
        node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                      grey, ClsAnimatedValue(255)));
        return true;
    }
};

// Three pages with chord codes inline; FitPages sizes the font to fit all of them.
const char* const songPages[] = {
    "[%B]Morning light on [%4]quiet hills,\n[%8m]we lift our [%6]voices high\n\n"
    "[%4]Every [%B/%3]valley [%1m]sings a[%6]long\n[%B]till the [%6]night is [%B]gone",
    "[%4]Rivers [%B]run and [%6]meadows [%8m]wake,\nthe [%4]song goes [%6]on",
    "[%B]Sing, [%6]sing,\n[%8m]all the [%4]earth, [%6]sing",
};

struct PageCase
{
    const char* golden;
    int32_t width;
    int32_t height;
    bool chords;
    int32_t transposition;
    bool sharps;
};

class LyricGoldenTest : public testing::TestWithParam<PageCase>
{
};

TEST_P(LyricGoldenTest, APageOfASongFillsTheLyricArea)
{
    const PageCase& page = GetParam();
    UiFontFolderScope fonts;
    ViewHarness harness(page.width, page.height);
    const ScreenAreas areas(page.width, page.height);
    auto view = ClsPointer<ClsLyricView>::FromObject(new ClsLyricView());
    ASSERT_TRUE(view->LoadFonts());
    view->chordsVisible = page.chords;
    view->transposition = page.transposition;
    view->sharps = page.sharps;
    view->SetPosition(areas.margin, areas.margin, 0, 0, 0);
    // At 1920 x 1080 the lyric area is 1920 - 54 = 1866 by 1080 - 27 - 72 = 981, leaving the next
    // line's strip below.
    view->SetSize(page.width - 2 * areas.margin, page.height - areas.margin - areas.nextHeight, 0, 0, 0);
    ClsList<ClsString> pages;
    for (const char* text : songPages)
        pages.Append(ClsString::FromText(text));
    view->FitPages(pages);
    // The size FitPages chose; setting it again and laying out with shrinking allowed must not
    // change it.
    const int32_t common = view->LyricFont().PixelSize();
    view->SetFontSize(common);
    view->LayoutText(pages.head->value, true);
    EXPECT_EQ(view->LyricFont().PixelSize(), common) << "the first page fits at the common size";
    auto backdrop = ClsPointer<BackdropView>::FromObject(new BackdropView());
    backdrop->SetSize(page.width, page.height, 0, 0, 0);
    // The backdrop is added before the lyric view, so it is drawn beneath it.
    ASSERT_TRUE(harness.root->AddChild(backdrop));
    ASSERT_TRUE(harness.root->AddChild(view));
    EXPECT_TRUE(MatchesGolden(harness.Render(), page.golden));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LyricGoldenTest,
    testing::Values(PageCase{"playback/lyric-chords-1920x1080", 1920, 1080, true, 0, false},
                    PageCase{"playback/lyric-chords-1280x720", 1280, 720, true, 0, false},
                    PageCase{"playback/lyric-chords-up3-flats-1920x1080", 1920, 1080, true, 3, false},
                    PageCase{"playback/lyric-chords-up1-sharps-1280x720", 1280, 720, true, 1, true},
                    PageCase{"playback/lyric-plain-1920x1080", 1920, 1080, false, 0, false},
                    PageCase{"playback/lyric-plain-1280x720", 1280, 720, false, 0, false}),
    [](const testing::TestParamInfo<PageCase>& info)
    {
        // Skips the 15-character "playback/lyric-" prefix and turns hyphens into underscores,
        // because a gtest parameter name may hold only letters, digits and underscores; for
        // example "lyric-chords-1280x720" gives "chords_1280x720".
        std::string name = info.param.golden + std::string("playback/lyric-").size();
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

TEST(NextLyricGoldenTest, TheNextLineAndTheCreditsStandInTheirCorners)
{
    UiFontFolderScope fonts;
    ViewHarness harness(1920, 1080);
    const ScreenAreas areas(1920, 1080);
    auto nextLine = ClsPointer<ClsNextLyricView>::FromObject(new ClsNextLyricView());
    ASSERT_TRUE(nextLine->SetUp(true, areas.unit));
    // The next line starts 27 + 384 = 411 pixels in, at y 1080 - 27 - 72 = 981, and is 1482 x 72.
    nextLine->SetPosition(areas.margin + areas.indent, 1080 - areas.margin - areas.nextHeight, 0, 0, 0);
    nextLine->SetSize(1920 - 2 * areas.margin - areas.indent, areas.nextHeight, 0, 0, 0);
    nextLine->SetText(ClsString::FromText("[%B]Rivers run and [%6]meadows wake,\nthe song goes on"));
    auto credits = ClsPointer<ClsNextLyricView>::FromObject(new ClsNextLyricView());
    ASSERT_TRUE(credits->SetUp(false, areas.unit));
    // The credits take a 1536 x 288 block at the lower left, starting at y 1080 - 288 - 27 = 765.
    credits->SetPosition(areas.margin, 1080 - 4 * areas.nextHeight - areas.margin, 0, 0, 0);
    credits->SetSize(4 * areas.indent, 4 * areas.nextHeight, 0, 0, 0);
    credits->SetText(ClsString::FromText("Morning Light\nWords and music by an invented writer "
                                         "for the tests of this program"));
    ASSERT_TRUE(harness.root->AddChild(nextLine));
    ASSERT_TRUE(harness.root->AddChild(credits));
    EXPECT_TRUE(MatchesGolden(harness.Render(), "playback/next-line-and-credits"));
}

} // namespace
