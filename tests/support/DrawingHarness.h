#pragma once

#include "graphics/Surface.h"

#include <gtest/gtest.h>

#include <string>

// Compares the device pixels of a surface's drawable rectangle, all four
// bytes of each, with the golden picture tests/golden/<name>.png. On a
// mismatch (or a missing golden) the actual picture and a difference picture
// (matching pixels dimmed, differing ones bright red) are written under
// golden-failures/ in the build folder, named in the failure message, so a
// person can look at them. With LUMIVOX_UPDATE_GOLDENS=1 in the environment
// the actual picture is written as the new golden instead; look at it before
// committing it.
//   EXPECT_TRUE(MatchesGolden(surface, "graphics/rounded-rect"));
::testing::AssertionResult MatchesGolden(const ClsSurface& surface, const std::string& name);
// The same against a picture that the sources keep elsewhere, given by its
// path below the source folder (a picture that is installed, say).
::testing::AssertionResult MatchesSourcePicture(const ClsSurface& surface, const std::string& path);
// The same against the picture at goldenPath; name names what a mismatch
// leaves under golden-failures/.
::testing::AssertionResult MatchesPicture(const ClsSurface& surface, const std::string& goldenPath,
                                          const std::string& name);

// PNG pictures as tightly packed RGBA rows; the tests of every suite use them
// for fixtures too. False when the file cannot be read or written.
struct RgbaPicture
{
    int32_t width = 0;
    int32_t height = 0;
    std::string pixels;
};
[[nodiscard]] bool ReadPng(const std::string& path, RgbaPicture& picture);
[[nodiscard]] bool WritePng(const std::string& path, const RgbaPicture& picture);

// The surface's drawable rectangle in device pixels, as a picture.
RgbaPicture CapturePicture(const ClsSurface& surface);
