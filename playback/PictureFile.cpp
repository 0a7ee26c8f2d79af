#include "playback/PictureFile.h"

#include "foundation/File.h"
#include "foundation/Log.h"

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

// The libraries report errors by long jumps (libpng always, libjpeg through
// JpegErrorExit). A long jump must never cross a frame that holds a C++ object
// with a destructor, so each library call sequence runs in a function of its
// own whose locals are plain C records; the files and surfaces it works on
// belong to its caller.

namespace {

// The picture's size comes from its header: refuse what no surface may hold
// before narrowing it to the surface's int32 sides, and what no screen needs.
bool PictureSizeAllowed(uint64_t width, uint64_t height)
{
    if (width > 0 && height > 0 && width <= uint64_t(ClsSurface::maxDeviceSide) &&
        height <= uint64_t(ClsSurface::maxDeviceSide) && width * height <= maxPicturePixels)
        return true;
    ClsLog::Printf("Picture of %llu x %llu pixels refused\n", static_cast<unsigned long long>(width),
                   static_cast<unsigned long long>(height));
    return false;
}

// A picture of an allowed size whose data could not fill it even at the
// densest its coding allows holds nothing for most of its pixels: it is
// refused before they are allocated. neededBytes is that least amount of
// data, dataBytes what the file holds.
bool DataCanFillPicture(uint64_t width, uint64_t height, uint64_t neededBytes, uint64_t dataBytes)
{
    if (dataBytes >= neededBytes) return true;
    ClsLog::Printf("Picture of %llu x %llu pixels holds too little data for them: %llu bytes of at least %llu\n",
                   static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                   static_cast<unsigned long long>(dataBytes), static_cast<unsigned long long>(neededBytes));
    return false;
}

bool CreatePictureSurface(ClsSurface& surface, uint64_t width, uint64_t height, uint64_t stride = 0)
{
    return PictureSizeAllowed(width, height) &&
           surface.Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 1, stride);
}

// Deflate makes at most 258 bytes of two bits.
constexpr uint64_t maxDeflateExpansion = 1032;

uint64_t CeilDivide(uint64_t value, uint64_t divisor)
{
    return value / divisor + (value % divisor != 0);
}

// The libraries' messages go to the log, not to a console nobody reads.
[[noreturn]] void PngError(png_structp png, png_const_charp message)
{
    ClsLog::Printf("%s\n", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp message)
{
    ClsLog::Printf("%s\n", message);
}

__attribute__((format(printf, 2, 0))) void TiffMessage(const char* module, const char* format, va_list arguments)
{
    char message[ClsLog::lineBytes];
    std::vsnprintf(message, sizeof message, format, arguments);
    ClsLog::Printf("%s: %s\n", module ? module : "TIFF", message);
}

// libtiff's errors and warnings about one file are counted (user points to
// the count): a fax decoder reports each corrupt line and goes on to the
// next. Only the first few go to the log; junk makes one a line.
constexpr uint64_t maxLoggedTiffMessages = 20;

__attribute__((format(printf, 4, 0))) int CountTiffMessage(TIFF*, void* user, const char* module, const char* format,
                                                           va_list arguments)
{
    if ((*static_cast<uint64_t*>(user))++ < maxLoggedTiffMessages) TiffMessage(module, format, arguments);
    return 1;
}

void ReadPngBytes(png_structp png, png_bytep bytes, size_t count)
{
    if (static_cast<ClsFile*>(png_get_io_ptr(png))->Read(bytes, count) != count) png_error(png, "Read Error");
}

// dataBytes: the image data the file holds.
bool ReadPng(ClsFile* file, ClsSurface* surface, uint64_t dataBytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, file, ReadPngBytes);
    png_read_info(png, info);
    // The rows are deflated, however they are filtered.
    const uint64_t storedBits = uint64_t(png_get_bit_depth(png, info)) * png_get_channels(png, info);
    const uint64_t storedWidth = png_get_image_width(png, info);
    const uint64_t storedHeight = png_get_image_height(png, info);
    if (!PictureSizeAllowed(storedWidth, storedHeight) ||
        !DataCanFillPicture(storedWidth, storedHeight,
                            CeilDivide(storedWidth * storedHeight * storedBits / 8, maxDeflateExpansion), dataBytes))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Stored at another gamma (1.0, linear light, shows far too dark as it
    // stands), the picture is brought to the screen's.
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma) && fileGamma > 0.0)
        png_set_gamma(png, PNG_DEFAULT_sRGB, fileGamma);
    const int colourType = png_get_color_type(png, info);
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
        colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Every transformation above ends in 4 bytes per pixel; anything else
    // would overrun the rows.
    if (rowBytes != size_t(width) * 4 || !CreatePictureSurface(*surface, width, height, rowBytes))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Each pass of an interlaced picture fills in more pixels of the same rows.
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
            png_read_row(png, surface->DevicePixel(0, y), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegOutputMessage(jpeg_common_struct* info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    ClsLog::Printf("%s\n", message);
}

jpeg_error_mgr* JpegErrors(JpegError& error)
{
    jpeg_error_mgr* manager = jpeg_std_error(&error.manager);
    manager->error_exit = JpegErrorExit;
    manager->output_message = JpegOutputMessage;
    return manager;
}

// Rows handed to libjpeg per call; it decodes up to its own row group at once.
constexpr int jpegRowBatch = 16;
constexpr int exifMarker = JPEG_APP0 + 1;
constexpr uint16_t orientationTag = 0x0112;

// The orientation (1 to 8) in an Exif block, 1 when it has none; every read
// stays inside the block.
int ExifOrientation(const uint8_t* data, size_t size)
{
    static constexpr uint8_t signature[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < 14 || std::memcmp(data, signature, sizeof signature) != 0) return 1;
    const uint8_t* tiff = data + 6;
    const size_t length = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    const auto read16 = [&](size_t at) -> uint32_t
    { return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]; };
    const auto read32 = [&](size_t at) -> uint32_t
    { return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2); };
    const size_t directory = read32(4);
    if (directory > length || length - directory < 2) return 1;
    const size_t entries = read16(directory);
    for (size_t k = 0; k < entries; ++k)
    {
        const size_t entry = directory + 2 + k * 12;
        if (entry > length || length - entry < 12) return 1;
        // A SHORT, held in the first bytes of the value field.
        if (read16(entry) != orientationTag || read16(entry + 2) != 3) continue;
        const uint32_t value = read16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

// Adobe's CMYK is stored inverted; plain CMYK is not. Either way the ink is
// taken off white.
void CmykRowToRgba(uint8_t* pixels, JDIMENSION width, bool inverted)
{
    for (JDIMENSION x = 0; x < width; ++x)
    {
        uint8_t* p = pixels + x * 4;
        const uint32_t k = inverted ? p[3] : 255 - p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>((inverted ? p[c] : 255 - p[c]) * k / 255);
        p[3] = 255;
    }
}

// The entropy-coded data of a JPEG from its first scan on: the marker
// segments between scans (tables, comments, application data) and whatever
// follows the end of the picture make no pixels, so they are not counted.
uint64_t JpegScanBytes(const uint8_t* bytes, size_t count)
{
    uint64_t data = 0;
    size_t at = 0;
    while (at < count)
    {
        const auto* marker = static_cast<const uint8_t*>(std::memchr(bytes + at, 0xFF, count - at));
        const size_t next = marker ? size_t(marker - bytes) : count;
        data += next - at;
        at = next;
        if (at + 1 >= count) break;
        const uint8_t code = bytes[at + 1];
        if (code == 0x00) // a stuffed data byte
        {
            data += 1;
            at += 2;
        }
        else if (code == 0xFF) // fill
            at += 1;
        else if (code == JPEG_EOI)
            break;
        else if ((code >= JPEG_RST0 && code <= JPEG_RST0 + 7) || code == 0x01)
            at += 2;
        else if (at + 4 <= count) // a segment: its length counts itself
            at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        else
            break;
    }
    return data;
}

// Frame markers above this one are arithmetic-coded, those below it
// Huffman-coded.
constexpr uint8_t jpegReservedFrame = 0xC8;

// The frame marker of a JPEG stream (0xC0 to 0xCF save three that are no
// frame), found among the marker segments before its first scan; 0 when none
// lies within the bytes given.
uint8_t JpegFrameMarker(const uint8_t* bytes, size_t count)
{
    constexpr uint8_t firstFrame = 0xC0, lastFrame = 0xCF, huffmanTables = 0xC4, arithmeticConditioning = 0xCC,
                      startOfImage = 0xD8, startOfScan = 0xDA;
    for (size_t at = 0; at + 1 < count;)
    {
        if (bytes[at] != 0xFF || bytes[at + 1] == 0xFF)
        {
            ++at; // fill, or a byte no marker begins with
            continue;
        }
        const uint8_t code = bytes[at + 1];
        if (code >= firstFrame && code <= lastFrame && code != huffmanTables && code != jpegReservedFrame &&
            code != arithmeticConditioning)
            return code;
        if (code == startOfScan || code == JPEG_EOI || at + 4 > count) return 0;
        at += code == startOfImage ? 2 : 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    }
    return 0;
}

// Where an arithmetic-coded picture's data turns corrupt, as libjpeg's
// warnings tell, in rows of its blocks (iMCU rows).
struct JpegCorruption
{
    JpegError error; // first: JpegErrorExit finds its jump there
    bool dataEnded = false;
    JDIMENSION dataEndRow = 0;
    JDIMENSION corruptRow = std::numeric_limits<JDIMENSION>::max();
};

// Arithmetic coding meets a marker where its data ends and reads zeros on:
// lawful before the marker that follows a scan, corrupt before one read out
// of random data. libjpeg warns about the latter only once the scan is
// decoded, so a warning between scans is put at the row where the data
// ended (at the first when that could not be seen, in a picture decoded
// whole before its first row); a warning within a scan (a code that cannot
// be, the file's end) at its own row.
void NoteJpegCorruption(jpeg_common_struct* common, int level)
{
    if (level >= 0) return; // a trace message
    if (common->err->num_warnings++ == 0) common->err->output_message(common);
    const auto* info = reinterpret_cast<const jpeg_decompress_struct*>(common);
    auto* corruption = reinterpret_cast<JpegCorruption*>(common->err);
    const JDIMENSION row = info->input_iMCU_row < info->total_iMCU_rows ? info->input_iMCU_row
                           : corruption->dataEnded                        ? corruption->dataEndRow
                                                                          : 0;
    corruption->corruptRow = std::min(corruption->corruptRow, row);
}

// The markers libjpeg reads on after a scan: the end, tables, the next scan,
// the line count, application data and comments, and those without
// parameters (restarts). On any other it fails.
bool MarkerMayFollowScan(int code)
{
    // 0xDA to 0xDD: a scan, quantisation tables, the line count, the restart interval.
    constexpr int temporary = 0x01, huffmanTables = 0xC4, arithmeticConditioning = 0xCC, startOfScan = 0xDA,
                  restartInterval = 0xDD;
    return code == temporary || code == huffmanTables || code == arithmeticConditioning ||
           (code >= JPEG_RST0 && code <= JPEG_RST0 + 7) || code == JPEG_EOI ||
           (code >= startOfScan && code <= restartInterval) || (code >= JPEG_APP0 && code <= JPEG_APP0 + 15) ||
           code == JPEG_COM;
}

bool RefuseCorruptJpeg(bool decoded)
{
    ClsLog::Printf("Arithmetic-coded JPEG data refused before its pixels: %s\n",
                   decoded ? "corrupt before half of its rows" : "it cannot be decoded");
    return false;
}

// Arithmetic coding spends next to nothing on a block like the one before
// it, so no amount of data is too little for a picture: one is decoded
// first at an eighth of its size, its rows not kept, and refused when the
// decode fails or libjpeg reports corrupt data before half of its rows
// (random data does within its first rows; a lawful picture never does).
// The decode stops early: at a marker libjpeg will fail on, and once half
// of the rows are decoded before the data ends (no later report can put
// corruption before them). tables: an abbreviated stream of tables read
// first, as a TIFF holds them.
bool JpegDecodesMostly(const uint8_t* tables, size_t tableBytes, const uint8_t* bytes, size_t count)
{
    jpeg_decompress_struct info{};
    JpegCorruption corruption;
    info.err = JpegErrors(corruption.error);
    info.err->emit_message = NoteJpegCorruption;
    if (setjmp(corruption.error.jump))
    {
        jpeg_destroy_decompress(&info);
        return RefuseCorruptJpeg(false);
    }
    jpeg_create_decompress(&info);
    bool decoded = true;
    if (tableBytes > 0)
    {
        jpeg_mem_src(&info, tables, tableBytes);
        decoded = jpeg_read_header(&info, FALSE) == JPEG_HEADER_TABLES_ONLY;
    }
    jpeg_mem_src(&info, bytes, count);
    if (!decoded || jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return RefuseCorruptJpeg(false);
    }
    info.scale_num = 1;
    info.scale_denom = 8;
    decoded = jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<jpeg_common_struct*>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    const auto halfDecoded = [&info, &corruption]
    { return !corruption.dataEnded && uint64_t(info.input_iMCU_row) * 2 >= info.total_iMCU_rows; };
    while (decoded && info.output_scanline < info.output_height && !halfDecoded())
    {
        const JDIMENSION before = info.input_iMCU_row;
        decoded = jpeg_read_scanlines(&info, row, 1) == 1 &&
                  (info.unread_marker == 0 || MarkerMayFollowScan(info.unread_marker));
        if (info.unread_marker == 0)
            corruption.dataEnded = false;
        else if (!corruption.dataEnded)
            corruption.dataEnded = true, corruption.dataEndRow = before;
    }
    decoded = decoded && (info.output_scanline < info.output_height || jpeg_finish_decompress(&info));
    const uint64_t rows = info.total_iMCU_rows;
    jpeg_destroy_decompress(&info);
    return decoded && uint64_t(corruption.corruptRow) * 2 >= rows ? true : RefuseCorruptJpeg(decoded);
}

bool ReadJpeg(const uint8_t* bytes, size_t count, ClsSurface* surface, int* orientation)
{
    jpeg_decompress_struct info{};
    JpegError error;
    info.err = JpegErrors(error);
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, count);
    jpeg_save_markers(&info, exifMarker, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Huffman coding spends at least a bit on every block of the largest
    // component. Arithmetic coding spends next to nothing on a block like the
    // one before it, and its scan may end before its last blocks (they read
    // as zero): a plain picture of any size is lawful of no data at all, and
    // is decoded once before its pixels instead.
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components && !info.arith_code; ++c)
        blocks = std::max(blocks, uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks);
    if (!PictureSizeAllowed(info.image_width, info.image_height) ||
        !DataCanFillPicture(info.image_width, info.image_height, CeilDivide(blocks, 8),
                            JpegScanBytes(info.src->next_input_byte, info.src->bytes_in_buffer)) ||
        (info.arith_code && !JpegDecodesMostly(nullptr, 0, bytes, count)))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next)
        if (marker->marker == exifMarker) *orientation = ExifOrientation(marker->data, marker->data_length);
    // Decoding straight into the surface's layout, alpha bytes 255, saves a
    // copy of every pixel; ink comes out four bytes a pixel too, turned into
    // colours row by row.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    if (!jpeg_start_decompress(&info) || !CreatePictureSurface(*surface, info.output_width, info.output_height))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    JSAMPROW rows[jpegRowBatch];
    while (info.output_scanline < info.output_height)
    {
        const JDIMENSION first = info.output_scanline;
        JDIMENSION count = 0;
        for (; count < jpegRowBatch && first + count < info.output_height; ++count)
            rows[count] = surface->DevicePixel(0, first + count);
        const JDIMENSION read = jpeg_read_scanlines(&info, rows, count);
        // With the whole file in memory no read waits for data: none read is a fault.
        if (read == 0)
        {
            jpeg_destroy_decompress(&info);
            return false;
        }
        if (cmyk)
            for (JDIMENSION row = 0; row < read; ++row)
                CmykRowToRgba(rows[row], info.output_width, info.saw_Adobe_marker);
    }
    const bool finished = jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return finished;
}

// Encodes into a buffer that libjpeg allocates; the caller frees *bytes,
// also after a failure.
bool WriteJpeg(const ClsSurface* surface, unsigned char** bytes, unsigned long* count)
{
    jpeg_compress_struct info{};
    JpegError error;
    info.err = JpegErrors(error);
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, bytes, count);
    info.image_width = static_cast<JDIMENSION>((surface->right - surface->left) * surface->scale);
    info.image_height = static_cast<JDIMENSION>((surface->bottom - surface->top) * surface->scale);
    // The surface's own pixels go in as they are; libjpeg drops the alpha.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = surface->DevicePixel(0, info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Turns the stored picture upright as its orientation (Exif and TIFF number
// them alike) says: 2 to 4 mirror or turn it half round, 5 to 8 also
// exchange its sides.
bool ApplyOrientation(ClsSurface& surface, int orientation)
{
    if (orientation < 2 || orientation > 8) return true;
    const int64_t width = surface.right;
    const int64_t height = surface.bottom;
    const bool swapped = orientation >= 5;
    ClsSurface upright;
    if (!upright.Create(static_cast<int32_t>(swapped ? height : width),
                        static_cast<int32_t>(swapped ? width : height)))
        return false;
    for (int64_t y = 0; y < upright.bottom; ++y)
        for (int64_t x = 0; x < upright.right; ++x)
        {
            int64_t sx = x, sy = y;
            switch (orientation)
            {
            case 2:
                sx = width - 1 - x;
                break;
            case 3:
                sx = width - 1 - x, sy = height - 1 - y;
                break;
            case 4:
                sy = height - 1 - y;
                break;
            case 5:
                sx = y, sy = x;
                break;
            case 6:
                sx = y, sy = height - 1 - x;
                break;
            case 7:
                sx = width - 1 - y, sy = height - 1 - x;
                break;
            default:
                sx = width - 1 - y, sy = x;
                break;
            }
            std::memcpy(upright.DevicePixel(x, y), surface.DevicePixel(sx, sy), 4);
        }
    surface = std::move(upright);
    return true;
}

// libtiff's RGBA reader mirrors a turned picture instead of turning it: it is
// asked for the rows as stored (the orientation whose top-left corner lies
// where the stored one's does), and ApplyOrientation turns them.
int StoredOrder(int orientation)
{
    return orientation > 4 ? orientation - 4 : orientation;
}

// The size of the file, 0 when it cannot be had.
uint64_t FileBytes(const ClsString& path)
{
    ClsFile file;
    if (!file.Open(path, false, false)) return 0;
    const int64_t size = file.Size();
    return file.Close() && size > 0 ? static_cast<uint64_t>(size) : 0;
}

// The image data of a PNG file: the lengths its IDAT chunks state, as far
// as the file holds them, read from the chunk heads alone. The file is left
// at its start.
uint64_t PngDataBytes(ClsFile& file)
{
    const int64_t size = file.Size();
    uint64_t data = 0;
    uint8_t head[8];
    for (int64_t at = 8; at + 8 <= size && file.Seek(at, SEEK_SET) && file.Read(head, 8) == 8;)
    {
        const uint64_t length = uint64_t(head[0]) << 24 | uint64_t(head[1]) << 16 | uint64_t(head[2]) << 8 | head[3];
        if (std::memcmp(head + 4, "IDAT", 4) == 0) data += std::min(length, uint64_t(size - at - 8));
        at += 12 + static_cast<int64_t>(length);
    }
    return file.Seek(0, SEEK_SET) ? data : 0;
}

// A TIFF's pixel data is coded in strips or in tiles, each decoded alone.
uint32_t TiffStriles(TIFF* tiff)
{
    return TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
}

// The pixel data of a TIFF file: of every strip or tile, what lies inside
// the file, and no more than the file, however they overlap.
uint64_t TiffDataBytes(TIFF* tiff, uint64_t fileBytes)
{
    uint64_t data = 0;
    const uint32_t count = TiffStriles(tiff);
    for (uint32_t k = 0; k < count && data < fileBytes; ++k)
    {
        const uint64_t offset = TIFFGetStrileOffset(tiff, k);
        if (offset < fileBytes) data += std::min(TIFFGetStrileByteCount(tiff, k), fileBytes - offset);
    }
    return std::min(data, fileBytes);
}

// What a TIFF's pixels take uncoded, as libtiff reads them (rows of
// subsampled colour take less, tiles their whole size), and the rows they
// are coded in (each plane's, each tile's); bytes 0 when libtiff cannot
// tell, and the most there is when they overflow.
struct TiffRaw
{
    uint64_t bytes = 0;
    uint64_t rows = 0;
};

TiffRaw TiffRawSize(TIFF* tiff, uint32_t height, uint16_t samples)
{
    uint16_t planes = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    uint32_t tileLength = 0;
    const bool tiled = TIFFIsTiled(tiff) && TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength) == 1;
    const uint64_t unit = tiled ? TIFFTileSize64(tiff) : TIFFScanlineSize64(tiff);
    const uint64_t units =
        tiled ? TIFFNumberOfTiles(tiff) : uint64_t(height) * (planes == PLANARCONFIG_SEPARATE ? samples : 1);
    TiffRaw raw{0, tiled ? units * tileLength : units};
    if (__builtin_mul_overflow(unit, units, &raw.bytes)) raw.bytes = UINT64_MAX;
    return raw;
}

// Fax codings spend at least a bit on every line (Group 4's code for a line
// like the one above it), which bounds a page of 8192 lines by a kilobyte.
// JBIG's arithmetic coder, LZMA's range coder and Zstandard's runs make a
// blank picture of any size of a few bytes, as may a coding libtiff knows
// and this list does not. Their data bounds little, so they are decoded
// once before their pixels are kept.
bool TiffDataBoundsLittle(uint16_t compression)
{
    switch (compression)
    {
    case COMPRESSION_NONE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
        return false;
    default:
        return true;
    }
}

// A TIFF in JPEG coding holds a JPEG stream in every strip or tile, its
// tables perhaps apart. One whose tables or any strip or tile bear an
// arithmetic-coded frame, or one whose frame is not found where it lies (in
// the first few hundred bytes), is held to no bound of Huffman's and decoded
// once before its pixels are kept.
bool TiffJpegMayBeArithmetic(TIFF* tiff)
{
    uint32_t tableBytes = 0;
    const uint8_t* tables = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tableBytes, &tables) == 1 &&
        JpegFrameMarker(tables, tableBytes) > jpegReservedFrame)
        return true;
    uint8_t head[4096];
    const uint32_t count = TiffStriles(tiff);
    for (uint32_t k = 0; k < count; ++k)
    {
        const tmsize_t read = TIFFIsTiled(tiff) ? TIFFReadRawTile(tiff, k, head, sizeof head)
                                                : TIFFReadRawStrip(tiff, k, head, sizeof head);
        const uint8_t frame = read > 0 ? JpegFrameMarker(head, size_t(read)) : 0;
        if (frame == 0 || frame > jpegReservedFrame) return true;
    }
    return false;
}

// Decodes a JPEG strip or tile of a TIFF once, after its tables, as
// JpegDecodesMostly does: false when it fails or is mostly corrupt. Of its
// bytes no more are read than the file holds.
bool TiffJpegStrileDecodes(TIFF* tiff, uint32_t strile, uint64_t fileBytes)
{
    uint32_t tableBytes = 0;
    const uint8_t* tables = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tableBytes, &tables) != 1) tableBytes = 0;
    const uint64_t bytes = std::min(TIFFGetStrileByteCount(tiff, strile), fileBytes);
    std::unique_ptr<uint8_t, decltype(&std::free)> data(
        static_cast<uint8_t*>(std::malloc(std::max<uint64_t>(bytes, 1))), &std::free);
    const tmsize_t read = !data                ? -1
                          : TIFFIsTiled(tiff) ? TIFFReadRawTile(tiff, strile, data.get(), tmsize_t(bytes))
                                              : TIFFReadRawStrip(tiff, strile, data.get(), tmsize_t(bytes));
    return read > 0 && JpegDecodesMostly(tables, tableBytes, data.get(), size_t(read));
}

// The least data from which a TIFF's coding could make its raw pixel data:
// at most 128 bytes of a PackBits run of two, 4096 bytes of an LZW code of 9
// bits or more, deflate's most, one bit an 8 x 8 block of one sample of
// Huffman-coded JPEG, a bit a line of fax, and a byte of the codings that
// bound nothing.
uint64_t TiffDataNeeded(uint16_t compression, TiffRaw raw, uint64_t bytesPerPixel)
{
    switch (compression)
    {
    case COMPRESSION_NONE:
        return raw.bytes;
    case COMPRESSION_PACKBITS:
        return CeilDivide(raw.bytes, 64);
    case COMPRESSION_LZW:
        return CeilDivide(raw.bytes, 4096 * 8 / 9);
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return CeilDivide(raw.bytes, maxDeflateExpansion);
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
        return CeilDivide(raw.bytes, 512 * std::max<uint64_t>(bytesPerPixel, 1));
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW:
        return CeilDivide(raw.rows, 8);
    default:
        return 1;
    }
}

// A strip or tile fails when it cannot be decoded or when libtiff reports
// corrupt data on more than one line in eight. A lawfully coded line never
// reports any; noise on a telephone line spoils a line or a few here and
// there (Group 3 finds its way again at the next line's mark), so a received
// fax with a few damaged lines still loads. Random bytes read as fax spoil a
// fifth of the lines or more, whatever the width or the amount of them: most
// Group 4 codes end a line lawfully, the rest are no code or overrun it. A
// Group 4 decoder that runs out of data ends its strip without a word when
// decoded whole; read a line at a time, it reports every line it could not
// decode. Of a tile the lines that a message is about cannot be told apart:
// each message counts as one.
bool StrileFails(bool decoded, uint64_t corruptLines, uint64_t lines)
{
    return !decoded || corruptLines * 8 > lines;
}

// Decodes a TIFF once without keeping its pixels, a line at a time where
// its coding allows (JBIG decodes whole strips only; JPEG's are decoded by
// libjpeg itself, which tells where its data turns corrupt): the first
// stored row of the first strip or tile that fails, height when none does.
uint32_t TiffFirstFailingRow(TIFF* tiff, uint32_t height, uint16_t samples, uint16_t compression,
                             const uint64_t& messages, uint64_t fileBytes)
{
    uint16_t planes = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    const uint32_t planeCount = planes == PLANARCONFIG_SEPARATE ? samples : 1;
    uint32_t failing = height;
    const bool jpeg = compression == COMPRESSION_JPEG;
    if (!TIFFIsTiled(tiff) && compression != COMPRESSION_JBIG && !jpeg)
    {
        uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
        std::unique_ptr<uint8_t, decltype(&_TIFFfree)> row(
            static_cast<uint8_t*>(_TIFFmalloc(std::max<tmsize_t>(TIFFScanlineSize(tiff), 1))), &_TIFFfree);
        for (uint32_t plane = 0; row && plane < planeCount; ++plane)
        {
            uint64_t corrupt = 0;
            for (uint32_t y = 0; y < failing; ++y)
            {
                const uint32_t first = y - y % rowsPerStrip;
                if (y == first) corrupt = 0;
                const uint64_t before = messages;
                const bool decoded = TIFFReadScanline(tiff, row.get(), y, uint16_t(plane)) == 1;
                corrupt += messages != before;
                if (StrileFails(decoded, corrupt, std::min(rowsPerStrip, height - first)))
                    failing = first;
            }
        }
        return row ? failing : 0;
    }
    const bool tiled = TIFFIsTiled(tiff);
    uint32_t width = 0, tileWidth = 1, tileLength = 1, rowsPerStrip = height;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const uint32_t unitRows = std::clamp<uint32_t>(tiled ? tileLength : rowsPerStrip, 1, height);
    const uint64_t across = tiled ? CeilDivide(width, std::max<uint32_t>(tileWidth, 1)) : 1;
    const uint32_t count = TiffStriles(tiff);
    const uint32_t perPlane = std::max<uint32_t>(count / planeCount, 1);
    const tmsize_t size = jpeg ? 1 : tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    std::unique_ptr<uint8_t, decltype(&_TIFFfree)> buffer(
        static_cast<uint8_t*>(_TIFFmalloc(std::max<tmsize_t>(size, 1))), &_TIFFfree);
    if (!buffer) return 0;
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint64_t first = uint64_t(k % perPlane) / across * unitRows;
        if (first >= failing) continue;
        const uint64_t before = messages;
        const bool decoded = jpeg    ? TiffJpegStrileDecodes(tiff, k, fileBytes)
                             : tiled ? TIFFReadEncodedTile(tiff, k, buffer.get(), size) >= 0
                                     : TIFFReadEncodedStrip(tiff, k, buffer.get(), size) >= 0;
        const uint64_t lines = std::min<uint64_t>(unitRows, height - first);
        if (StrileFails(decoded, std::min(messages - before, lines), lines)) failing = uint32_t(first);
    }
    return failing;
}

// The stored rows from first on stay transparent black, where the stored
// order (1 to 4) puts them.
void ClearStoredRows(ClsSurface& surface, uint32_t first, int storedOrder)
{
    const bool bottomUp = storedOrder == ORIENTATION_BOTRIGHT || storedOrder == ORIENTATION_BOTLEFT;
    for (int64_t y = first; y < surface.bottom; ++y)
    {
        uint8_t* row = surface.DevicePixel(0, bottomUp ? surface.bottom - 1 - y : y);
        std::fill(row, surface.DevicePixel(surface.right, bottomUp ? surface.bottom - 1 - y : y), 0);
    }
}

bool NoPixelIsSet(const ClsSurface& surface)
{
    for (int64_t y = 0; y < surface.bottom; ++y)
    {
        const uint8_t* row = surface.DevicePixel(0, y);
        const uint8_t* end = surface.DevicePixel(surface.right, y);
        if (std::find_if(row, end, [](uint8_t byte) { return byte != 0; }) != end) return false;
    }
    return true;
}

// libtiff's RGBA reader hands translucent pixels over premultiplied; the
// surface holds them straight, as every loader gives them, so that they are
// laid over black once wherever they are shown.
void UnpremultiplyAlpha(ClsSurface& surface)
{
    for (int64_t y = 0; y < surface.bottom; ++y)
        for (int64_t x = 0; x < surface.right; ++x)
        {
            uint8_t* pixel = surface.DevicePixel(x, y);
            const uint32_t alpha = pixel[3];
            if (alpha == 0 || alpha == 255) continue;
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (pixel[c] * 255 + alpha / 2) / alpha));
        }
}

} // namespace

void JpegErrorExit(jpeg_common_struct* info)
{
    JpegOutputMessage(info);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

bool LoadPngImage(const ClsString& path, ClsSurface& surface)
{
    ClsFile file;
    if (!file.Open(path, false, false)) return false;
    const bool read = ReadPng(&file, &surface, PngDataBytes(file));
    if (!read) ClsLog::Printf("PNG picture %s could not be decoded\n", path.CStr());
    return file.Close() && read;
}

// The whole file is read first: libjpeg's fast entropy decoder runs only
// where enough input lies ahead in one buffer, so a small file buffer would
// slow every picture down.
bool LoadJpegImage(const ClsString& path, ClsSurface& surface)
{
    ClsFile file;
    if (!file.Open(path, false, false)) return false;
    const int64_t size = file.Size();
    std::unique_ptr<uint8_t, decltype(&std::free)> bytes(
        static_cast<uint8_t*>(std::malloc(size > 0 ? size_t(size) : 1)), &std::free);
    const bool loaded = bytes && file.Read(bytes.get(), size_t(size)) == size_t(size);
    int orientation = 1;
    if (!file.Close() || !loaded) return false;
    if (!ReadJpeg(bytes.get(), size_t(size), &surface, &orientation))
    {
        ClsLog::Printf("JPEG picture %s could not be decoded\n", path.CStr());
        return false;
    }
    return ApplyOrientation(surface, orientation);
}

bool LoadTiffImage(const ClsString& path, ClsSurface& surface)
{
    static std::once_flag handlersSet;
    std::call_once(handlersSet, [] {
        TIFFSetErrorHandler(TiffMessage);
        TIFFSetWarningHandler(TiffMessage);
    });
    uint64_t messages = 0;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountTiffMessage, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, CountTiffMessage, &messages);
    TIFF* tiff = TIFFOpenExt(path.CStr(), "r", options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) return false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samples = 1;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    char problem[1024] = "";
    bool created = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                   TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1 && PictureSizeAllowed(width, height);
    if (created && TIFFRGBAImageOK(tiff, problem) != 1)
    {
        ClsLog::Printf("TIFF picture %s cannot be read: %s\n", path.CStr(), problem);
        created = false;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (created && !TIFFIsCODECConfigured(compression))
    {
        ClsLog::Printf("TIFF picture %s cannot be read: its coding %u cannot be decoded\n", path.CStr(),
                       unsigned(compression));
        created = false;
    }
    uint32_t failingRow = height;
    const uint64_t fileBytes = FileBytes(path);
    const bool arithmeticJpeg = created && compression == COMPRESSION_JPEG && TiffJpegMayBeArithmetic(tiff);
    if (created)
    {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        const TiffRaw raw = TiffRawSize(tiff, height, samples);
        created = raw.bytes > 0 &&
                  DataCanFillPicture(width, height,
                                     arithmeticJpeg
                                         ? 1
                                         : TiffDataNeeded(compression, raw, uint64_t(bitsPerSample) * samples / 8),
                                     TiffDataBytes(tiff, fileBytes));
    }
    if (created && (TiffDataBoundsLittle(compression) || arithmeticJpeg))
    {
        failingRow = TiffFirstFailingRow(tiff, height, samples, compression, messages, fileBytes);
        if (failingRow == 0)
            ClsLog::Printf("TIFF picture %s refused before its pixels: its first strip or tile is corrupt\n",
                           path.CStr());
        created = failingRow > 0;
    }
    created = created && CreatePictureSurface(surface, width, height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        orientation = ORIENTATION_TOPLEFT;
    // The read stops at the first strip or tile that cannot be decoded (read
    // on, libtiff would hand over the last good one's pixels again in its
    // place): what was read before is kept, the rest stays transparent black,
    // as from a strip or tile found failing before. A read that set no pixel
    // decoded nothing, and that is no picture.
    const bool completed = created && TIFFReadRGBAImageOriented(tiff, width, height,
                                                                reinterpret_cast<uint32_t*>(surface.pixels),
                                                                StoredOrder(orientation), 1);
    if (created && failingRow < height) ClearStoredRows(surface, failingRow, StoredOrder(orientation));
    if (created && (!completed || failingRow < height))
    {
        created = !NoPixelIsSet(surface);
        ClsLog::Printf(created ? "TIFF picture %s read incompletely\n" : "TIFF picture %s could not be decoded\n",
                       path.CStr());
        if (!created) surface.Destroy();
    }
    if (messages > maxLoggedTiffMessages)
        ClsLog::Printf("TIFF picture %s: %llu more messages\n", path.CStr(),
                       static_cast<unsigned long long>(messages - maxLoggedTiffMessages));
    // libtiff hands translucent pixels over premultiplied, associated alpha
    // or not; a picture without an alpha sample has none.
    uint16_t extraSamples = 0;
    uint16_t* extraSampleKinds = nullptr;
    const bool alpha = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraSamples, &extraSampleKinds) == 1 &&
                       extraSamples > 0;
    TIFFClose(tiff);
    if (created && alpha) UnpremultiplyAlpha(surface);
    return created && ApplyOrientation(surface, orientation);
}

void ComposeOverBlack(ClsSurface& surface)
{
    for (int64_t y = 0; y < surface.bottom; ++y)
        for (int64_t x = 0; x < surface.right; ++x)
        {
            uint8_t* pixel = surface.DevicePixel(x, y);
            if (pixel[3] == 255) continue;
            for (int c = 0; c < 3; ++c)
                pixel[c] = BlendByte(pixel[c], 0, pixel[3]);
            pixel[3] = 255;
        }
}

bool SaveJpegImage(const ClsString& path, const ClsSurface& surface)
{
    if (!surface.HasPixels()) return false;
    unsigned char* bytes = nullptr;
    unsigned long count = 0;
    const bool encoded = WriteJpeg(&surface, &bytes, &count);
    std::unique_ptr<unsigned char, decltype(&std::free)> encoding(bytes, &std::free);
    ClsFile file;
    if (!encoded || !file.Open(path, true, false)) return false;
    const bool written = file.Write(bytes, count) == count;
    if (file.Close() && written) return true;
    // A cut-off picture would only be mistaken for a good one later.
    if (!FileDelete(path)) ClsLog::Printf("Unfinished picture %s could not be removed\n", path.CStr());
    return false;
}
