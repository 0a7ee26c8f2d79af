#pragma once
#include "foundation/String.h"
#include "graphics/Surface.h"

#include <cstdint>

struct jpeg_common_struct;

// Pictures move between files and RGBA surfaces: every loader gives a surface
// of the picture's own size at scale 1, 4 bytes per pixel in memory order red,
// green, blue, alpha, rows top to bottom, alpha 255 where the file has no
// transparency (colours not taken down by it), turned upright where the file
// gives an orientation. A picture of more than maxPicturePixels, or whose
// data could not fill its size at the densest its coding allows, is refused
// before its pixels are allocated; one in a coding that bounds nothing
// (arithmetic-coded JPEG, blank-making TIFF codings) is decoded once first
// and refused then when that fails or finds it mostly corrupt. None of them
// throws; a failure is false (a corrupt PNG or JPEG may leave a partly read
// surface behind).

inline constexpr uint64_t maxPicturePixels = uint64_t(64) << 20;

[[nodiscard]] bool LoadPngImage(const ClsString& path, ClsSurface& surface);
[[nodiscard]] bool LoadJpegImage(const ClsString& path, ClsSurface& surface);
// A TIFF whose pixel data cannot be read completely still loads once its size
// is known: the pixels from the first strip or tile that cannot be read on
// stay transparent black. One whose coding libtiff lacks, or of which nothing
// could be decoded, is refused.
[[nodiscard]] bool LoadTiffImage(const ClsString& path, ClsSurface& surface);
// Writes the surface's device pixels (alpha dropped) as a new JPEG of
// quality 90, replacing a file of that name.
[[nodiscard]] bool SaveJpegImage(const ClsString& path, const ClsSurface& surface);

// Lays the picture's own alpha over black: every pixel opaque, its colour
// taken down by its alpha.
void ComposeOverBlack(ClsSurface& surface);

// libjpeg's error exit for the functions above: logs the library's message
// and leaves the library by a long jump to the call that set it up.
[[noreturn]] void JpegErrorExit(jpeg_common_struct* info);
