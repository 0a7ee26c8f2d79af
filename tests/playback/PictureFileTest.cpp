#include "foundation/File.h"
#include "foundation/Log.h"
#include "platform/TempFolder.h"
#include "playback/PictureFile.h"
#include "playback/PictureFixtures.h"
#include "playback/SourceTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

ClsString Text(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

std::vector<uint8_t> SurfaceBytes(const ClsSurface& surface)
{
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < surface.bottom; ++y)
        bytes.insert(bytes.end(), surface.DevicePixel(0, y), surface.DevicePixel(surface.right, y));
    return bytes;
}

struct PngCase
{
    const char* name;
    PngFixture file;
    std::vector<uint8_t> rgba;
};

std::vector<PngCase> PngCases()
{
    std::vector<PngCase> cases;
    cases.push_back({"palette with tRNS",
                     {3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 128}},
                     {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}});
    cases.push_back({"RGB without tRNS",
                     {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {10, 20, 30, 40, 50, 60}, {}, {}},
                     {10, 20, 30, 255, 40, 50, 60, 255}});
    cases.push_back({"16-bit grey",
                     {2, 1, PNG_COLOR_TYPE_GRAY, 16, false, {0x12, 0x34, 0xAB, 0xCD}, {}, {}},
                     {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}});
    cases.push_back({"1-bit grey",
                     {3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0b10100000}, {}, {}},
                     {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}});
    cases.push_back({"grey with alpha",
                     {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {77, 99}, {}, {}},
                     {77, 77, 77, 99}});
    // Interlaced: a 9 x 9 picture touches every pass of the seven.
    PngCase interlaced{"interlaced RGBA", {9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, {}, {}, {}}, {}};
    for (uint32_t i = 0; i < 81; ++i)
    {
        const uint8_t pixel[4] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 2 + 1)};
        interlaced.file.rows.insert(interlaced.file.rows.end(), pixel, pixel + 4);
    }
    interlaced.rgba = interlaced.file.rows;
    cases.push_back(interlaced);
    return cases;
}

TEST(PictureFileTest, PngLoadsEveryColourTypeAsRgba)
{
    ClsTempFolder folder;
    for (const PngCase& c : PngCases())
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "picture.png";
        WritePng(path, c.file);
        ClsSurface surface;
        ASSERT_TRUE(LoadPngImage(Text(path), surface));
        EXPECT_EQ(surface.right, int32_t(c.file.width));
        EXPECT_EQ(surface.bottom, int32_t(c.file.height));
        EXPECT_EQ(surface.stride, int64_t(c.file.width) * 4);
        EXPECT_EQ(surface.scale, 1);
        EXPECT_EQ(SurfaceBytes(surface), c.rgba);
    }
}

TEST(PictureFileTest, GreyJpegLoadsWithEqualChannelsAndOpaque)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "grey.jpg";
    std::vector<uint8_t> grey;
    for (int i = 0; i < 16 * 8; ++i)
        grey.push_back(uint8_t(i / 16 * 32));
    WriteJpeg(path, 16, 8, 1, grey, 100);
    ClsSurface surface;
    ASSERT_TRUE(LoadJpegImage(Text(path), surface));
    ASSERT_EQ(surface.right, 16);
    ASSERT_EQ(surface.bottom, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            const uint8_t* pixel = surface.DevicePixel(x, y);
            EXPECT_EQ(pixel[0], pixel[1]);
            EXPECT_EQ(pixel[1], pixel[2]);
            EXPECT_NEAR(pixel[0], y * 32, 3);
            EXPECT_EQ(pixel[3], 255);
        }
}

void ExpectNearRamp(const ClsSurface& surface, uint32_t width, uint32_t height, int tolerance)
{
    ASSERT_EQ(surface.right, int32_t(width));
    ASSERT_EQ(surface.bottom, int32_t(height));
    const std::vector<uint8_t> ramp = RgbRamp(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(surface.DevicePixel(x, y)[c], ramp[(y * width + x) * 3 + c], tolerance)
                    << x << "," << y << " channel " << c;
}

TEST(PictureFileTest, SavedJpegHasTheSurfacesDeviceSizeAndColours)
{
    ClsTempFolder folder;
    ClsSurface logical;
    ASSERT_TRUE(logical.Create(144, 90, 2));
    for (int32_t y = 0; y < 180; ++y)
        for (int32_t x = 0; x < 288; ++x)
        {
            uint8_t* pixel = logical.DevicePixel(x, y);
            pixel[0] = x < 144 ? 200 : 20;
            pixel[1] = y < 90 ? 180 : 40;
            pixel[2] = 90;
            pixel[3] = 0; // alpha is dropped, never read as colour
        }
    const std::string path = folder.Path() + "new/folder/saved.jpg";
    ASSERT_TRUE(SaveJpegImage(Text(path), logical));
    ClsSurface loaded;
    ASSERT_TRUE(LoadJpegImage(Text(path), loaded));
    ASSERT_EQ(loaded.right, 288);
    ASSERT_EQ(loaded.bottom, 180);
    const struct
    {
        int32_t x, y;
        uint8_t red, green;
    } probes[] = {{10, 10, 200, 180}, {280, 10, 20, 180}, {10, 170, 200, 40}, {280, 170, 20, 40}};
    for (const auto& probe : probes)
    {
        const uint8_t* pixel = loaded.DevicePixel(probe.x, probe.y);
        EXPECT_NEAR(pixel[0], probe.red, 4);
        EXPECT_NEAR(pixel[1], probe.green, 4);
        EXPECT_NEAR(pixel[2], 90, 4);
        EXPECT_EQ(pixel[3], 255);
    }
}

TEST(PictureFileTest, SavingOverAnOldFileReplacesIt)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "copy.jpg";
    WriteBytes(path, std::string(5000, 'x'));
    ClsSurface surface;
    ASSERT_TRUE(surface.Create(8, 8));
    ASSERT_TRUE(SaveJpegImage(Text(path), surface));
    const std::string bytes = ReadWholeFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    ClsSurface loaded;
    EXPECT_TRUE(LoadJpegImage(Text(path), loaded));
}

TEST(PictureFileTest, SavingAnEmptySurfaceFailsAndLeavesNoFile)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "empty.jpg";
    ClsSurface empty;
    EXPECT_FALSE(SaveJpegImage(Text(path), empty));
    ClsSurface zeroWide;
    ASSERT_TRUE(zeroWide.Create(4, 4));
    zeroWide.right = 0;
    EXPECT_FALSE(SaveJpegImage(Text(path), zeroWide));
    EXPECT_FALSE(FileExists(Text(path)));
}

// A disk that takes only the start of the picture: the save fails and the
// cut-off file, which would later pass for a picture, is gone.
TEST(PictureFileTest, ASaveThatTheDiskCutsShortLeavesNoFile)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "cut.jpg";
    ClsSurface surface;
    ASSERT_TRUE(surface.Create(64, 64));
    // Files of this process may not grow past 100 bytes meanwhile; the write
    // that would then fails (EFBIG) instead of ending the process.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    small.rlim_cur = 100;
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = SaveJpegImage(Text(path), surface);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(FileExists(Text(path)));
}

TEST(PictureFileTest, FileThatIsNoJpegLogsLibjpegsMessageAndFails)
{
    ClsTempFolder folder;
    const std::string log = folder.Path() + "test.log";
    ClsLog::Open(log.c_str(), false);
    const std::string path = folder.Path() + "text.jpg";
    WriteBytes(path, "this is a text file, not a picture\n");
    ClsSurface surface;
    EXPECT_FALSE(LoadJpegImage(Text(path), surface));
    ClsLog::Close();
    EXPECT_NE(ReadWholeFile(log).find("Not a JPEG file"), std::string::npos);
}

TEST(PictureFileTest, JpegCutShortStillLoadsItsTop)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "cut.jpg";
    WriteJpeg(path, 64, 64, 3, RgbRamp(64, 64));
    const std::string bytes = ReadWholeFile(path);
    WriteBytes(path, bytes.substr(0, bytes.size() * 3 / 4));
    ClsSurface surface;
    ASSERT_TRUE(LoadJpegImage(Text(path), surface));
    EXPECT_EQ(surface.right, 64);
    EXPECT_NEAR(surface.DevicePixel(2, 2)[1], 32, 8);
}

TEST(PictureFileTest, TiffLoadsTopRowFirstWithItsAlpha)
{
    ClsTempFolder folder;
    const std::string rgb = folder.Path() + "rgb.tif";
    WriteTiff(rgb, 12, 7, 3, RgbRamp(12, 7));
    ClsSurface surface;
    ASSERT_TRUE(LoadTiffImage(Text(rgb), surface));
    ExpectNearRamp(surface, 12, 7, 0);
    EXPECT_EQ(surface.DevicePixel(11, 6)[3], 255);

    // A translucent pixel keeps its colour, as in a PNG (libtiff's RGBA
    // reader hands it over premultiplied: 100, 50, 25).
    const std::string rgba = folder.Path() + "rgba.tif";
    const std::vector<uint8_t> pixels = {200, 100, 50, 128, 5, 6, 7, 255};
    WriteTiff(rgba, 2, 1, 4, pixels);
    ASSERT_TRUE(LoadTiffImage(Text(rgba), surface));
    const std::vector<uint8_t> loaded = SurfaceBytes(surface);
    ASSERT_EQ(loaded.size(), pixels.size());
    for (size_t k = 0; k < pixels.size(); ++k)
        EXPECT_NEAR(loaded[k], pixels[k], 1) << k;
}

TEST(PictureFileTest, TiffOfAHugeSizeIsRefusedBeforeAnyAllocation)
{
    ClsTempFolder folder;
    // 32768 x 32768 x 4 and 65536 x 65536 wrap to 0 in 32 bits; the others
    // pass no int32 or surface limit.
    const struct
    {
        uint32_t width, height;
    } sizes[] = {{32768, 32768}, {65536, 65536}, {0x80000000u, 1}, {1, 0xFFFFFFFFu}, {0, 5}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const std::string path = folder.Path() + "huge.tif";
        WriteBytes(path, TiffHeader(size.width, size.height, 16));
        ClsSurface surface;
        EXPECT_FALSE(LoadTiffImage(Text(path), surface));
        EXPECT_FALSE(surface.HasPixels());
    }
}

TEST(PictureFileTest, TiffWithMissingPixelDataLoadsTransparentBlackThere)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "short.tif";
    // An 8 x 8 grey picture in two PackBits strips of four rows: the first
    // codes them white (a run of 32 bytes 0xFF), the second claims two bytes
    // and the file holds one of them. The rows of the second are not read.
    std::string bytes = TiffHeader(8, 8, 2, COMPRESSION_PACKBITS, 8, 2);
    bytes[tiffHeaderStrip] = char(-31);
    bytes[tiffHeaderStrip + 1] = char(0xFF);
    bytes.resize(bytes.size() - 1);
    WriteBytes(path, bytes);
    ClsSurface surface;
    ASSERT_TRUE(LoadTiffImage(Text(path), surface));
    ASSERT_EQ(surface.right, 8);
    EXPECT_EQ(surface.DevicePixel(7, 3)[0], 255);
    EXPECT_EQ(surface.DevicePixel(7, 3)[3], 255);
    EXPECT_EQ(surface.DevicePixel(0, 4)[3], 0);
    EXPECT_EQ(surface.DevicePixel(7, 7)[3], 0);
}

// A TIFF that libtiff cannot decode is refused, never loaded blank: a coding
// it does not implement, and LZW data of which no pixel comes out (its first
// code ends the data).
TEST(PictureFileTest, TiffThatCannotBeDecodedIsRefusedNamingTheFile)
{
    ClsTempFolder folder;
    const struct
    {
        const char* name;
        uint16_t compression;
    } cases[] = {{"coding 40000", 40000}, {"LZW of no pixel", COMPRESSION_LZW}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClsLogCapture log;
        const std::string path = folder.Path() + "undecodable.tif";
        WriteBytes(path, TiffHeader(8, 8, 64, c.compression));
        ClsSurface surface;
        EXPECT_FALSE(LoadTiffImage(Text(path), surface));
        EXPECT_FALSE(surface.HasPixels());
        EXPECT_NE(log.Take().find(path), std::string::npos);
    }
}

using Loader = std::function<bool(const ClsString&, ClsSurface&)>;

struct KindCase
{
    const char* name;
    Loader load;
    std::function<void(const std::string&)> write;
};

std::vector<KindCase> Kinds()
{
    return {
        {"png", LoadPngImage,
         [](const std::string& path) {
             PngFixture file{16, 16, PNG_COLOR_TYPE_RGB, 8, true, {}, {}, {}};
             file.rows = RgbRamp(16, 16);
             WritePng(path, file);
         }},
        {"jpeg", LoadJpegImage, [](const std::string& path) { WriteJpeg(path, 16, 16, 3, RgbRamp(16, 16)); }},
        {"tiff", LoadTiffImage, [](const std::string& path) { WriteTiff(path, 16, 16, 3, RgbRamp(16, 16)); }},
    };
}

TEST(PictureFileTest, MissingEmptyAndForeignFilesFail)
{
    ClsTempFolder folder;
    for (const KindCase& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        ClsSurface surface;
        EXPECT_FALSE(kind.load(Text(folder.Path() + "missing"), surface));
        const std::string empty = folder.Path() + "empty";
        WriteBytes(empty, "");
        EXPECT_FALSE(kind.load(Text(empty), surface));
        const std::string text = folder.Path() + "text";
        WriteBytes(text, std::string(300, 'a'));
        EXPECT_FALSE(kind.load(Text(text), surface));
    }
}

// Cuts and damaged bytes all through each file: the oracle is the
// sanitizer, and a picture that loads after a cut keeps its size.
TEST(PictureFileTest, TruncatedAndDamagedFilesNeverReadOutOfBounds)
{
    ClsTempFolder folder;
    for (const KindCase& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        const std::string good = folder.Path() + "good";
        kind.write(good);
        const std::string bytes = ReadWholeFile(good);
        const std::string path = folder.Path() + "bad";
        for (size_t length = 0; length < bytes.size(); length += 7)
        {
            WriteBytes(path, bytes.substr(0, length));
            ClsSurface surface;
            if (kind.load(Text(path), surface))
            {
                EXPECT_EQ(surface.right, 16) << "cut at " << length;
            }
        }
        for (size_t at = 0; at < bytes.size(); at += 3)
        {
            std::string damaged = bytes;
            damaged[at] = char(damaged[at] ^ 0x5A);
            WriteBytes(path, damaged);
            ClsSurface surface;
            if (kind.load(Text(path), surface))
            {
                EXPECT_TRUE(surface.HasPixels()) << "damage at " << at;
            }
        }
    }
}

TEST(PictureFileTest, PngCutShortLoadsOnlyWhenEveryRowIsThere)
{
    ClsTempFolder folder;
    const std::string good = folder.Path() + "good.png";
    Kinds()[0].write(good);
    const std::string bytes = ReadWholeFile(good);
    const struct
    {
        size_t cut;
        bool loads;
    } cases[] = {{12, true}, {20, false}}; // the closing chunk is 12 bytes
    for (const auto& c : cases)
    {
        const std::string path = folder.Path() + "cut.png";
        WriteBytes(path, bytes.substr(0, bytes.size() - c.cut));
        ClsSurface surface;
        EXPECT_EQ(LoadPngImage(Text(path), surface), c.loads) << "cut " << c.cut;
    }
}

TEST(PictureFileTest, PathsAreUtf8)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "Hintergrund-\xC3\xA4\xE2\x82\xAC.png";
    Kinds()[0].write(path);
    ClsSurface surface;
    EXPECT_TRUE(LoadPngImage(Text(path), surface));
    EXPECT_EQ(surface.right, 16);
}

} // namespace

// A picture stored on its side with orientation 6 (turn 90 degrees
// clockwise to view) comes out upright: the stored 3 x 2 picture becomes
// 2 x 3, its stored top-left corner at the top right, in JPEG (Exif) and
// TIFF alike.
TEST(PictureFileTest, OrientationSixTurnsThePictureClockwise)
{
    ClsTempFolder folder;
    // Stored rows: red green blue / white black grey, in 8 x 8 blocks so
    // that JPEG keeps each colour.
    const uint8_t colours[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                      {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}}};
    std::vector<uint8_t> rows;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            rows.insert(rows.end(), colours[y / 8][x / 8], colours[y / 8][x / 8] + 3);
    const std::string jpeg = folder.Path() + "side.jpg";
    WriteJpeg(jpeg, 24, 16, 3, rows, 100, 6);
    const std::string tiff = folder.Path() + "side.tif";
    WriteTiff(tiff, 24, 16, 3, rows, 6);
    const struct
    {
        const char* name;
        std::function<bool(const ClsString&, ClsSurface&)> load;
        std::string path;
    } cases[] = {{"jpeg", LoadJpegImage, jpeg}, {"tiff", LoadTiffImage, tiff}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClsSurface surface;
        ASSERT_TRUE(c.load(Text(c.path), surface));
        ASSERT_EQ(surface.right, 16);
        ASSERT_EQ(surface.bottom, 24);
        // Upright block (column, row) shows stored block (row, 1 - column).
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
            {
                const uint8_t* pixel = surface.DevicePixel(column * 8 + 4, row * 8 + 4);
                const uint8_t* expected = colours[1 - column][row];
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(pixel[k], expected[k], 12) << column << "," << row << " channel " << k;
            }
    }
}

// An ink picture (CMYK, stored inverted as Adobe writes it) loads in its
// colours: no ink is white, full cyan blue-green, full black black.
TEST(PictureFileTest, CmykJpegLoadsInItsColours)
{
    ClsTempFolder folder;
    // Stored inverted: 255 is no ink.
    const uint8_t inks[3][4] = {{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 0}};
    const uint8_t expected[3][3] = {{255, 255, 255}, {0, 255, 255}, {0, 0, 0}};
    std::vector<uint8_t> rows;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            rows.insert(rows.end(), inks[x / 8], inks[x / 8] + 4);
    const std::string path = folder.Path() + "ink.jpg";
    WriteJpeg(path, 24, 8, 4, rows, 100);
    ClsSurface surface;
    ASSERT_TRUE(LoadJpegImage(Text(path), surface));
    ASSERT_EQ(surface.right, 24);
    for (int block = 0; block < 3; ++block)
    {
        const uint8_t* pixel = surface.DevicePixel(block * 8 + 4, 4);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel[k], expected[block][k], 8) << block << " channel " << k;
        EXPECT_EQ(pixel[3], 255);
    }
}

// A PNG stored in linear light (gAMA 1.0) is brought to the screen's gamma:
// its middle grey shows as about 186, not 128 (too dark).
TEST(PictureFileTest, PngGammaIsHonoured)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "linear.png";
    PngFixture file{1, 1, PNG_COLOR_TYPE_GRAY, 8, false, {128}, {}, {}};
    file.gamma = 1.0;
    WritePng(path, file);
    ClsSurface surface;
    ASSERT_TRUE(LoadPngImage(Text(path), surface));
    EXPECT_NEAR(surface.DevicePixel(0, 0)[0], 255.0 * std::pow(128.0 / 255.0, 1.0 / 2.2), 2.0);
}

// A TIFF whose strips hold far too little data for the size it states, under
// the pixel limit, is refused rather than made into a blank picture of a
// quarter gigabyte: 16 bytes of 8000 x 8000, and a 16 KB file of 8192 x 8192
// whose strip holds 16 (the rest of the file is no pixel data).
TEST(PictureFileTest, TiffFarLargerThanItsDataIsRefused)
{
    ClsTempFolder folder;
    const std::string padded = TiffHeader(8192, 8192, 16) + std::string(16 * 1024, '\0');
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {{"8000 x 8000", TiffHeader(8000, 8000, 16)}, {"16 KB file", padded}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClsLogCapture log;
        const std::string path = folder.Path() + "empty.tif";
        WriteBytes(path, c.bytes);
        ClsSurface surface;
        EXPECT_FALSE(LoadTiffImage(Text(path), surface));
        EXPECT_FALSE(surface.HasPixels());
        EXPECT_NE(log.Take().find("too little data"), std::string::npos);
    }
}

// Codings that can make a blank picture of almost no data (fax, JBIG, LZMA,
// Zstandard) are decoded once before 8192 x 8192 pixels are made of a few
// kilobytes: bytes that no line decodes from, and 8 KB of random bytes (in
// Group 4 most lines corrupt, the others failing outright), are refused
// before the pixels.
TEST(PictureFileTest, TiffOfLittleDataInADenseCodingIsRefused)
{
    ClsTempFolder folder;
    const struct
    {
        const char* name;
        uint16_t compression, bitsPerSample;
        uint32_t bytes;
        bool random;
    } cases[] = {{"fax", COMPRESSION_CCITTFAX4, 1, 1200, false},
                 {"JBIG", COMPRESSION_JBIG, 1, 2300, false},
                 {"LZMA", COMPRESSION_LZMA, 8, 17 * 1024, false},
                 {"Zstandard", COMPRESSION_ZSTD, 8, 17 * 1024, false},
                 {"random Group 4", COMPRESSION_CCITTFAX4, 1, 8322, true},
                 {"random Group 3", COMPRESSION_CCITTFAX3, 1, 8322, true},
                 {"random JBIG", COMPRESSION_JBIG, 1, 8322, true},
                 {"random LZMA", COMPRESSION_LZMA, 1, 8322, true},
                 {"random Zstandard", COMPRESSION_ZSTD, 1, 8322, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClsLogCapture log;
        const std::string path = folder.Path() + "blank.tif";
        WriteBytes(path, c.random ? TiffOfNoise(8192, 8192, c.bytes, c.compression, c.bitsPerSample)
                                  : TiffHeader(8192, 8192, c.bytes, c.compression, c.bitsPerSample));
        ClsSurface surface;
        EXPECT_FALSE(LoadTiffImage(Text(path), surface));
        EXPECT_FALSE(surface.HasPixels());
        EXPECT_NE(log.Take().find(path + " refused before its pixels"), std::string::npos);
    }
}

// Random bytes read as a fax page of a common size (20 KB for 2200 lines)
// spoil a fifth of its lines or more at every fax width; in Group 4 most of
// the others end lawfully, so fewer than half of them report corrupt data.
// Seed after seed, each page is refused before its pixels.
TEST(PictureFileTest, RandomBytesAsAFaxPageOfAnyWidthAreRefused)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "noise.tif";
    for (const uint16_t compression : {COMPRESSION_CCITTFAX4, COMPRESSION_CCITTFAX3})
        for (const uint32_t width : {1728u, 2048u, 2432u, 8192u})
            for (const uint32_t seed : {0x9E3779B9u, 0x85EBCA6Bu, 0xC2B2AE35u, 0x27D4EB2Fu})
            {
                SCOPED_TRACE(testing::Message() << "coding " << compression << ", width " << width << ", seed "
                                                << seed);
                ClsLogCapture log;
                WriteBytes(path, TiffOfNoise(width, 2200, 20000, compression, 1, seed));
                ClsSurface surface;
                EXPECT_FALSE(LoadTiffImage(Text(path), surface));
                EXPECT_FALSE(surface.HasPixels());
                EXPECT_NE(log.Take().find(path + " refused before its pixels"), std::string::npos);
            }
}

// The data rule counts a TIFF's pixels as libtiff reads them: an uncompressed
// picture of subsampled colour (each 2 x 2 block four Y and one Cb and Cr,
// half what three samples a pixel would take) that holds all of its data
// loads whole.
TEST(PictureFileTest, AWholeTiffOfSubsampledColourLoads)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "ycbcr.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> blocks;
    for (int block = 0; block < 8 * 8; ++block)
        blocks.insert(blocks.end(), {200, 200, 200, 200, 128, 128});
    ASSERT_EQ(TIFFWriteRawStrip(tiff, 0, blocks.data(), tmsize_t(blocks.size())), tmsize_t(blocks.size()));
    TIFFClose(tiff);
    ClsSurface surface;
    ASSERT_TRUE(LoadTiffImage(Text(path), surface));
    ASSERT_EQ(surface.right, 16);
    const uint8_t* pixel = surface.DevicePixel(15, 15);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[c], 200, 2) << c;
    EXPECT_EQ(pixel[3], 255);
}

// An Exif block whose orientation lies outside it is not read there: a
// directory 4 GiB past the block, and an entry whose bytes run past the
// block's end although its tag, type and value lie inside it. Either way the
// picture keeps its stored sides (a read past the block would turn it, or
// fault at the far directory).
TEST(PictureFileTest, AnExifOrientationOutsideItsBlockIsNotRead)
{
    ClsTempFolder folder;
    const std::string good = folder.Path() + "turned.jpg";
    WriteJpeg(good, 24, 16, 3, RgbRamp(24, 16), 95, 6);
    const std::string bytes = ReadWholeFile(good);
    const size_t exif = bytes.find(std::string("Exif\0\0MM", 8));
    ASSERT_NE(exif, std::string::npos);
    // The block: "Exif" and two zeros, the 8-byte TIFF head, the entry count,
    // one 12-byte entry and the 4-byte link to the next directory.
    const size_t directoryOffset = exif + 10;
    const size_t entryEnd = exif + 14 + 2 + 12;
    std::string farDirectory = bytes;
    farDirectory.replace(directoryOffset, 4, "\xFF\xFF\xFF\xF0", 4);
    std::string cutEntry = bytes;
    cutEntry.erase(entryEnd - 2, 6);
    cutEntry[exif - 1] = char(cutEntry[exif - 1] - 6); // the segment's length
    const struct
    {
        const char* name;
        const std::string& file;
    } cases[] = {{"directory far past the block", farDirectory}, {"entry running past the block", cutEntry}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "damaged.jpg";
        WriteBytes(path, c.file);
        ClsSurface surface;
        ASSERT_TRUE(LoadJpegImage(Text(path), surface));
        EXPECT_EQ(surface.right, 24);
        EXPECT_EQ(surface.bottom, 16);
    }
    // The intact file does turn, so the cases above test the reads alone.
    ClsSurface surface;
    ASSERT_TRUE(LoadJpegImage(Text(good), surface));
    EXPECT_EQ(surface.right, 16);
}

namespace
{
uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// An 8 x 8 PNG whose header states another size.
std::string PngStating(const std::string& path, uint32_t width, uint32_t height)
{
    WritePng(path, {.width = 8, .height = 8, .colourType = PNG_COLOR_TYPE_RGB, .rows = RgbRamp(8, 8)});
    // The header chunk follows the signature, its length and its type; its
    // check sum covers the type and the data.
    std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    PutBigEndian(bytes, 16, width, 4);
    PutBigEndian(bytes, 20, height, 4);
    PutBigEndian(bytes, 29, Crc32(bytes.substr(12, 17)), 4);
    return bytes;
}
} // namespace

// A PNG or JPEG whose header states more pixels than the projector can use is
// refused from its header, before a surface for it is made: each states
// 8193 x 8192, just over the limit, and holds the data of 8 x 8.
TEST(PictureFileTest, PngAndJpegOverThePixelLimitAreRefusedFromTheirHeader)
{
    ClsTempFolder folder;
    const std::string log = folder.Path() + "test.log";
    const std::string png = folder.Path() + "big.png";
    const std::string jpeg = folder.Path() + "big.jpg";
    WriteBytes(png, PngStating(png, 8193, 8192));
    WriteBytes(jpeg, JpegStating(jpeg, 8193, 8192));

    ClsLog::Open(log.c_str(), false);
    ClsSurface fromPng;
    EXPECT_FALSE(LoadPngImage(Text(png), fromPng));
    EXPECT_FALSE(fromPng.HasPixels());
    ClsSurface fromJpeg;
    EXPECT_FALSE(LoadJpegImage(Text(jpeg), fromJpeg));
    EXPECT_FALSE(fromJpeg.HasPixels());
    ClsLog::Close();
    const std::string text = ReadWholeFile(log);
    const std::string refusal = "Picture of 8193 x 8192 pixels refused";
    const size_t first = text.find(refusal);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(refusal, first + 1), std::string::npos) << text;
}

// A PNG or JPEG of 8192 x 8192, within the pixel limit, that holds the data
// of 8 x 8 could not fill its size at its coding's densest (deflate's
// 1032 bytes a byte, a bit a JPEG block): it is refused before its pixels are
// allocated, where JPEG would otherwise fill it in after a warning.
TEST(PictureFileTest, PngAndJpegFarLargerThanTheirDataAreRefused)
{
    ClsTempFolder folder;
    const std::string png = folder.Path() + "thin.png";
    const std::string jpeg = folder.Path() + "thin.jpg";
    WriteBytes(png, PngStating(png, 8192, 8192));
    WriteBytes(jpeg, JpegStating(jpeg, 8192, 8192));
    const struct
    {
        const char* name;
        bool (*load)(const ClsString&, ClsSurface&);
        std::string path;
    } cases[] = {{"png", LoadPngImage, png}, {"jpeg", LoadJpegImage, jpeg}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClsLogCapture log;
        ClsSurface surface;
        EXPECT_FALSE(c.load(Text(c.path), surface));
        EXPECT_FALSE(surface.HasPixels());
        EXPECT_NE(log.Take().find("too little data"), std::string::npos);
    }
}

// Comment and application segments after a JPEG's first scan make no pixels:
// 8 x 8 pixels of data followed by 128 KB of them do not let the header state
// 8192 x 8192.
TEST(PictureFileTest, JpegWhoseDataIsMostlyCommentsIsRefused)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "comments.jpg";
    WriteBytes(path, JpegStating(path, 8192, 8192, 2));
    ClsLogCapture log;
    ClsSurface surface;
    EXPECT_FALSE(LoadJpegImage(Text(path), surface));
    EXPECT_FALSE(surface.HasPixels());
    EXPECT_NE(log.Take().find("too little data"), std::string::npos);
}

// A tiled TIFF holds its pixels in tiles, every one of them counted: the
// same pictures in strips load, and so do they tiled, uncompressed (edge
// tiles running past the picture), in Deflate and in Zstandard (decoded
// once tile by tile before its pixels).
TEST(PictureFileTest, TiledTiffLoadsAsInStrips)
{
    ClsTempFolder folder;
    const struct
    {
        const char* name;
        uint32_t width, height;
        uint16_t compression;
    } cases[] = {{"uncompressed", 40, 24, COMPRESSION_NONE},
                 {"Deflate", 512, 512, COMPRESSION_ADOBE_DEFLATE},
                 {"Zstandard", 40, 24, COMPRESSION_ZSTD}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "tiled.tif";
        WriteTiledTiff(path, c.width, c.height, RgbRamp(c.width, c.height), c.compression, 16);
        ClsSurface surface;
        ASSERT_TRUE(LoadTiffImage(Text(path), surface));
        ASSERT_EQ(surface.right, int32_t(c.width));
        ASSERT_EQ(surface.bottom, int32_t(c.height));
        const std::vector<uint8_t> ramp = RgbRamp(c.width, c.height);
        std::vector<uint8_t> rgba(ramp.size() / 3 * 4, 255);
        for (size_t pixel = 0; pixel < ramp.size() / 3; ++pixel)
            std::copy_n(ramp.data() + pixel * 3, 3, rgba.data() + pixel * 4);
        EXPECT_TRUE(SurfaceBytes(surface) == rgba);
    }
}

// Arithmetic coding spends next to nothing on a block like the one before
// it: a plain background and one that darkens slowly downwards load (their
// scans hold a few bytes for 4096 blocks).
TEST(PictureFileTest, ArithmeticCodedJpegOfASmoothBackgroundLoads)
{
    ClsTempFolder folder;
    for (const uint32_t rowsPerStep : {0u, 32u})
    {
        SCOPED_TRACE(rowsPerStep ? "gradient" : "plain");
        std::vector<uint8_t> rgb(size_t(512) * 512 * 3);
        for (size_t pixel = 0; pixel < rgb.size() / 3; ++pixel)
        {
            rgb[pixel * 3] = uint8_t(rowsPerStep ? 200 - pixel / 512 / rowsPerStep : 200);
            rgb[pixel * 3 + 1] = 90;
            rgb[pixel * 3 + 2] = 160;
        }
        const std::string path = folder.Path() + "smooth.jpg";
        WriteJpeg(path, 512, 512, 3, rgb, 90, 0, true);
        ClsSurface surface;
        ASSERT_TRUE(LoadJpegImage(Text(path), surface));
        ASSERT_EQ(surface.right, 512);
        ASSERT_EQ(surface.bottom, 512);
        for (const uint32_t y : {0u, 255u, 511u})
        {
            const uint8_t* pixel = surface.DevicePixel(300, int64_t(y));
            EXPECT_NEAR(pixel[0], rgb[(y * 512 + 300) * 3], 4) << y;
            EXPECT_NEAR(pixel[1], 90, 4) << y;
            EXPECT_NEAR(pixel[2], 160, 4) << y;
        }
    }
}

namespace
{
// A picture like a photograph: colours that change smoothly and in detail,
// with a little grain.
std::vector<uint8_t> TexturedPicture(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint32_t grain = 12345;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            grain = grain * 1103515245u + 12345u;
            const double noise = double(grain >> 28) - 8.0;
            uint8_t* pixel = rgb.data() + (size_t(y) * width + x) * 3;
            pixel[0] = uint8_t(std::clamp(128.0 + 100.0 * std::sin(x / 13.0) * std::cos(y / 17.0) + noise, 0.0, 255.0));
            pixel[1] = uint8_t(std::clamp(128.0 + 90.0 * std::sin((x + y) / 23.0) + noise, 0.0, 255.0));
            pixel[2] = uint8_t(std::clamp(60.0 + 120.0 * y / height + noise, 0.0, 255.0));
        }
    return rgb;
}

// A gradient that darkens slowly downwards.
std::vector<uint8_t> SmoothPicture(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t pixel = 0; pixel < rgb.size() / 3; ++pixel)
    {
        rgb[pixel * 3] = uint8_t(220 - pixel / width * 160 / height);
        rgb[pixel * 3 + 1] = 90;
        rgb[pixel * 3 + 2] = 160;
    }
    return rgb;
}

double MeanDifference(const ClsSurface& surface, const std::vector<uint8_t>& rgb)
{
    uint64_t sum = 0;
    for (int32_t y = 0; y < surface.bottom; ++y)
        for (int32_t x = 0; x < surface.right; ++x)
            for (int c = 0; c < 3; ++c)
                sum += uint64_t(std::abs(int(surface.DevicePixel(x, y)[c]) -
                                         int(rgb[(size_t(y) * surface.right + x) * 3 + c])));
    return double(sum) / (double(surface.right) * surface.bottom * 3);
}
} // namespace

// Arithmetic coding spends next to nothing on a block like the one before
// it: a gradient of 3840 x 2160 at cjpeg's usual quality is 7 KB, less than
// a bit a block. As the strip of a TIFF it loads as it does from a JPEG
// file, and so does a picture like a photograph, in a TIFF and in a JPEG
// file, also one that jpegtran made progressive (decoded whole, all its
// scans, before its first row).
TEST(PictureFileTest, ArithmeticCodedPicturesLoadInATiffAsInAJpegFile)
{
    ClsTempFolder folder;
    const struct
    {
        const char* name;
        uint32_t width, height;
        int quality;
        bool smooth, tiff, progressive;
    } cases[] = {{"gradient in a TIFF", 3840, 2160, 75, true, true, false},
                 {"photograph in a TIFF", 1024, 768, 95, false, true, false},
                 {"photograph", 1024, 768, 95, false, false, false},
                 {"progressive photograph", 1024, 768, 95, false, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> rgb =
            c.smooth ? SmoothPicture(c.width, c.height) : TexturedPicture(c.width, c.height);
        const std::string jpeg = folder.Path() + "picture.jpg";
        const std::string tiff = folder.Path() + "picture.tif";
        const std::string huffman = folder.Path() + "huffman.jpg";
        WriteJpeg(c.progressive ? huffman : jpeg, c.width, c.height, 3, rgb, c.quality, 0, !c.progressive);
        const std::string jpegtran = "jpegtran -arithmetic -progressive -outfile '" + jpeg + "' '" + huffman + "'";
        if (c.progressive) ASSERT_EQ(std::system(jpegtran.c_str()), 0);
        if (c.tiff) WriteJpegTiff(tiff, c.width, c.height, ReadWholeFile(jpeg));
        ClsLogCapture log;
        ClsSurface surface;
        ASSERT_TRUE(c.tiff ? LoadTiffImage(Text(tiff), surface) : LoadJpegImage(Text(jpeg), surface)) << log.Take();
        ASSERT_EQ(surface.right, int32_t(c.width));
        ASSERT_EQ(surface.bottom, int32_t(c.height));
        EXPECT_LT(MeanDifference(surface, rgb), 4.0);
    }
}

// TIFFs that tiffcp codes in JPEG, their tables apart from their strips or
// tiles (every strip's frame is looked for to tell its coding), load as
// their pixels were.
TEST(PictureFileTest, JpegCodedTiffsMadeByTiffcpLoad)
{
    ClsTempFolder folder;
    const std::string plain = folder.Path() + "plain.tif";
    const std::vector<uint8_t> rgb = TexturedPicture(640, 480);
    WriteTiff(plain, 640, 480, 3, rgb);
    for (const char* layout : {"-r 16", "-t -w 64 -l 64"})
    {
        SCOPED_TRACE(layout);
        const std::string path = folder.Path() + "jpeg.tif";
        ASSERT_EQ(std::system(("tiffcp -c jpeg:95 " + std::string(layout) + " '" + plain + "' '" + path + "'").c_str()),
                  0);
        ClsSurface surface;
        ASSERT_TRUE(LoadTiffImage(Text(path), surface));
        ASSERT_EQ(surface.right, 640);
        ASSERT_EQ(surface.bottom, 480);
        EXPECT_LT(MeanDifference(surface, rgb), 4.0);
    }
}

// A JPEG file that states arithmetic coding and 8192 x 8192 pixels and whose
// scan is 8 KB of random bytes is refused before its pixels, seed after seed
// (libjpeg meets a marker among the random bytes at once and reads zeros on,
// then fails on the marker or only warns of the bytes after it); as the
// strip of a TIFF too, which is held to no bound of Huffman's either.
TEST(PictureFileTest, ArithmeticCodedJpegOfNoiseIsRefusedBeforeItsPixels)
{
    ClsTempFolder folder;
    const std::string jpeg = folder.Path() + "noise.jpg";
    const std::string tiff = folder.Path() + "noise.tif";
    // The last three decode whole, libjpeg only warning.
    for (const uint32_t seed :
         {0x9E3779B9u, 0x85EBCA6Bu, 0xC2B2AE35u, 0x27D4EB2Fu, 0x5384540Fu, 0x5C558274u, 0x11A25CCAu})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        WriteJpegTiff(tiff, 8192, 8192, ArithmeticJpegOfNoise(jpeg, 8192, 8192, 8192, seed));
        ClsLogCapture log;
        ClsSurface fromJpeg;
        EXPECT_FALSE(LoadJpegImage(Text(jpeg), fromJpeg));
        EXPECT_FALSE(fromJpeg.HasPixels());
        ClsSurface fromTiff;
        EXPECT_FALSE(LoadTiffImage(Text(tiff), fromTiff));
        EXPECT_FALSE(fromTiff.HasPixels());
        const std::string text = log.Take();
        const std::string refusal = "refused before its pixels";
        const size_t first = text.find(refusal);
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_NE(text.find(refusal, first + 1), std::string::npos) << text;
    }
}

// A fax page stores white as 0 in one strip: a blank page is a bit a line
// (278 bytes in Group 4), and loads white, alone or as the first page of a
// fax, in Group 4 and in two-dimensional Group 3.
TEST(PictureFileTest, BlankFaxPagesLoadWhite)
{
    ClsTempFolder folder;
    const struct
    {
        const char* name;
        std::vector<FaxPage> pages;
        uint16_t compression;
    } cases[] = {{"Group 4 page", {FaxPage()}, COMPRESSION_CCITTFAX4},
                 {"Group 4, then a page of marks", {FaxPage(), StripedFaxPage()}, COMPRESSION_CCITTFAX4},
                 {"Group 3 page", {FaxPage()}, COMPRESSION_CCITTFAX3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "fax.tif";
        WriteFaxTiff(path, c.pages, c.compression);
        ClsSurface surface;
        ASSERT_TRUE(LoadTiffImage(Text(path), surface));
        ASSERT_EQ(surface.right, 1728);
        ASSERT_EQ(surface.bottom, 2200);
        const std::vector<uint8_t> white(size_t(1728) * 4, 255);
        for (int32_t y = 0; y < 2200; ++y)
            ASSERT_EQ(std::memcmp(surface.DevicePixel(0, y), white.data(), white.size()), 0) << y;
    }
}

// A received fax may have a few damaged lines: the page loads, its other
// lines as sent. Group 3 finds its way again at the next line's mark.
TEST(PictureFileTest, AFaxPageWithAFewDamagedLinesLoads)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "received.tif";
    const FaxPage sent = StripedFaxPage();
    WriteFaxTiff(path, {sent}, COMPRESSION_CCITTFAX3);
    std::string bytes = ReadWholeFile(path);
    // The strip lies between the 8-byte header and the directory.
    for (const size_t at : {size_t(5000), size_t(9000), size_t(9001), size_t(20000)})
        bytes[at] = char(bytes[at] ^ 0x5A);
    WriteBytes(path, bytes);
    ClsLogCapture log;
    ClsSurface surface;
    ASSERT_TRUE(LoadTiffImage(Text(path), surface)) << log.Take();
    ASSERT_EQ(surface.bottom, int32_t(sent.height));
    int32_t sameRows = 0;
    std::vector<uint8_t> row(size_t(sent.width) * 4, 255);
    for (int32_t y = 0; y < surface.bottom; ++y)
    {
        for (uint32_t x = 0; x < sent.width; ++x)
        {
            const bool black = sent.rows[size_t(y) * 216 + x / 8] >> (7 - x % 8) & 1;
            std::fill_n(row.data() + x * 4, 3, black ? 0 : 255);
        }
        sameRows += std::memcmp(surface.DevicePixel(0, y), row.data(), row.size()) == 0;
    }
    EXPECT_GT(sameRows, surface.bottom - 100);
    EXPECT_LT(sameRows, surface.bottom);
}

// A fax page in two strips whose second decodes a line and then reports
// corrupt data on nearly every line (runs of zeros that are no code) and yet
// ends without failing: from the second strip's first row on the page stays
// transparent black; the first strip loads as sent.
TEST(PictureFileTest, AFaxStripOfCorruptLinesStaysBlank)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "half.tif";
    FaxPage sent{8192, 128, std::vector<uint8_t>(size_t(1024) * 128), 64};
    for (size_t k = 0; k < sent.rows.size(); k += 7)
        sent.rows[k] = 0x3C;
    WriteFaxTiff(path, {sent}, COMPRESSION_CCITTFAX4);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    const uint64_t offset = TIFFGetStrileOffset(tiff, 1);
    const uint64_t count = TIFFGetStrileByteCount(tiff, 1);
    TIFFClose(tiff);
    std::string bytes = ReadWholeFile(path);
    ASSERT_LE(offset + count, bytes.size());
    bytes.replace(offset, count, count, '\x02');
    bytes[offset] = '\xFF';
    WriteBytes(path, bytes);
    ClsSurface surface;
    ASSERT_TRUE(LoadTiffImage(Text(path), surface));
    ASSERT_EQ(surface.bottom, 128);
    for (int32_t y = 0; y < 64; ++y)
        ASSERT_EQ(surface.DevicePixel(2, y)[0], sent.rows[size_t(y) * 1024] ? 0 : 255) << y;
    const std::vector<uint8_t> clear(size_t(8192) * 4, 0);
    for (int32_t y = 64; y < 128; ++y)
        ASSERT_EQ(std::memcmp(surface.DevicePixel(0, y), clear.data(), clear.size()), 0) << y;
}
