/*
 * Tests how glyph coverage reaches a surface: the plain blend and the small-size gamma blend, read
 * through the bitmap pitch and scaled by opacity; the three-box blur that builds a glyph's shadow;
 * and ClsFontFace's drawing, which picks a blend by pixel size, loads each glyph once, tightens
 * spacing, reports advances in logical pixels and measures text that draws nothing, text that is
 * not 8-bit coverage, and broken UTF-8. Surfaces are compared byte for byte against ones built by
 * calling the blends directly.
 */
#include "FontTestSupport.h"
#include "SurfaceTestSupport.h"
#include "graphics/FontFace.h"
#include "graphics/GammaMix.h"
#include "graphics/GlyphShadow.h"
#include "graphics/Surface.h"
#include "platform/TempFolder.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The text colour passed to every blend and draw in this file.
const uint8_t white[3] = {255, 255, 255};

// A surface of one grey, every byte the given value.
ClsSurface Filled(int32_t width, int32_t height, uint8_t value)
{
    return Painted(width, height, 1, {value, value, value, value});
}

// Copies stride times rows, so the bytes between a row's last pixel and the next row are compared
// too.
std::vector<uint8_t> Bytes(const ClsSurface& surface)
{
    return {surface.pixels, surface.pixels + surface.stride * (surface.bottom - surface.top)};
}

// The gamma mix as the rule states it, three powers per byte.
uint8_t GammaMixByPowers(uint32_t dst, uint32_t src, uint32_t w)
{
    // Each byte is raised to 1.6, weighted by 255 - w and w, divided by 256, then raised to 0.625
    // and truncated; for dst = src = 100 and w = 128 the result is 100 * (255 / 256)^0.625 ≈
    // 99.76, so 99.
    const float mixed = (powf(static_cast<float>(dst), 1.6f) * static_cast<float>(255 - w) +
                         powf(static_cast<float>(src), 1.6f) * static_cast<float>(w)) /
                        256;
    return static_cast<uint8_t>(static_cast<int32_t>(powf(mixed, 0.625f)));
}

TEST(GlyphBlendTest, GammaTablesGiveWhatThePowersGive)
{
    uint64_t differing = 0;
    // src takes 0, 5, ..., 245, then every value from 250 to 255; w runs from 1 to 254, leaving
    // out the weights where a pixel is untouched or fully covered.
    for (uint32_t src = 0; src < 256; src += (src < 250 ? 5 : 1))
        for (uint32_t dst = 0; dst < 256; ++dst)
            for (uint32_t w = 1; w < 255; ++w)
                differing += GammaMixByte(dst, src, w) != GammaMixByPowers(dst, src, w);
    EXPECT_EQ(differing, 0u);
}

// A 2 x 2 glyph whose rows are 4 bytes apart; the two bytes past each row's
// width hold 255, which no blend may take for coverage.
struct PaddedGlyph
{
    // Row 0 holds coverage 255 and 128, row 1 holds 64 and 0; the last two bytes of each row are
    // the 255 padding.
    uint8_t bytes[8] = {255, 128, 255, 255, 64, 0, 255, 255};
    ClsGlyphBitmap bitmap{2, 2, 4, 256, 2, bytes};
};

TEST(GlyphBlendTest, CoverageIsReadThroughThePitch)
{
    using Blend = void (*)(const ClsGlyphBitmap&, ClsSurface&, int32_t, int32_t, int32_t, int32_t, const uint8_t*,
                           uint8_t);
    struct Case
    {
        const char* name;
        Blend blend;
        uint8_t half;
        uint8_t quarter;
    };
    // The plain blend mixes 100 into 255 by shifting: weight 128 gives (100 * 127 + 255 * 128) >>
    // 8 = 45340 >> 8 = 177, weight 64 gives 35420 >> 8 = 138; the gamma case uses the power rule
    // above instead.
    const Case cases[] = {
        {"plain", ClsFontFace::BlendGlyph, (100 * 127 + 255 * 128) >> 8, (100 * 191 + 255 * 64) >> 8},
        {"gamma", ClsFontFace::BlendGlyphSmall, GammaMixByPowers(100, 255, 128), GammaMixByPowers(100, 255, 64)},
    };
    for (const Case& c : cases)
    {
        PaddedGlyph glyph;
        ClsSurface surface = Filled(4, 2, 100);
        c.blend(glyph.bitmap, surface, 0, 0, 0, 0, white, 255);
        const uint8_t* row0 = surface.DevicePixel(0, 0);
        const uint8_t* row1 = surface.DevicePixel(0, 1);
        // Coverage 255 sets the pixel to white, coverage 128 mixes it, and the next two pixels
        // keep 100: had the 255 padding been read as coverage, they would have turned white.
        const std::vector<uint8_t> expected0 = {255, 255, 255, 255, c.half, c.half, c.half, 255,
                                                100, 100, 100, 100, 100, 100, 100, 100};
        // Coverage 0 leaves the second pixel of row 1 at 100, alpha included, while a blended
        // pixel gets alpha 255.
        const std::vector<uint8_t> expected1 = {c.quarter, c.quarter, c.quarter, 255, 100, 100, 100, 100,
                                                100, 100, 100, 100, 100, 100, 100, 100};
        EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 16), expected0) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(row1, row1 + 16), expected1) << c.name;
    }
}

TEST(GlyphBlendTest, OpacityScalesCoverageAndClipsToTheSurface)
{
    // Opacity 127 is expected to act on coverage as a factor of 128: coverage 255 gives w = 127
    // and the byte (100 * 128 + 255 * 127) >> 8 = 176; coverage 128 gives w = 64 and 138.
    const auto mix = [](uint32_t coverage) {
        const uint32_t w = (128 * coverage) >> 8;
        return static_cast<uint8_t>((100 * (255 - w) + 255 * w) >> 8);
    };
    PaddedGlyph glyph;
    ClsSurface whole = Filled(3, 3, 100);
    ClsFontFace::BlendGlyph(glyph.bitmap, whole, 0, 0, 0, 0, white, 127);
    EXPECT_EQ(whole.DevicePixel(0, 0)[0], mix(255)) << "a covered pixel under opacity is mixed, not set";
    EXPECT_EQ(whole.DevicePixel(1, 0)[0], mix(128));

    ClsSurface surface = Filled(3, 3, 100);
    // The child keeps the parent's coordinates and clips to x 1 to 3 of row 0, so of the glyph
    // only the coverage-128 pixel at (1, 0) lands; (0, 0) and all of row 1 are outside.
    ClsSurface child = surface.Child(0, 0, {1, 0, 3, 1});
    ClsFontFace::BlendGlyph(glyph.bitmap, child, 0, 0, 0, 0, white, 127);
    EXPECT_EQ(surface.DevicePixel(0, 0)[0], 100) << "left of the child's rectangle";
    EXPECT_EQ(surface.DevicePixel(1, 0)[0], mix(128));
    EXPECT_EQ(surface.DevicePixel(0, 1)[0], 100) << "below the child's rectangle";
}

TEST(GlyphShadowTest, BoxWidthsStandInForTheGaussian)
{
    // Every width is odd; a sigma of 0 gives three boxes of width 1.
    const std::pair<int32_t, std::vector<int32_t>> cases[] = {
        {0, {1, 1, 1}}, {1, {1, 1, 3}}, {2, {3, 3, 5}}, {3, {5, 5, 7}}};
    for (const auto& [sigma, expected] : cases)
    {
        int32_t widths[3];
        ShadowBoxWidths(sigma, widths);
        EXPECT_EQ(std::vector<int32_t>(widths, widths + 3), expected) << sigma;
    }
}

TEST(GlyphShadowTest, BoxBlurAveragesAndRepeatsTheEdges)
{
    // An impulse: rows give 255 / 3 = 85, columns 85 / 3 = 28.33.
    std::vector<uint8_t> source(25, 0);
    std::vector<uint8_t> target(25, 0);
    source[12] = 255;
    BoxBlur(source.data(), target.data(), 5, 5, 1);
    EXPECT_EQ(target[12], 28);
    // Index 6 is (1, 1), one row and one column from the impulse at (2, 2), so it gets the same
    // 28; index 0 is two steps away in both directions and stays 0.
    EXPECT_EQ(target[6], 28);
    EXPECT_EQ(target[0], 0);
    // An edge value counts again beyond the edge: 255 at a corner of a 1 x 3 line.
    std::vector<uint8_t> line = {255, 0, 0};
    std::vector<uint8_t> out(3);
    BoxBlur(line.data(), out.data(), 3, 1, 1);
    // With the 255 counted again to the left of the first pixel: (255 + 255 + 0) / 3 = 170, (255 +
    // 0 + 0) / 3 = 85, and the last pixel averages three zeros.
    EXPECT_EQ(out, (std::vector<uint8_t>{170, 85, 0}));
}

TEST(GlyphShadowTest, ShadowIsBuiltFromCoverageAloneWithMargins)
{
    PaddedGlyph padded;
    ClsGlyphRecord withPadding;
    withPadding.bitmap = padded.bitmap;
    // The same coverage as the padded glyph with its padding zeroed; equal shadows from the two
    // show the padding is never read.
    uint8_t clean[8] = {255, 128, 0, 0, 64, 0, 0, 0};
    ClsGlyphRecord withoutPadding;
    withoutPadding.bitmap = {2, 2, 4, 256, 2, clean};
    ClsFontFace::MakeShadowBitmap(withPadding, 3);
    ClsFontFace::MakeShadowBitmap(withoutPadding, 3);
    // Margins of 3 on each side take the 2 x 2 glyph to 2 + 2 * 3 = 8 rows and columns.
    EXPECT_EQ(withPadding.shadow.rows, 8);
    EXPECT_EQ(withPadding.shadow.width, 8);
    EXPECT_EQ(withPadding.shadow.pitch, 10);
    EXPECT_EQ(std::vector<uint8_t>(withPadding.shadow.bytes, withPadding.shadow.bytes + 80),
              std::vector<uint8_t>(withoutPadding.shadow.bytes, withoutPadding.shadow.bytes + 80));
    // The records do not own the test's coverage bytes.
    withPadding.bitmap.bytes = nullptr;
    withoutPadding.bitmap.bytes = nullptr;
}

class FontFaceDrawTest : public testing::Test
{
protected:
    // A failed ASSERT here returns only from Load, not from the calling test, so the test goes on
    // with an unloaded face.
    void Load(int32_t size) { ASSERT_TRUE(face.Load(UiFont("inter-regular.ttf").CStr(), size)); }

    ClsFontFace face;
};

TEST_F(FontFaceDrawTest, GammaBlendBelowThirtyTwoPixelsPlainFromThere)
{
    // 31 and 32 lie on the two sides of the size where the draw switches from the gamma blend to
    // the plain one.
    for (const int32_t size : {31, 32})
    {
        Load(size);
        ClsSurface drawn = Filled(60, 60, 90);
        ClsSurface plain = Filled(60, 60, 90);
        ClsSurface gamma = Filled(60, 60, 90);
        float advance = 0;
        float top = 0;
        face.DrawGlyph(drawn, 'W', 5, 5, white, 255, false, advance, top);
        const ClsGlyphRecord* glyph = face.GetGlyph('W', 1);
        // The reference blends place the glyph with its baseline one pixel size below the drawing
        // y, at the bitmap's own left and top offsets, which DrawGlyph is expected to match byte
        // for byte.
        const int32_t baseline = 5 + size;
        ClsFontFace::BlendGlyph(glyph->bitmap, plain, 5, baseline, glyph->bitmapLeft, -glyph->bitmapTop, white, 255);
        ClsFontFace::BlendGlyphSmall(glyph->bitmap, gamma, 5, baseline, glyph->bitmapLeft, -glyph->bitmapTop, white,
                                     255);
        // If the two blends gave the same bytes, the comparison below could not tell which blend
        // DrawGlyph chose.
        ASSERT_NE(Bytes(plain), Bytes(gamma));
        EXPECT_EQ(Bytes(drawn), Bytes(size >= 32 ? plain : gamma)) << size;
    }
}

TEST_F(FontFaceDrawTest, EachGlyphIsRenderedOnce)
{
    Load(16);
    ClsSurface surface = Filled(200, 30, 0);
    // Two passes of "abba" with shadows ask for 8 glyphs, but only 'a' and 'b' are ever loaded.
    for (int pass = 0; pass < 2; ++pass)
    {
        float width = 0;
        float height = 0;
        face.DrawText(surface, ClsString::FromText("abba"), 0, 0, white, 255, true, 0, width, height);
    }
    EXPECT_EQ(face.Counts().glyphLoads, 2u);
    EXPECT_EQ(face.Counts().glyphLookups, 8u);
}

TEST_F(FontFaceDrawTest, TighteningMovesEveryGlyphCloser)
{
    Load(20);
    ClsSurface text = Filled(100, 30, 0);
    ClsSurface glyphs = Filled(100, 30, 0);
    float width = 0;
    float height = 0;
    // With a tightening of 2, each glyph's advance shrinks by 2, the last one's too, so the
    // reported width is both advances less 4.
    face.DrawText(text, ClsString::FromText("AV"), 10, 0, white, 255, false, 2, width, height);
    float advance = 0;
    float top = 0;
    face.DrawGlyph(glyphs, 'A', 10, 0, white, 255, false, advance, top);
    // advance still holds the advance of 'A' from the call above; it is read as input here before
    // this call overwrites it.
    face.DrawGlyph(glyphs, 'V', 10 + advance - 2, 0, white, 255, false, advance, top);
    EXPECT_EQ(Bytes(text), Bytes(glyphs));
    EXPECT_FLOAT_EQ(width, face.GetAdvance('A') + face.GetAdvance('V') - 4);
    EXPECT_EQ(height, 0) << "glyphs above the baseline report a height of 0";
}

TEST_F(FontFaceDrawTest, TextThatDrawsNothing)
{
    Load(20);
    const ClsSurface blank = Filled(100, 40, 7);
    struct Case
    {
        const char* name;
        const char* text;
        uint8_t alpha;
        bool shadow;
        float width;
    };
    // A space has an advance but no ink, so only its width shows; text at opacity 0 draws nothing
    // and also reports a width of 0.
    const Case cases[] = {
        {"space with shadow", " ", 255, true, face.GetAdvance(' ')},
        {"empty", "", 255, true, 0},
        {"opacity 0", "Hello", 0, true, 0},
    };
    for (const Case& c : cases)
    {
        ClsSurface surface = Filled(100, 40, 7);
        float width = 0;
        float height = 0;
        face.DrawText(surface, ClsString::FromText(c.text), 10, 5, white, c.alpha, c.shadow, 0, width, height);
        EXPECT_EQ(Bytes(surface), Bytes(blank)) << c.name;
        EXPECT_FLOAT_EQ(width, c.width) << c.name;
    }
}

// A font of 1-bit bitmaps: its one glyph, "I", is a column one pixel wide
// and 16 high, so each of its rows is one byte (0x80), as wide as the glyph:
// read as 8-bit coverage it would draw.
std::string OneBitFont()
{
    // A BDF font built as text, whose glyph bitmap is 16 rows of the hex byte 80, one set bit per
    // row.
    std::string font = "STARTFONT 2.1\n"
                       "FONT -lumivox-test-medium-r-normal--16-160-72-72-c-40-iso10646-1\n"
                       "SIZE 16 72 72\n"
                       "FONTBOUNDINGBOX 1 16 0 -4\n"
                       "STARTPROPERTIES 3\n"
                       "PIXEL_SIZE 16\n"
                       "FONT_ASCENT 12\n"
                       "FONT_DESCENT 4\n"
                       "ENDPROPERTIES\n"
                       "CHARS 1\n"
                       "STARTCHAR I\n"
                       "ENCODING 73\n"
                       "SWIDTH 250 0\n"
                       "DWIDTH 4 0\n"
                       "BBX 1 16 0 -4\n"
                       "BITMAP\n";
    for (int row = 0; row < 16; ++row)
        font += "80\n";
    return font + "ENDCHAR\nENDFONT\n";
}

// Only 8-bit grey coverage is blended: a glyph that comes as another kind of
// bitmap keeps its advance and draws nothing, shadow or not.
TEST(FontFaceBitmapTest, AGlyphThatIsNotGreyCoverageKeepsItsAdvanceAndDrawsNothing)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "one-bit.bdf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Load opens it.
    std::ofstream(path) << OneBitFont();
    ClsFontFace face;
    ASSERT_TRUE(face.Load(path.c_str(), 16));
    ASSERT_FLOAT_EQ(face.GetAdvance('I'), 4);
    const ClsSurface blank = Filled(40, 30, 7);
    for (bool shadow : {false, true})
    {
        ClsSurface surface = Filled(40, 30, 7);
        float width = 0;
        float height = 0;
        face.DrawText(surface, ClsString::FromText("II"), 10, 5, white, 255, shadow, 0, width, height);
        EXPECT_EQ(Bytes(surface), Bytes(blank)) << (shadow ? "with shadow" : "plain");
        // Two advances of 4 each, counted though nothing is drawn.
        EXPECT_FLOAT_EQ(width, 8) << (shadow ? "with shadow" : "plain");
    }
}

TEST_F(FontFaceDrawTest, BrokenAndForeignTextDrawsWithinItsBytes)
{
    Load(20);
    // A 3-byte sequence cut short measures as one replacement character; 0xFF ends the text, so
    // "cd" is never measured; a complete 4-byte sequence decodes to U+E0000.
    const std::pair<std::string, float> cases[] = {
        {"ab\xE2\x82", face.GetAdvance('a') + face.GetAdvance('b') + face.GetAdvance(0xFFFD)},
        {"ab\xFF" "cd", face.GetAdvance('a') + face.GetAdvance('b')},
        {"\xF3\xA0\x80\x80", face.GetAdvance(0xE0000)},
    };
    for (const auto& [bytes, expected] : cases)
    {
        ClsSurface surface = Filled(100, 40, 0);
        float width = 0;
        float height = 0;
        face.DrawText(surface, Bytes(bytes), 0, 0, white, 255, true, 0, width, height);
        EXPECT_FLOAT_EQ(width, expected);
    }
}

TEST_F(FontFaceDrawTest, AdvanceIsInLogicalPixelsOfTheFirstSurface)
{
    Load(40);
    ClsSurface doubled;
    // A surface of scale 2, whose device pixels are twice its logical ones.
    ASSERT_TRUE(doubled.Create(100, 50, 2));
    float advance = 0;
    float top = 0;
    face.DrawGlyph(doubled, 'H', 0, 0, white, 255, false, advance, top);
    // The glyph is rendered at scale 2, so its advance in device pixels halves when reported in
    // the surface's logical pixels.
    EXPECT_FLOAT_EQ(advance, face.GetAdvance('H') / 2);
    EXPECT_FLOAT_EQ(top, -face.GetGlyph('H', 2)->bitmapTop / 128.0f);
}

} // namespace
