/*
 * Tests ClsFont handles, which share one loaded face per file and pixel size and let it go when
 * the last handle releases, as counted by SharedFontFaceCount. It checks Acquire, Release and
 * SetSize, text width as the widest line and height as the tallest glyph, a missing file that
 * still gives a face measuring 0, and ClsFontText, which measures again only when its text or font
 * changes.
 */
#include "FontTestSupport.h"
#include "graphics/Font.h"
#include "graphics/FontFace.h"

#include <gtest/gtest.h>

namespace
{

class FontTest : public testing::Test
{
protected:
    // Handles declared in a test body are destroyed before TearDown runs, so this checks that
    // destroying a handle lets go of its face.
    void TearDown() override { EXPECT_EQ(SharedFontFaceCount(), 0u) << "every handle let go of its face"; }

    const ClsString regular = UiFont("inter-regular.ttf");
    const ClsString bold = UiFont("inter-bold.ttf");
};

TEST_F(FontTest, HandlesShareOneFaceUntilTheLastLetsGo)
{
    ClsFont first;
    ClsFont second;
    first.Acquire(regular, 20);
    second.Acquire(regular, 20);
    EXPECT_EQ(first.Face(), second.Face());
    EXPECT_EQ(SharedFontFaceCount(), 1u);
    const int32_t width = first.GetTextWidth(ClsString::FromText("Hello"));
    EXPECT_GT(width, 0);

    first.Release();
    EXPECT_EQ(first.Face(), nullptr);
    // Releasing one of two handles clears only that handle; the face stays while the other still
    // holds it.
    EXPECT_EQ(SharedFontFaceCount(), 1u);
    EXPECT_EQ(second.GetTextWidth(ClsString::FromText("Hello")), width) << "the face is still loaded";
    second.Release();
    EXPECT_EQ(SharedFontFaceCount(), 0u);
}

TEST_F(FontTest, EachFileAndSizeHasItsOwnFace)
{
    ClsFont small;
    ClsFont large;
    ClsFont other;
    small.Acquire(regular, 16);
    large.Acquire(regular, 32);
    other.Acquire(bold, 16);
    EXPECT_NE(small.Face(), large.Face());
    EXPECT_NE(small.Face(), other.Face());
    EXPECT_EQ(SharedFontFaceCount(), 3u);
    EXPECT_GT(large.GetTextWidth(ClsString::FromText("Hello")), small.GetTextWidth(ClsString::FromText("Hello")));
}

TEST_F(FontTest, AcquireOnAHeldHandleKeepsItsFace)
{
    ClsFont font;
    font.Acquire(regular, 16);
    ClsFontFace* face = font.Face();
    // Acquire on a handle that already holds a face is ignored: the file, size and face stay those
    // of the first call.
    font.Acquire(bold, 30);
    EXPECT_EQ(font.Face(), face);
    EXPECT_TRUE(font.FileName().Equals(regular));
    EXPECT_EQ(font.PixelSize(), 16);
}

TEST_F(FontTest, SetSizeMovesToTheFaceOfTheNewSize)
{
    ClsFont blank;
    // A handle that holds no face has no size to change.
    EXPECT_FALSE(blank.SetSize(12));
    ClsFont font;
    font.Acquire(regular, 16);
    ClsFontFace* face = font.Face();
    EXPECT_TRUE(font.SetSize(16));
    EXPECT_EQ(font.Face(), face);
    EXPECT_TRUE(font.SetSize(24));
    EXPECT_EQ(font.PixelSize(), 24);
    EXPECT_EQ(font.Face()->PixelSize(), 24);
    // SetSize(24) drops this handle's hold on the 16 px face, and as the only holder it frees that
    // face.
    EXPECT_EQ(SharedFontFaceCount(), 1u) << "the 16 px face went with its last handle";
}

TEST_F(FontTest, WidthIsTheWidestLineAndHeightTheTallestGlyph)
{
    ClsFont font;
    font.Acquire(regular, 20);
    const int32_t shortLine = font.GetTextWidth(ClsString::FromText("ab"));
    const int32_t longLine = font.GetTextWidth(ClsString::FromText("abcdef"));
    for (const char* text : {"ab\nabcdef", "abcdef\nab", "ab\r\nabcdef\r\n"})
        EXPECT_EQ(font.GetTextWidth(ClsString::FromText(text)), longLine) << text;
    EXPECT_GT(longLine, shortLine);
    EXPECT_EQ(font.GetTextWidth(ClsString()), 0);
    EXPECT_EQ(font.GetTextHeight(ClsString::FromText("ay")),
              static_cast<int32_t>(font.Face()->GetGlyphMetrics('y').height));
    // A lone 0xE2 byte measures as U+FFFD, whose UTF-8 bytes are EF BF BD.
    EXPECT_EQ(font.GetTextHeight(ClsString::FromText("\xE2")), font.GetTextHeight(ClsString::FromText("\xEF\xBF\xBD")));
}

TEST_F(FontTest, MissingFileMeasuresZero)
{
    ClsFont font;
    font.Acquire(ClsString::FromText("/nonexistent/inter-regular.ttf"), 20);
    ASSERT_NE(font.Face(), nullptr) << "a file that cannot be opened still gives a face";
    EXPECT_EQ(font.GetTextWidth(ClsString::FromText("Hello")), 0);
    EXPECT_EQ(font.GetTextHeight(ClsString::FromText("Hello")), 0);
}

TEST_F(FontTest, FontTextMeasuresOnlyWhenTextOrFontChanges)
{
    ClsFont font;
    font.Acquire(regular, 20);
    ClsFontText text;
    text.SetText(ClsString::FromText("Hello"));
    // Without a font, SetText gives a width of 0.
    EXPECT_EQ(text.Width(), 0);
    text.SetFont(&font);
    EXPECT_EQ(text.Width(), font.GetTextWidth(ClsString::FromText("Hello")));
    EXPECT_EQ(text.Height(), font.GetTextHeight(ClsString::FromText("Hello")));

    const uint64_t lookups = font.Face()->Counts().metricLookups;
    text.SetText(ClsString::FromText("Hello"));
    text.SetFont(&font);
    // Setting the same text and font again triggers no new metric lookups.
    EXPECT_EQ(font.Face()->Counts().metricLookups, lookups);

    text.SetText(ClsString::FromText("Hello, world"));
    EXPECT_GT(text.Width(), font.GetTextWidth(ClsString::FromText("Hello")));
    text.SetFont(nullptr);
    // SetFont(nullptr) clears the width and height back to 0.
    EXPECT_EQ(text.Width(), 0);
    EXPECT_EQ(text.Height(), 0);
}

} // namespace
