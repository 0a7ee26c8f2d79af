#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Picture files written by the tests themselves with the libraries' own
// writers. Pixel data are packed rows in the file's own layout.
struct PngFixture
{
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = 0; // libpng's PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette; // red, green, blue per entry
    std::vector<uint8_t> transparency;
    // Written as a gAMA chunk when above 0.
    double gamma = 0.0;
};

void WritePng(const std::string& path, const PngFixture& picture);
// components 1 (grey), 3 (red, green, blue) or 4 (ink, written with the
// Adobe marker, so stored inverted); an orientation above 0 goes into an
// Exif block. Arithmetic coding in place of Huffman's on request.
void WriteJpeg(const std::string& path, uint32_t width, uint32_t height, int components,
               const std::vector<uint8_t>& rows, int quality = 95, int orientation = 0, bool arithmetic = false);
// samples 3 (RGB) or 4 (RGBA, unassociated alpha), 8 bits each, one strip;
// an orientation above 0 is written as the Orientation tag.
void WriteTiff(const std::string& path, uint32_t width, uint32_t height, int samples,
               const std::vector<uint8_t>& rows, int orientation = 0);
// RGB, 8 bits a sample, in square tiles of tileSide (a multiple of 16) in
// libtiff's COMPRESSION_* coding.
void WriteTiledTiff(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rows,
                    uint16_t compression, uint32_t tileSide);

// A TIFF in JPEG coding whose one strip is the given JPEG stream of colour
// as libjpeg writes it (YCbCr, sampled 2 x 2), tables and all.
void WriteJpegTiff(const std::string& path, uint32_t width, uint32_t height, const std::string& jpeg);

// A page as fax programs store it: a bit a pixel, 1 black (white is 0),
// packed rows of (width + 7) / 8 bytes.
struct FaxPage
{
    uint32_t width = 1728;
    uint32_t height = 2200;
    std::vector<uint8_t> rows = std::vector<uint8_t>(size_t(216) * 2200);
    uint32_t rowsPerStrip = 0; // 0: the whole page in one
};
// Every page in strips of its own directory (one unless it asks for more), bits in the order fax
// modems send them (FillOrder 2), at fine fax resolution; coded
// COMPRESSION_CCITTFAX4, or COMPRESSION_CCITTFAX3 two-dimensionally with
// lines ending on byte boundaries.
void WriteFaxTiff(const std::string& path, const std::vector<FaxPage>& pages, uint16_t compression);
// A page of marks: every row from 100 on has black runs in it.
FaxPage StripedFaxPage();

// A little-endian TIFF header and directory claiming a grey picture of the
// given size and bits a pixel, with one strip (or two of half the rows each)
// of stripBytes bytes (each 0x80) that the file holds, in libtiff's
// COMPRESSION_* coding.
std::string TiffHeader(uint32_t width, uint32_t height, uint32_t stripBytes, uint16_t compression = 1,
                       uint16_t bitsPerSample = 8, int strips = 1);
// Where TiffHeader's strip begins.
inline constexpr size_t tiffHeaderStrip = 110;
// TiffHeader's picture whose strip holds random bytes, the same for the
// same seed.
std::string TiffOfNoise(uint32_t width, uint32_t height, uint32_t stripBytes, uint16_t compression,
                        uint16_t bitsPerSample, uint32_t seed = 2463534242u);

// An 8 x 8 baseline JPEG, written at path and returned, whose frame header
// states another size; segments comment and application segments of 64 KB
// follow its data.
std::string JpegStating(const std::string& path, uint32_t width, uint32_t height, int segments = 0);
// An arithmetic-coded colour JPEG, written at path and returned, whose frame
// states the given size and whose scan is noiseBytes random bytes (the same
// for the same seed) and the end marker.
std::string ArithmeticJpegOfNoise(const std::string& path, uint32_t width, uint32_t height, uint32_t noiseBytes,
                                  uint32_t seed);
void PutBigEndian(std::string& bytes, size_t at, uint32_t value, int size);

// Picture data that read back the same whatever the format: pixel (x, y) of
// an RGB picture is (x * 16, y * 16, 255 - x * 8).
std::vector<uint8_t> RgbRamp(uint32_t width, uint32_t height);

// Reading back goes through ReadWholeFile (platform/TempFolder.h).
void WriteBytes(const std::string& path, const std::string& bytes);
