// The X server's resource text, as a desktop session leaves it. Oracle: the
// DPI read is 0 or a positive finite number, and the scale made from it is
// between 1 and the largest allowed.

#include "platform/DesktopScale.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double dpi = XftDpiFromResources(text.c_str());
    if (dpi < 0 || !std::isfinite(dpi)) abort();
    const int32_t scale = PixelScaleFromDpi(dpi);
    if (scale < 1 || scale > maxPixelScale) abort();
    return 0;
}
