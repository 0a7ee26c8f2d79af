/*
 * Compares what a surface has drawn with a PNG on disk, for tests. MatchesGolden and
 * MatchesSourcePicture work out a path and a failure name, then hand on to MatchesPicture.
 * MatchesPicture captures the surface with CapturePicture, and then either writes it as the new
 * golden or reads the golden with ReadPng and compares every four-byte pixel exactly. On a
 * mismatch, KeepForLooking writes the actual picture, plus a difference picture when a golden
 * could be read, and puts both paths in the failure message. ReadPng and WritePng use libpng's
 * simplified API with tightly packed RGBA rows.
 */
#include "support/DrawingHarness.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{
std::string GoldenPath(const std::string& name)
{
    return std::string(LUMIVOX_TEST_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

std::string FailurePath(const std::string& name, const char* kind)
{
    return std::string(LUMIVOX_TEST_BINARY_DIR) + "/golden-failures/" + name + "." + kind + ".png";
}

bool UpdatingGoldens()
{
    const char* update = std::getenv("LUMIVOX_UPDATE_GOLDENS");
    // Only the exact value "1" turns updating on; any other value, or an unset variable, means
    // compare.
    return update != nullptr && std::strcmp(update, "1") == 0;
}

// Matching pixels at a quarter of their brightness, differing ones red.
RgbaPicture Difference(const RgbaPicture& actual, const RgbaPicture& golden)
{
    // The copy keeps width and height; every pixel is then rewritten. The caller must pass
    // pictures of equal size, which MatchesPicture checks before it gets here.
    RgbaPicture difference = actual;
    for (size_t at = 0; at < difference.pixels.size(); at += 4)
    {
        const bool same = std::memcmp(&actual.pixels[at], &golden.pixels[at], 4) == 0;
        for (size_t c = 0; c < 3; ++c)
            difference.pixels[at + c] = char(same ? uint8_t(actual.pixels[at + c]) / 4 : (c == 0 ? 255 : 0));
        difference.pixels[at + 3] = char(255);
    }
    return difference;
}

::testing::AssertionResult KeepForLooking(const std::string& name, const RgbaPicture& actual,
                                          const RgbaPicture* golden, const std::string& why)
{
    std::string message = why + "; actual picture: " + FailurePath(name, "actual");
    // A picture that cannot be written is only noted in the message; the assertion fails either
    // way.
    if (!WritePng(FailurePath(name, "actual"), actual)) message += " (could not be written)";
    if (golden)
    {
        message += ", difference: " + FailurePath(name, "difference");
        if (!WritePng(FailurePath(name, "difference"), Difference(actual, *golden)))
            message += " (could not be written)";
    }
    return ::testing::AssertionFailure() << message;
}
} // namespace

bool ReadPng(const std::string& path, RgbaPicture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Fails when the file is missing or not a readable PNG. Setting the format after the header is
    // read asks libpng to convert whatever is stored into RGBA.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = int32_t(image.width);
    picture.height = int32_t(image.height);
    // A row stride of 0 means packed rows, so the buffer is width * height * 4 bytes, matching
    // CapturePicture's layout.
    picture.pixels.assign(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, const RgbaPicture& picture)
{
    std::error_code error;
    // A directory that cannot be created is not reported here; it surfaces as the write below
    // failing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr) != 0;
}

RgbaPicture CapturePicture(const ClsSurface& surface)
{
    RgbaPicture picture;
    const int64_t s = surface.scale;
    // The logical rectangle is scaled to device pixels in 64-bit before narrowing. Example: left
    // 10, right 60, scale 2 gives a width of 100.
    picture.width = int32_t(s * (surface.right - surface.left));
    picture.height = int32_t(s * (surface.bottom - surface.top));
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height) * 4);
    // Copied row by row from the device pixel at the rectangle's left edge, so only the
    // rectangle's columns are taken.
    for (int32_t row = 0; row < picture.height; ++row)
        std::memcpy(&picture.pixels[size_t(row) * size_t(picture.width) * 4],
                    surface.DevicePixel(s * surface.left, s * surface.top + row), size_t(picture.width) * 4);
    return picture;
}

::testing::AssertionResult MatchesGolden(const ClsSurface& surface, const std::string& name)
{
    return MatchesPicture(surface, GoldenPath(name), name);
}

::testing::AssertionResult MatchesSourcePicture(const ClsSurface& surface, const std::string& path)
{
    std::string name = path;
    // The failure name is the path without its extension; for example, "assets/icon.png" becomes
    // "assets/icon".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return MatchesPicture(surface, std::string(LUMIVOX_TEST_SOURCE_DIR) + "/" + path, name);
}

::testing::AssertionResult MatchesPicture(const ClsSurface& surface, const std::string& goldenPath,
                                          const std::string& name)
{
    const RgbaPicture actual = CapturePicture(surface);
    // In update mode nothing is compared; writing the golden successfully counts as a pass.
    if (UpdatingGoldens())
    {
        if (!WritePng(goldenPath, actual))
            return ::testing::AssertionFailure() << "cannot write golden " << goldenPath;
        return ::testing::AssertionSuccess();
    }
    RgbaPicture golden;
    if (!ReadPng(goldenPath, golden))
        return KeepForLooking(name, actual, nullptr, "no readable golden " + goldenPath);
    // Sizes must match before the loop below, which indexes the golden at the actual picture's
    // offsets.
    if (golden.width != actual.width || golden.height != actual.height)
        return KeepForLooking(name, actual, nullptr,
                              "golden " + goldenPath + " is " + std::to_string(golden.width) + "x" +
                                  std::to_string(golden.height) + ", the surface " +
                                  std::to_string(actual.width) + "x" + std::to_string(actual.height));
    size_t differing = 0;
    size_t first = 0;
    // Walks backwards, so first ends on the lowest differing offset while every differing pixel is
    // counted. The at >= 4 test keeps at - 4 from wrapping, and an empty picture skips the loop.
    for (size_t at = actual.pixels.size(); at >= 4; at -= 4)
        if (std::memcmp(&actual.pixels[at - 4], &golden.pixels[at - 4], 4) != 0)
        {
            ++differing;
            first = at - 4;
        }
    if (differing == 0) return ::testing::AssertionSuccess();
    // Converts the pixel index to x, y. Example: width 100 and first = 1000 give pixel 250, which
    // is (50, 2).
    const size_t pixel = first / 4;
    return KeepForLooking(name, actual, &golden,
                          std::to_string(differing) + " pixels differ from " + goldenPath +
                              ", the first at (" + std::to_string(pixel % size_t(actual.width)) + ", " +
                              std::to_string(pixel / size_t(actual.width)) + ")");
}
