/*
 * Tests ClsFontFace's measuring: line wrapping at breaks and between words with each line's width,
 * wrapped height, how often metrics are loaded and looked up, cache clearing on reload, broken
 * UTF-8, and what a face that failed to load returns. Widths are checked against the sum of the
 * per-code-point advances from GetAdvance. It also checks that every UI font opens, that the icon
 * font holds the toolkit glyphs, and that GetThreadFontFace gives each thread and size its own
 * face.
 */
#include "FontTestSupport.h"
#include "foundation/Log.h"
#include "platform/TempFolder.h"
#include "graphics/FontFace.h"
#include "graphics/Surface.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

class FontFaceMeasureTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(face.Load(UiFont("inter-regular.ttf").CStr(), 20)); }

    // Sums the advances of the code points until NextCodePoint returns 0, the same sum each
    // wrapped line's width is checked against.
    float Width(const char* text)
    {
        float width = 0;
        const ClsString string = ClsString::FromText(text);
        uint64_t index = 0;
        for (uint32_t codePoint = string.NextCodePoint(index); codePoint; codePoint = string.NextCodePoint(index))
            width += face.GetAdvance(codePoint);
        return width;
    }

    std::vector<std::pair<std::string, float>> Wrap(const ClsString& text, int32_t limit)
    {
        ClsList<ClsWrappedLine> lines;
        // The list starts with a stale line; the empty-text case expecting no lines shows
        // WrapLines clears the list before filling it.
        lines.Append({ClsString::FromText("left over"), 1});
        face.WrapLines(text, limit, lines);
        std::vector<std::pair<std::string, float>> result;
        for (auto* node = lines.head; node; node = node->next)
            result.emplace_back(node->value.line.CStr(), node->value.width);
        return result;
    }

    ClsFontFace face;
};

TEST_F(FontFaceMeasureTest, WrapsAtLineBreaksAndBetweenWords)
{
    struct Case
    {
        const char* text;
        int32_t limit;
        std::vector<std::string> lines;
    };
    const int32_t wide = 1000;
    // One pixel wider than "ab", so "ab" fits on a line but no longer word does.
    const int32_t ab = static_cast<int32_t>(Width("ab")) + 1;
    const Case cases[] = {
        {"", wide, {}},
        {"a\n", wide, {"a"}},
        {"a\r\nb", wide, {"a", "", "b"}},
        {"a\n\n", wide, {"a", ""}},
        // A word wider than the line stays whole; blanks that would overflow vanish.
        {"abcdefgh ij", ab, {"abcdefgh", "ij"}},
        {"ab   cd", ab, {"ab", "cd"}},
        // Leading blanks after a line break stay when they fit.
        {"a\n  b", wide, {"a", "  b"}},
        // Blanks that fit stay at the end of the line the next word leaves.
        {"ab cd", static_cast<int32_t>(Width("ab cd")) - 1, {"ab ", "cd"}},
        {"ab cd", static_cast<int32_t>(Width("ab cd")) + 1, {"ab cd"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> lines;
        for (const auto& [line, width] : Wrap(ClsString::FromText(c.text), c.limit))
        {
            lines.push_back(line);
            // A line's reported width includes any blanks it kept, such as the trailing space of
            // "ab ".
            EXPECT_FLOAT_EQ(width, Width(line.c_str())) << c.text;
        }
        EXPECT_EQ(lines, c.lines) << '"' << c.text << "\" at " << c.limit;
    }
}

TEST_F(FontFaceMeasureTest, WrappedHeightCountsEveryLineBreak)
{
    const std::pair<const char*, float> cases[] = {{"", 24}, {"a", 24}, {"a\n", 48}, {"a\r\nb", 72}};
    for (const auto& [text, height] : cases)
        EXPECT_FLOAT_EQ(face.MeasureWrappedHeight(ClsString::FromText(text), 1000), height) << text;
    // Each word past the width ends a line.
    EXPECT_FLOAT_EQ(face.MeasureWrappedHeight(ClsString::FromText("ab cd ef"), Width("ab") + 1), 72);
}

TEST_F(FontFaceMeasureTest, MetricsLoadEachCodePointOnce)
{
    const ClsGlyphMetrics first = face.GetGlyphMetrics('H');
    EXPECT_GT(first.advance, 0);
    EXPECT_GT(first.height, 0);
    face.GetAdvance('H');
    face.MeasureWrappedHeight(ClsString::FromText("HHHH HHH"), 1000);
    EXPECT_EQ(face.Counts().metricLoads, 2u) << "H and the space";
    // One lookup for GetGlyphMetrics, one for GetAdvance, and one for each of the 8 characters of
    // "HHHH HHH": 10.
    EXPECT_EQ(face.Counts().metricLookups, 10u);
}

TEST_F(FontFaceMeasureTest, ReloadingEmptiesTheCaches)
{
    face.GetAdvance('a');
    const float small = face.GetAdvance('m');
    ASSERT_TRUE(face.Load(UiFont("inter-regular.ttf").CStr(), 40));
    EXPECT_EQ(face.PixelSize(), 40);
    // Reloading at twice the size must roughly double the advance; the 1.5 pixel slack allows for
    // rounding, while a cached 20 px advance would fail.
    EXPECT_NEAR(face.GetAdvance('m'), 2 * small, 1.5);
}

TEST_F(FontFaceMeasureTest, BrokenAndForeignTextStaysWithinItsBytes)
{
    // Cut-short sequences read as one replacement character at the end; a
    // byte that starts no sequence ends the text.
    const float replacement = face.GetAdvance(0xFFFD);
    struct Case
    {
        std::string bytes;
        float width;
    };
    const Case cases[] = {
        {"ab\xE2\x82", Width("ab") + replacement},
        {"ab\xF0", Width("ab") + replacement},
        {"ab\xFF" "cd", Width("ab")},
        {"a\xF3\xA0\x80\x80", Width("a") + face.GetAdvance(0xE0000)},
    };
    for (const Case& c : cases)
    {
        const auto lines = Wrap(Bytes(c.bytes), 1000);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_FLOAT_EQ(lines[0].second, c.width);
        // The wrapped line never holds more bytes than the input, so nothing is added beyond the
        // replacement character's width.
        EXPECT_LE(lines[0].first.size(), c.bytes.size());
    }
}

TEST(FontFaceLoadTest, FailedLoadIsLoggedAndMeasuresNothing)
{
    struct Case
    {
        std::string file;
        int32_t size;
        const char* line;
    };
    const Case cases[] = {
        {"/nonexistent/font.ttf", 20, "Error: Could not create font face: 0x01\n"},
        {dejaVuSans, 100000, "Error: Could not set font char size: 0x17\n"},
    };
    for (const Case& c : cases)
    {
        ClsTempFolder folder;
        ClsLog::Open((folder.Path() + "test.log").c_str(), false);
        ClsFontFace face;
        EXPECT_FALSE(face.Load(c.file.c_str(), c.size));
        ClsLog::Close();
        const std::string log = ReadWholeFile(folder.Path() + "test.log");
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_NE(log.find("Font file: " + c.file + "\n"), std::string::npos) << log;
        // After a failed load every measure is 0, wrapping gives no lines, drawing reports no
        // width, and no glyph is returned.
        EXPECT_FALSE(face.IsLoaded());
        EXPECT_EQ(face.GetAdvance('a'), 0);
        EXPECT_EQ(face.MeasureWrappedHeight(ClsString::FromText("a b"), 10), 0);
        ClsList<ClsWrappedLine> lines;
        face.WrapLines(ClsString::FromText("a b"), 10, lines);
        EXPECT_EQ(lines.head, nullptr);
        ClsSurface surface;
        ASSERT_TRUE(surface.Create(40, 40));
        float width = 0;
        float height = 0;
        const uint8_t white[3] = {255, 255, 255};
        face.DrawText(surface, ClsString::FromText("a b"), 0, 0, white, 255, true, 0, width, height);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(face.GetGlyph('a', 1), nullptr);
    }
}

TEST(FontFaceLoadTest, EveryUiFontOpens)
{
    for (const char* name : {"inter-regular.ttf", "inter-bold.ttf", "material_icons.ttf", "faticons_normal.ttf"})
    {
        ClsFontFace face;
        EXPECT_TRUE(face.Load(UiFont(name).CStr(), 20)) << name;
    }
}

TEST(FontFaceLoadTest, IconFontHoldsTheToolkitGlyphs)
{
    ClsFontFace face;
    ASSERT_TRUE(face.Load(UiFont("faticons_normal.ttf").CStr(), 20));
    // 0xE000 is asked for as a code point the icon font is expected not to hold, so its advance
    // must differ from that of the glyphs it does hold.
    const float missing = face.GetAdvance(0xE000);
    for (uint32_t codePoint : {0xE016u, 0xE00Bu, 0xE01Bu, 0xE013u})
    {
        // Each toolkit icon is expected to advance exactly the 20 pixel size and to have ink.
        EXPECT_EQ(face.GetAdvance(codePoint), 20) << std::hex << codePoint;
        EXPECT_GT(face.GetGlyphMetrics(codePoint).height, 0) << std::hex << codePoint;
    }
    EXPECT_NE(missing, 20);
}

TEST(FontFaceThreadTest, EachThreadAndSizeHasItsOwnFace)
{
    const ClsString file = UiFont("inter-regular.ttf");
    ClsFontFace* face = GetThreadFontFace(file, 16);
    // The same file and size on the same thread return the same face, another size another face.
    EXPECT_EQ(GetThreadFontFace(file, 16), face);
    EXPECT_NE(GetThreadFontFace(file, 32), face);
    EXPECT_TRUE(face->IsLoaded());
    ClsFontFace* other = nullptr;
    std::thread([&] {
        other = GetThreadFontFace(file, 16);
        EXPECT_TRUE(other->IsLoaded());
        // The thread frees its own faces before it ends; the main thread frees its own at the end
        // of the test.
        FreeThreadFontFaces();
    }).join();
    EXPECT_NE(other, face);
    // A file that cannot be opened still gives a face, one that is not loaded.
    EXPECT_FALSE(GetThreadFontFace(ClsString::FromText("/nonexistent.ttf"), 16)->IsLoaded());
    FreeThreadFontFaces();
}

} // namespace
