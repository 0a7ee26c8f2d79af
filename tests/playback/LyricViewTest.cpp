/*
 * Unit tests of the lyric view's layout: chord placement over syllables, line and total heights,
 * parsing of malformed chord codes, shrinking a page to the view, and the common size that
 * FitPages chooses. LyricScene builds a loaded view of a given size with chords on or off.
 * LineSummary and Pen turn the layout into strings and pixel positions that can be compared. The
 * expected numbers come from the default sizes, 100 for lyrics and 80 for chords, with rows of 96
 * and 120 pixels.
 */
#include "playback/LyricView.h"
#include "LyricTestSupport.h"
#include "library/ChordNotation.h"
#include "graphics/FontFace.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Members are built in declaration order, so the font folder is set before the view loads its
// fonts in the constructor.
struct LyricScene
{
    LyricScene(int32_t width, int32_t height, bool chords)
    {
        view->chordsVisible = chords;
        EXPECT_TRUE(view->LoadFonts());
        view->SetSize(width, height, 0, 0, 0);
    }

    UiFontFolderScope fonts;
    ViewHarness harness{1920, 1080};
    ClsPointer<ClsLyricView> view = ClsPointer<ClsLyricView>::FromObject(new ClsLyricView());
};

ClsString Text(const char* text)
{
    return ClsString::FromText(text);
}

// The pen position after the text, each advance truncated as the layout does.
int32_t Pen(const ClsFont& font, const char* text)
{
    int32_t pen = 0;
    for (const char* c = text; *c; ++c)
        pen += static_cast<int32_t>(font.Face()->GetAdvance(static_cast<uint8_t>(*c)));
    return pen;
}

// Each line as its text, "|" and its chords' stored texts, comma-separated.
std::vector<std::string> LineSummary(const ClsLyricView& view)
{
    std::vector<std::string> summary;
    for (const auto* line = view.Lines().head; line; line = line->next)
    {
        // A line with no chords still ends in "|", so "x|" means one line of text without chords.
        std::string entry = std::string(line->value.text.CStr()) + "|";
        for (const auto* chord = line->value.chords.head; chord; chord = chord->next)
            entry += std::string(chord->value.text.CStr()) + (chord->next ? "," : "");
        summary.push_back(entry);
    }
    return summary;
}

TEST(LyricViewTest, ChordsStandOverTheirSyllablesAndEarlyChordsShiftTheLine)
{
    LyricScene scene(1866, 981, true);
    ClsLyricView& view = *scene.view;
    view.LayoutText(Text("[%B]Amazing [%6]grace"), false);
    // Chord codes are kept as stored; the drawn names below are G and D.
    ASSERT_EQ(LineSummary(view), std::vector<std::string>{"Amazing grace|%B,%6"});
    const ClsLyricLine& line = view.Lines().head->value;
    const int32_t gracePen = Pen(view.LyricFont(), "Amazing ");
    EXPECT_EQ(line.chords.head->value.x, 0);
    EXPECT_EQ(line.chords.tail->value.x, gracePen);
    const int32_t gWidth = view.ChordFont().GetTextWidth(Text("G"));
    const int32_t dWidth = view.ChordFont().GetTextWidth(Text("D"));
    // The line is wider by a full G. Drawing shifts it right by half a G, so the G, centred on x
    // 0, does not stick out to the left.
    EXPECT_EQ(line.width, Pen(view.LyricFont(), "Amazing grace") + gWidth)
        << "room for the G left of the words";
    // One chord row of 96, one lyric row of 120, and 5 more.
    EXPECT_EQ(view.TotalHeight(), 96 + 120 + 5);

    const std::vector<TextItem> items = DrawnText(view);
    ASSERT_EQ(items.size(), 3u);
    // The block is centred horizontally by line width and vertically by total height.
    const int32_t left = (1866 - line.width) / 2;
    const int32_t top = (981 - view.TotalHeight()) / 2;
    const int32_t shift = gWidth / 2;
    EXPECT_EQ(items[0].text, "G");
    EXPECT_EQ(items[0].x, left + shift - gWidth / 2) << "G is centred on 0";
    EXPECT_EQ(items[1].text, "D");
    EXPECT_EQ(items[1].x, left + shift + gracePen - dWidth / 2);
    EXPECT_EQ(items[2].text, "Amazing grace");
    EXPECT_EQ(items[2].x, left + shift);
    EXPECT_EQ(items[0].y, top);
    EXPECT_EQ(items[2].y, top + 96);
    for (const TextItem& item : items)
        EXPECT_TRUE(item.shadow);
    EXPECT_TRUE(items[0].bold);
    EXPECT_FALSE(items[2].bold);
}

// Without chords, whitespace at both ends is trimmed and each line is one 96-pixel row. The words
// are measured and drawn with the chord font: bold at size 80.
TEST(LyricViewTest, HiddenChordsLeaveTheWordsInBoldOnOneLineHeight)
{
    LyricScene scene(1866, 981, false);
    ClsLyricView& view = *scene.view;
    view.LayoutText(Text("  [%B]Amazing [%6]grace\t"), false);
    ASSERT_EQ(LineSummary(view), std::vector<std::string>{"Amazing grace|"});
    EXPECT_EQ(view.Lines().head->value.width, Pen(view.ChordFont(), "Amazing grace"));
    EXPECT_EQ(view.TotalHeight(), 96 + 5);
    const std::vector<TextItem> items = DrawnText(view);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].bold);
    EXPECT_EQ(items[0].size, 80);
    EXPECT_EQ(items[0].x, (1866 - view.Lines().head->value.width) / 2);
}

// Unclosed and malformed chords end with their line or the text, and the
// decoder never reads past the text, whatever the codes say.
TEST(LyricViewTest, LinesAndChordsOfOddTexts)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
    };
    // Each case gives the lines and chords expected; blank lines and a CR before LF add no line.
    // An unclosed code ends at the newline or at the end of the text.
    const Case cases[] = {
        {"first\n\nsecond", {"first|", "second|"}},
        {"first\r\nsecond", {"first|", "second|"}},
        {"Amazing [%B\ngrace", {"Amazing |%B", "grace|"}},
        {"[%B]", {"|%B"}},
        {"x[", {"x|"}},
        {"[%", {"|%"}},
        {"[%Z]x[%1", {"x|%Z,%1"}},
        {"]x[[%3]y", {"]xy|[%3"}},
        {"[%B]x\xE2", {"x\xE2|%B"}},
        {"[%B]x\xF8y", {"x|%B"}},
        {"[%", {"|%"}},
        {"[%%%]", {"|%%%"}},
    };
    for (const Case& odd : cases)
    {
        SCOPED_TRACE(odd.text);
        LyricScene scene(1866, 981, true);
        scene.view->LayoutText(Text(odd.text), false);
        EXPECT_EQ(LineSummary(*scene.view), odd.lines);
        // Every resulting line has a chord row whether or not it has chords, hence lines × 216 +
        // 5.
        EXPECT_EQ(scene.view->TotalHeight(), static_cast<int32_t>(odd.lines.size()) * (96 + 120) + 5);
        // Drawing every odd layout checks that Draw also copes with it.
        DrawnText(*scene.view);
    }
}

TEST(LyricViewTest, AnUnclosedChordKeepsThePenPositionWhereItOpened)
{
    LyricScene scene(1866, 981, true);
    scene.view->LayoutText(Text("Amazing [%B\ngrace"), false);
    EXPECT_EQ(scene.view->Lines().head->value.chords.head->value.x, Pen(scene.view->LyricFont(), "Amazing "));
}

// 3 lines give 3 × 216 + 5 = 653, so the factor is 300 / 653 ≈ 0.459. That sets the lyric font to
// 45 and the chord font to 36 after truncation, and the new total fits within 300.
TEST(LyricViewTest, APageTallerThanTheViewShrinksByHeightOverTotal)
{
    LyricScene scene(1866, 300, true);
    ClsLyricView& view = *scene.view;
    const ClsString page = Text("[%B]one\n[%4]two\n[%6]three");
    view.LayoutText(page, false);
    const int32_t total = view.TotalHeight();
    ASSERT_EQ(total, 3 * (96 + 120) + 5);
    view.LayoutText(page, true);
    const float factor = 300.0f / static_cast<float>(total);
    EXPECT_EQ(view.LyricFont().PixelSize(), static_cast<int32_t>(100 * factor));
    EXPECT_EQ(view.ChordFont().PixelSize(), static_cast<int32_t>(80 * factor));
    EXPECT_EQ(view.TotalHeight(), static_cast<int32_t>(static_cast<float>(total) * factor));
    EXPECT_LE(view.TotalHeight(), 300);
}

TEST(LyricViewTest, FitPagesSizesEveryPageToTheLargestOne)
{
    LyricScene scene(1866, 981, true);
    ClsLyricView& view = *scene.view;
    const ClsString wide = Text("[%B]Morning light on the hill\n[%6]we sing");
    const ClsString narrow = Text("[%4]Every valley\n[%B]sings");
    view.LayoutText(wide, false);
    const int32_t wideWidth = view.Lines().head->value.width;
    const int32_t height = view.TotalHeight();
    // Half as wide, rounded up so that the scale is not a hair below a half.
    view.SetSize((wideWidth + 1) / 2, height * 3 / 2, 0, 0, 0);

    ClsList<ClsString> pages;
    pages.Append(wide);
    pages.Append(narrow);
    view.FitPages(pages);
    // The wide page needs half the width, so both pages get 100 / 2 and 80 / 2.
    EXPECT_EQ(view.LyricFont().PixelSize(), 50);
    EXPECT_EQ(view.ChordFont().PixelSize(), 40);
    view.LayoutText(narrow, false);
    EXPECT_EQ(view.LyricFont().PixelSize(), 50) << "laying out a page keeps the common size";
}

TEST(LyricViewTest, FitPagesLeavesTheLastPageScaledWithItsChords)
{
    LyricScene scene(1866, 981, true);
    ClsLyricView& view = *scene.view;
    const ClsString page = Text("[%B]Morning [%4]light on quiet hills");
    view.LayoutText(page, false);
    const int32_t width = view.Lines().head->value.width;
    const int32_t chordX = view.Lines().head->value.chords.tail->value.x;
    view.SetSize(width / 2, 981, 0, 0, 0);
    ClsList<ClsString> pages;
    pages.Append(page);
    view.FitPages(pages);
    // The factor is the new width over the old one, so the line width and the chord's x scale
    // together.
    const float factor = static_cast<float>(width / 2) / static_cast<float>(width);
    EXPECT_EQ(view.Lines().head->value.width, static_cast<int32_t>(static_cast<float>(width) * factor));
    EXPECT_EQ(view.Lines().head->value.chords.tail->value.x,
              static_cast<int32_t>(static_cast<float>(chordX) * factor))
        << "the chord stays over its syllable";
}

// However wide the page, the fonts keep a size that draws something.
TEST(LyricViewTest, FittingAnExtremelyWidePageKeepsASizeOfAtLeastOne)
{
    const ClsString page = Text(std::string(4000, 'W').c_str());
    for (const bool pagesFitted : {false, true})
    {
        SCOPED_TRACE(pagesFitted ? "FitPages" : "LayoutText");
        // A view 3 pixels wide would scale the fonts far below 1; both ways of fitting keep them
        // at 1.
        LyricScene scene(3, 981, true);
        ClsList<ClsString> pages;
        pages.Append(page);
        if (pagesFitted)
            scene.view->FitPages(pages);
        else
            scene.view->LayoutText(page, true);
        EXPECT_EQ(scene.view->LyricFont().PixelSize(), 1);
        EXPECT_EQ(scene.view->ChordFont().PixelSize(), 1);
    }
}

TEST(LyricViewTest, SetFontSizeSetsTheChordFontAtFourFifths)
{
    struct Case
    {
        int32_t size;
        int32_t lyric;
        int32_t chord;
    };
    // 45 gives a chord size of 45 × 4 / 5 = 36. Zero restores the defaults of 100 and 80. At 1 the
    // chord size stays 1 instead of truncating to 0.
    const Case cases[] = {{45, 45, 36}, {0, 100, 80}, {100, 100, 80}, {1, 1, 1}};
    for (const Case& sizes : cases)
    {
        SCOPED_TRACE(sizes.size);
        LyricScene scene(1866, 981, true);
        scene.view->SetFontSize(sizes.size);
        EXPECT_EQ(scene.view->LyricFont().PixelSize(), sizes.lyric);
        EXPECT_EQ(scene.view->ChordFont().PixelSize(), sizes.chord);
    }
}

} // namespace
