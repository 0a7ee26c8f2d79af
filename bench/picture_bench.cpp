// Loading 1080p and 4K pictures into surfaces, side by side with the bare
// library calls that decode the same files into RGBA: libturbojpeg's
// tjDecompress2, libpng's simplified png_image_finish_read and libtiff's
// TIFFReadRGBAImage.
#include "PeakResident.h"

#include "platform/TempFolder.h"
#include "playback/PictureFile.h"
#include "playback/PictureFixtures.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Pixel dimensions; sizes[] below is indexed by the benchmark argument and by PictureFile's
// sizeIndex.
struct Size
{
    uint32_t width, height;
};

// sizes[1] is also the size of the slide and photograph cases among the crafted pictures.
const Size sizes[] = {{1920, 1080}, {3840, 2160}};

// A photograph-like picture: smooth gradients with soft detail, so that the
// encoders do a realistic amount of work.
std::vector<uint8_t> Scene(Size size)
{
    std::vector<uint8_t> rgb;
    // Three bytes per pixel, 6,220,800 for 1920 x 1080, reserved so the push_backs never
    // reallocate.
    rgb.reserve(size_t(size.width) * size.height * 3);
    // A fixed seed, so every run writes the same pixels.
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x)
        {
            // A linear congruential step, wrapping modulo 2^32 through unsigned arithmetic; the
            // top four bits give a grain of 0 to 15 added to each channel.
            noise = noise * 1103515245 + 12345;
            const uint32_t grain = noise >> 28;
            rgb.push_back(uint8_t(x * 255 / size.width + grain));
            rgb.push_back(uint8_t(y * 200 / size.height + grain));
            // Blue steps through five levels of 40 across bands 97 pixels wide and 61 high: at x =
            // 200, y = 130 it is (2 + 2) % 5 * 40 = 160 plus grain.
            rgb.push_back(uint8_t(((x / 97 + y / 61) % 5) * 40 + grain));
        }
    return rgb;
}

// Writes each kind and size to the temporary folder on first request and caches the path, so each
// file is encoded once per process and outside every timed loop; for key "png1" it writes a 3840 x
// 2160 RGB PNG.
const std::string& PictureFile(const char* kind, int sizeIndex)
{
    static std::map<std::string, std::string> files;
    const std::string key = std::string(kind) + std::to_string(sizeIndex);
    auto found = files.find(key);
    // A reference into the map stays valid across later insertions, as std::map does not move its
    // elements.
    if (found != files.end()) return found->second;
    const Size size = sizes[sizeIndex];
    const std::string path = (std::filesystem::temp_directory_path() / ("lumivox-bench-" + key)).string();
    const std::vector<uint8_t> rgb = Scene(size);
    if (key.starts_with("jpeg")) WriteJpeg(path, size.width, size.height, 3, rgb, 90);
    if (key.starts_with("png")) WritePng(path, {size.width, size.height, PNG_COLOR_TYPE_RGB, 8, false, rgb, {}, {}});
    if (key.starts_with("tiff")) WriteTiff(path, size.width, size.height, 3, rgb);
    return files[key] = path;
}

template <class Load> void Ours(benchmark::State& state, const char* kind, Load load)
{
    // The picture is written before the loop, so only loading is timed; each iteration's surface
    // is destroyed at its end, so freeing is timed too.
    const ClsString path = ClsString::FromText(PictureFile(kind, int(state.range(0))).c_str());
    for (auto _ : state)
    {
        ClsSurface surface;
        if (!load(path, surface)) state.SkipWithError("load failed");
        // Keeps the compiler from discarding the load's result.
        benchmark::DoNotOptimize(surface.pixels);
    }
}

void BM_OursJpeg(benchmark::State& state)
{
    Ours(state, "jpeg", LoadJpegImage);
}
void BM_OursPng(benchmark::State& state)
{
    Ours(state, "png", LoadPngImage);
}
void BM_OursTiff(benchmark::State& state)
{
    Ours(state, "tiff", LoadTiffImage);
}

void BM_PeerTurboJpeg(benchmark::State& state)
{
    const std::string& path = PictureFile("jpeg", int(state.range(0)));
    // One decompressor serves all iterations, but the file is still opened and read each time, so
    // reading is timed as it is for Ours, which is given only the path.
    tjhandle decoder = tjInitDecompress();
    for (auto _ : state)
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        std::vector<unsigned char> bytes(size_t(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) state.SkipWithError("read failed");
        std::fclose(file);
        int width = 0, height = 0, subsampling = 0, colourspace = 0;
        // Reads the dimensions first so the buffer can be sized: four bytes a pixel, a row pitch
        // of width * 4.
        tjDecompressHeader3(decoder, bytes.data(), bytes.size(), &width, &height, &subsampling, &colourspace);
        std::vector<unsigned char> rgba(size_t(width) * height * 4);
        if (tjDecompress2(decoder, bytes.data(), bytes.size(), rgba.data(), width, width * 4, height, TJPF_RGBA, 0) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(rgba.data());
    }
    tjDestroy(decoder);
}

void BM_PeerPngImage(benchmark::State& state)
{
    const std::string& path = PictureFile("png", int(state.range(0)));
    for (auto _ : state)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // The format is set after the header read, which fills width and height, and before
        // PNG_IMAGE_SIZE, which sizes the buffer from format, width and height.
        png_image_begin_read_from_file(&image, path.c_str());
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(rgba.data());
    }
}

void BM_PeerTiffRgba(benchmark::State& state)
{
    const std::string& path = PictureFile("tiff", int(state.range(0)));
    for (auto _ : state)
    {
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint32_t> rgba(size_t(width) * height);
        // The last argument 0 tells libtiff to carry on past read errors rather than stop; each
        // pixel is packed into one uint32.
        if (!TIFFReadRGBAImage(tiff, width, height, rgba.data(), 0)) state.SkipWithError("decode failed");
        TIFFClose(tiff);
        benchmark::DoNotOptimize(rgba.data());
    }
}

// Hostile files that state 8192 x 8192 and hold a few kilobytes, in a coding
// that could make a blank picture of them, or mostly comments, and lawful
// files of little data for their size; run one at a time
// (--benchmark_filter=BM_CraftedPicture/N); peak_MiB is the resident memory
// that loading it took above what was resident before.
struct CraftedCase
{
    const char* name;
    std::function<void(const std::string& path)> write;
    // Every case decodes as TIFF unless it names a loader, as the JPEG cases name LoadJpegImage.
    bool (*load)(const ClsString&, ClsSurface&) = LoadTiffImage;
};

// The bytes are made when the case table is first built and copied into the closure; writing only
// puts them in the file.
std::function<void(const std::string&)> Bytes(std::string bytes)
{
    return [bytes](const std::string& path) { WriteBytes(path, bytes); };
}

// A plain background that darkens slowly downwards, as slides have.
std::vector<uint8_t> Slide(Size size)
{
    // Red falls from 200 at the top to 153 on the bottom row: at 3840 x 2160, pixel / width is the
    // row, and row 2159 gives 200 - 2159 * 48 / 2160 = 200 - 47.
    std::vector<uint8_t> rgb(size_t(size.width) * size.height * 3);
    for (size_t pixel = 0; pixel < rgb.size() / 3; ++pixel)
    {
        rgb[pixel * 3] = uint8_t(200 - pixel / size.width * 48 / size.height);
        rgb[pixel * 3 + 1] = 90;
        rgb[pixel * 3 + 2] = 160;
    }
    return rgb;
}

std::function<void(const std::string&)> Tiled(Size size, uint16_t compression, std::vector<uint8_t> (*picture)(Size))
{
    // Captures size, compression and the picture maker by value; the picture is made only when the
    // case is written.
    return [=](const std::string& path)
    { WriteTiledTiff(path, size.width, size.height, picture(size), compression, 256); };
}

std::function<void(const std::string&)> Fax(std::vector<FaxPage> pages)
{
    return [pages](const std::string& path) { WriteFaxTiff(path, pages, COMPRESSION_CCITTFAX4); };
}

void WriteArithmeticSlide(const std::string& path)
{
    WriteJpeg(path, sizes[1].width, sizes[1].height, 3, Slide(sizes[1]), 90, 0, true);
}

// A slide at cjpeg's usual quality, arithmetic-coded, as the one strip of a
// TIFF.
void WriteArithmeticSlideTiff(const std::string& path)
{
    WriteJpeg(path, sizes[1].width, sizes[1].height, 3, Slide(sizes[1]), 75, 0, true);
    // ReadWholeFile runs before WriteJpegTiff writes, so the JPEG just written is read back and
    // then replaced at the same path by the TIFF holding it.
    WriteJpegTiff(path, sizes[1].width, sizes[1].height, ReadWholeFile(path));
}

void WriteArithmeticScene(const std::string& path)
{
    WriteJpeg(path, sizes[1].width, sizes[1].height, 3, Scene(sizes[1]), 90, 0, true);
}

// libjpeg fails on the marker it meets among the first seed's random bytes,
// and only warns of the second's.
std::function<void(const std::string&)> ArithmeticNoise(uint32_t seed)
{
    return [seed](const std::string& path) { ArithmeticJpegOfNoise(path, 8192, 8192, 8192, seed); };
}

// BM_CraftedPicture picks a case by its benchmark argument, and DenseRange(0, 21) covers exactly
// these 22 entries, so adding or removing one means changing that range. The blank 8192 x 8192
// page holds one bit a pixel, 8192 / 8 = 1024 bytes a row.
const std::vector<CraftedCase>& CraftedCases()
{
    static const std::vector<CraftedCase> cases = {
        {"fax TIFF of 1.2 KB", Bytes(TiffHeader(8192, 8192, 1200, COMPRESSION_CCITTFAX4, 1))},
        {"JBIG TIFF of 2.3 KB", Bytes(TiffHeader(8192, 8192, 2300, COMPRESSION_JBIG, 1))},
        {"TIFF of coding 40000, 17 KB", Bytes(TiffHeader(8192, 8192, 17 * 1024, 40000, 8))},
        {"LZMA TIFF of 17 KB", Bytes(TiffHeader(8192, 8192, 17 * 1024, COMPRESSION_LZMA, 8))},
        {"Zstandard TIFF of 17 KB", Bytes(TiffHeader(8192, 8192, 17 * 1024, COMPRESSION_ZSTD, 8))},
        {"JPEG of 128 KB of comments",
         [](const std::string& path) { WriteBytes(path, JpegStating(path, 8192, 8192, 2)); }, LoadJpegImage},
        {"G4 TIFF of 8322 random bytes", Bytes(TiffOfNoise(8192, 8192, 8322, COMPRESSION_CCITTFAX4, 1))},
        {"G3 TIFF of 8322 random bytes", Bytes(TiffOfNoise(8192, 8192, 8322, COMPRESSION_CCITTFAX3, 1))},
        {"JBIG TIFF of 8322 random bytes", Bytes(TiffOfNoise(8192, 8192, 8322, COMPRESSION_JBIG, 1))},
        {"LZMA TIFF of 8322 random bytes", Bytes(TiffOfNoise(8192, 8192, 8322, COMPRESSION_LZMA, 1))},
        {"Zstandard TIFF of 8322 random bytes", Bytes(TiffOfNoise(8192, 8192, 8322, COMPRESSION_ZSTD, 1))},
        {"tiled 1920 x 1080 photograph TIFF", Tiled(sizes[0], COMPRESSION_NONE, Scene)},
        {"Deflate-tiled 3840 x 2160 slide TIFF", Tiled(sizes[1], COMPRESSION_ADOBE_DEFLATE, Slide)},
        {"arithmetic-coded 3840 x 2160 slide JPEG", WriteArithmeticSlide, LoadJpegImage},
        {"blank G4 fax page", Fax({FaxPage()})},
        {"G4 fax of a blank page and a page of marks", Fax({FaxPage(), StripedFaxPage()})},
        {"blank G4 TIFF of 8192 x 8192", Fax({FaxPage{8192, 8192, std::vector<uint8_t>(size_t(1024) * 8192)}})},
        {"arithmetic-coded 3840 x 2160 slide TIFF", WriteArithmeticSlideTiff},
        {"arithmetic-coded 3840 x 2160 photograph JPEG", WriteArithmeticScene, LoadJpegImage},
        {"G4 fax page of 20 KB random bytes",
         Bytes(TiffOfNoise(1728, 2200, 20000, COMPRESSION_CCITTFAX4, 1, 0x9E3779B9u))},
        {"arithmetic-coded JPEG of 8 KB random bytes, failing", ArithmeticNoise(0x9E3779B9u), LoadJpegImage},
        {"arithmetic-coded JPEG of 8 KB random bytes, warning", ArithmeticNoise(0x5384540Fu), LoadJpegImage},
    };
    return cases;
}

void BM_CraftedPicture(benchmark::State& state)
{
    // The argument indexes the table without a bound check, so it relies on the registered range.
    const CraftedCase& crafted = CraftedCases()[state.range(0)];
    const std::string path =
        (std::filesystem::temp_directory_path() / ("lumivox-bench-crafted" + std::to_string(state.range(0)))).string();
    // Written once, before the single iteration; the file is removed after the loop.
    crafted.write(path);
    const ClsString name = ClsString::FromText(path.c_str());
    bool loaded = false;
    double peak = 0;
    for (auto _ : state)
    {
        // Resident size just before the load; VmHWM afterwards, the high-water mark that
        // ResetPeakResident resets, gives the peak. With 40 MiB before and a 296 MiB mark,
        // peak_MiB is 256.
        const double before = ResidentMiB("VmRSS:");
        if (!ResetPeakResident()) state.SkipWithError("the peak cannot be reset");
        ClsSurface surface;
        loaded = crafted.load(name, surface);
        benchmark::DoNotOptimize(surface.pixels);
        // The peak is kept over all iterations, though registration runs only one.
        peak = std::max(peak, ResidentMiB("VmHWM:") - before);
    }
    std::filesystem::remove(path);
    state.counters["peak_MiB"] = peak;
    // The label reports the last iteration's result, refused when the loader returned false.
    state.SetLabel(std::string(crafted.name) + (loaded ? ", loaded" : ", refused"));
}

} // namespace

// One iteration per case, matching the one file written per run.
BENCHMARK(BM_CraftedPicture)->DenseRange(0, 21)->Iterations(1)->Unit(benchmark::kMillisecond);

// Argument 0 is 1920 x 1080, 1 is 3840 x 2160.
BENCHMARK(BM_OursJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The peer benchmarks read the same cached files as the matching Ours benchmarks, so each pair
// decodes identical bytes.
BENCHMARK(BM_PeerTurboJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPngImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursTiff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerTiffRgba)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
