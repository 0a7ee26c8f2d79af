/*
 * Writes picture files for playback tests, either through the libpng, libjpeg and libtiff writers
 * or by building TIFF and JPEG bytes directly. The library writers take packed pixel rows in the
 * target file's layout and walk them row by row, strip by strip or tile by tile.
 * ArithmeticJpegOfNoise and JpegStating first call WriteJpeg on an RgbRamp, read the file back
 * with ReadWholeFile, then patch it with PutBigEndian. TiffHeader lays out a fixed little-endian
 * directory whose strip always starts at tiffHeaderStrip, and TiffOfNoise overwrites that strip
 * with xorshift bytes.
 */
#include "playback/PictureFixtures.h"

#include "platform/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

void WritePng(const std::string& path, const PngFixture& picture)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Groups the flat palette into red, green, blue triples, so 1 or 2 trailing bytes are dropped;
    // 7 bytes give 2 entries.
    for (size_t i = 0; i + 2 < picture.palette.size(); i += 3)
        palette.push_back({picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!picture.transparency.empty())
        png_set_tRNS(png, info, picture.transparency.data(), static_cast<int>(picture.transparency.size()), nullptr);
    if (picture.gamma > 0.0) png_set_gAMA(png, info, picture.gamma);
    png_write_info(png, info);
    // Row size comes from the header just written, so picture.rows must hold height times this; an
    // 8-bit RGB row 10 pixels wide takes 30 bytes, a 4-bit palette row 3 pixels wide takes 2.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < picture.height; ++y)
        rows.push_back(const_cast<png_bytep>(picture.rows.data() + y * rowBytes));
    // png_write_image runs the Adam7 passes itself when the header asks for interlacing, so the
    // same flat rows serve both cases.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void WriteJpeg(const std::string& path, uint32_t width, uint32_t height, int components,
               const std::vector<uint8_t>& rows, int quality, int orientation, bool arithmetic)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info{};
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    // Any component count other than 1 or 4 is written as RGB.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    // The TRUE caps quantisation values at 8 bits so the file stays baseline-compatible.
    jpeg_set_quality(&info, quality, TRUE);
    // Set after jpeg_set_defaults, which would otherwise reset it to Huffman coding.
    info.arith_code = arithmetic;
    jpeg_start_compress(&info, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline, hence
    // this place.
    if (orientation > 0)
    {
        // Exif, then a big-endian TIFF block with one entry: Orientation.
        const uint8_t exif[] = {'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
                                8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, uint8_t(orientation),
                                0,   0,   0,   0,    0,    0};
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    }
    while (info.next_scanline < height)
    {
        // Rows are packed width * components bytes each; with width 16 and 3 components, scanline
        // 2 starts at byte 96.
        JSAMPROW row = const_cast<JSAMPROW>(rows.data() + size_t(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

void WriteTiff(const std::string& path, uint32_t width, uint32_t height, int samples,
               const std::vector<uint8_t>& rows, int orientation)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (orientation > 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holding the whole picture.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // The fourth sample is declared as unassociated alpha so readers do not treat it as an unknown
    // extra channel.
    if (samples == 4)
    {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    for (uint32_t y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(rows.data() + size_t(y) * width * samples), y, 0);
    TIFFClose(tiff);
}

namespace
{
// A new TIFF of three 8-bit samples a pixel, side by side.
TIFF* OpenColourTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t photometric,
                     uint16_t compression)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    return tiff;
}
} // namespace

void WriteTiledTiff(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rows,
                    uint16_t compression, uint32_t tileSide)
{
    TIFF* tiff = OpenColourTiff(path, width, height, PHOTOMETRIC_RGB, compression);
    // Tiled layout in place of strips; libtiff wants tile sides that are multiples of 16.
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
    // Tiles at the right and bottom edges run past the picture, zero there.
    std::vector<uint8_t> tile(size_t(tileSide) * tileSide * 3);
    for (uint32_t top = 0; top < height; top += tileSide)
        for (uint32_t left = 0; left < width; left += tileSide)
        {
            // Clearing each time keeps the previous tile's pixels out of the uncovered part of an
            // edge tile.
            std::fill(tile.begin(), tile.end(), 0);
            // Copies only the rows and columns inside the picture: with width 40 and tileSide 16,
            // the tile at left 32 takes 8 pixels (24 bytes) per row and keeps the rest zero.
            for (uint32_t y = top; y < std::min(height, top + tileSide); ++y)
                std::copy_n(rows.data() + (size_t(y) * width + left) * 3, size_t(std::min(tileSide, width - left)) * 3,
                            tile.data() + size_t(y - top) * tileSide * 3);
            // libtiff maps the pixel coordinates left and top to the tile index.
            TIFFWriteTile(tiff, tile.data(), left, top, 0, 0);
        }
    TIFFClose(tiff);
}

void WriteJpegTiff(const std::string& path, uint32_t width, uint32_t height, const std::string& jpeg)
{
    TIFF* tiff = OpenColourTiff(path, width, height, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
    // Matches the 2 x 2 chroma sampling of the stream, and tables mode 0 means no shared tables,
    // so the stream must carry its own.
    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(tiff, TIFFTAG_JPEGTABLESMODE, 0);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // A raw strip bypasses libtiff's JPEG coder, so the stream is stored byte for byte as strip 0.
    TIFFWriteRawStrip(tiff, 0, const_cast<char*>(jpeg.data()), tmsize_t(jpeg.size()));
    TIFFClose(tiff);
}

void WriteFaxTiff(const std::string& path, const std::vector<FaxPage>& pages, uint16_t compression)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // Fields are set afresh for every page because TIFFWriteDirectory below closes one directory
    // and starts the next.
    for (size_t page = 0; page < pages.size(); ++page)
    {
        const FaxPage& fax = pages[page];
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, fax.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, fax.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
        if (compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS);
        // A rowsPerStrip of 0 means one strip for the whole page.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, fax.rowsPerStrip ? fax.rowsPerStrip : fax.height);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 196.0f);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Page numbers count from 0, paired with the page total.
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages.size()));
        // 1728 pixels pack into 216 bytes a row.
        const size_t rowBytes = (fax.width + 7) / 8;
        for (uint32_t y = 0; y < fax.height; ++y)
            TIFFWriteScanline(tiff, const_cast<uint8_t*>(fax.rows.data() + y * rowBytes), y, 0);
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

FaxPage StripedFaxPage()
{
    FaxPage page;
    // Rows 0 to 99 stay zero, which is white under MinIsWhite; the loop assumes the default
    // 216-byte rows.
    for (uint32_t y = 100; y < page.height; ++y)
        for (uint32_t x = 0; x < 216; ++x)
            page.rows[y * 216 + x] = uint8_t((x * 37 + y / 24 * 11) % 5 == 0 ? 0x3C : 0x00);
    return page;
}

std::string TiffHeader(uint32_t width, uint32_t height, uint32_t stripBytes, uint16_t compression,
                       uint16_t bitsPerSample, int strips)
{
    // Little-endian byte order and the number 42, followed by the directory offset written below.
    std::string bytes("II*\0", 4);
    auto put16 = [&bytes](uint32_t value) {
        bytes += char(value & 0xFF);
        bytes += char(value >> 8 & 0xFF);
    };
    auto put32 = [&](uint32_t value) {
        put16(value & 0xFFFF);
        put16(value >> 16);
    };
    const uint16_t entries = 8;
    const uint32_t directory = 8;
    // Header 8, entry count 2, eight 12-byte entries and the 4-byte next-directory offset give
    // 110.
    const uint32_t strip = directory + 2 + entries * 12 + 4;
    static_assert(strip == tiffHeaderStrip);
    put32(directory);
    put16(entries);
    // Two strips' offsets and counts are two SHORTs each, held in the entry.
    const bool two = strips == 2;
    // For two strips with stripBytes 50, the offsets 110 and 160 fit as one value, 110 | 160 <<
    // 16; each value must then fit in 16 bits.
    const uint32_t stripTag[3] = {two ? 3u : 4u, two ? 2u : 1u, two ? strip | (strip + stripBytes) << 16 : strip};
    const uint32_t countTag[3] = {two ? 3u : 4u, two ? 2u : 1u, two ? stripBytes | stripBytes << 16 : stripBytes};
    const uint32_t tags[entries][4] = {
        {256, 4, 1, width},         // ImageWidth, LONG
        {257, 4, 1, height},        // ImageLength
        {258, 3, 1, bitsPerSample}, // BitsPerSample, SHORT
        {259, 3, 1, compression},
        {262, 3, 1, 1}, // Photometric: black is zero
        {273, stripTag[0], stripTag[1], stripTag[2]},
        {278, 4, 1, two ? height / 2 : height}, // RowsPerStrip
        {279, countTag[0], countTag[1], countTag[2]},
    };
    // Each entry is tag, type, count and value or offset, and the tags are listed in rising order
    // as TIFF requires.
    for (const auto& tag : tags)
    {
        put16(tag[0]);
        put16(tag[1]);
        put32(tag[2]);
        put32(tag[3]);
    }
    // A next-directory offset of 0 ends the chain after one picture.
    put32(0);
    bytes.append(size_t(stripBytes) * (two ? 2 : 1), '\x80');
    return bytes;
}

std::string TiffOfNoise(uint32_t width, uint32_t height, uint32_t stripBytes, uint16_t compression,
                        uint16_t bitsPerSample, uint32_t seed)
{
    std::string bytes = TiffHeader(width, height, stripBytes, compression, bitsPerSample);
    uint32_t noise = seed;
    // The header is left intact; only the bytes from the strip's start onward are replaced.
    for (size_t at = tiffHeaderStrip; at < bytes.size(); ++at)
    {
        // One 32-bit xorshift step; only its top byte is kept.
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        bytes[at] = char(noise >> 24);
    }
    return bytes;
}

std::string ArithmeticJpegOfNoise(const std::string& path, uint32_t width, uint32_t height, uint32_t noiseBytes,
                                  uint32_t seed)
{
    // A 16 x 16 arithmetic-coded file is written first so that real SOF9 and SOS headers exist to
    // patch.
    WriteJpeg(path, 16, 16, 3, RgbRamp(16, 16), 95, 0, true);
    std::string bytes = ReadWholeFile(path);
    // The frame: its length, the precision, then height and width; the scan's
    // header ends where its length says.
    const size_t frame = bytes.find("\xFF\xC9");
    const size_t scan = bytes.find("\xFF\xDA");
    // An empty string signals that a marker was not found or the scan header's length field is cut
    // off.
    if (frame == std::string::npos || scan == std::string::npos || scan + 4 > bytes.size()) return {};
    PutBigEndian(bytes, frame + 5, height, 2);
    PutBigEndian(bytes, frame + 7, width, 2);
    // The scan length counts its own two bytes, so keeping scan + 2 + length ends right after the
    // scan header; a length of 12 keeps up to scan + 14, dropping the coded data and the end
    // marker.
    bytes.resize(scan + 2 + (size_t(uint8_t(bytes[scan + 2])) << 8 | uint8_t(bytes[scan + 3])));
    for (uint32_t k = 0; k < noiseBytes; ++k)
    {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        bytes += char(seed >> 24);
    }
    // The end marker closes the noise, and the patched bytes replace the file at path.
    bytes += "\xFF\xD9";
    WriteBytes(path, bytes);
    return bytes;
}

void PutBigEndian(std::string& bytes, size_t at, uint32_t value, int size)
{
    // Most significant byte first: value 0x0102 with size 2 writes 0x01 then 0x02; at + size must
    // lie within bytes.
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

std::string JpegStating(const std::string& path, uint32_t width, uint32_t height, int segments)
{
    // Only the header is patched, so the coded data still describe 8 x 8 pixels.
    WriteJpeg(path, 8, 8, 3, RgbRamp(8, 8));
    std::string bytes = ReadWholeFile(path);
    // The baseline frame: its length, the precision, then height and width.
    const size_t frame = bytes.find("\xFF\xC0");
    // Returns an empty string when there is no SOF0 marker.
    if (frame == std::string::npos || bytes.size() < 2) return {};
    PutBigEndian(bytes, frame + 5, height, 2);
    PutBigEndian(bytes, frame + 7, width, 2);
    std::string inserted;
    for (int k = 0; k < segments; ++k)
    {
        // A comment, then an application segment, each as long as a segment may be.
        std::string segment = {'\xFF', k % 2 ? '\xE1' : '\xFE', '\xFF', '\xFF'};
        segment.append(0xFFFD, 'x');
        inserted += segment;
    }
    // Relies on the file ending in the two-byte end marker as libjpeg writes it.
    bytes.insert(bytes.size() - 2, inserted); // before the end marker
    return bytes;
}

std::vector<uint8_t> RgbRamp(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // Values wrap modulo 256: for x = 3, y = 2 the pixel is (48, 32, 231), and x = 16
            // gives red 0 again.
            rows.push_back(uint8_t(x * 16));
            rows.push_back(uint8_t(y * 16));
            rows.push_back(uint8_t(255 - x * 8));
        }
    return rows;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream is opened in binary mode, written and closed within this one statement.
    std::ofstream(path, std::ios::binary) << bytes;
}
