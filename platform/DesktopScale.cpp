#include "platform/DesktopScale.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
constexpr double baseDpi = 96;

// The window's X connection, when SDL runs on X11.
Display* XDisplayOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

double SdlDisplayDpi(SDL_Window* window)
{
    const int index = SDL_GetWindowDisplayIndex(window);
    float horizontal = 0;
    if (index < 0 || SDL_GetDisplayDPI(index, nullptr, &horizontal, nullptr) != 0) return 0;
    return horizontal;
}
} // namespace

int32_t PixelScaleFromDpi(double dpi)
{
    if (!(dpi > 0)) return 1;
    const double scale = std::ceil(dpi / baseDpi - 0.5);
    return static_cast<int32_t>(std::clamp(scale, 1.0, static_cast<double>(maxPixelScale)));
}

double XftDpiFromResources(const char* resources)
{
    // Read here rather than by Xlib's resource database, whose parser reads
    // past its buffers on some malformed text: only one plain entry counts.
    if (resources == nullptr) return 0;
    std::string_view text(resources);
    double dpi = 0;
    while (!text.empty())
    {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || Trimmed(line.substr(0, colon)) != "Xft.dpi") continue;
        // The last entry decides, as a later merge replaces an earlier one.
        const std::string value(Trimmed(line.substr(colon + 1)));
        char* stop = nullptr;
        dpi = std::strtod(value.c_str(), &stop);
        if (value.empty() || *stop != '\0' || !std::isfinite(dpi) || !(dpi > 0)) dpi = 0;
    }
    return dpi;
}

int32_t DesktopPixelScale(SDL_Window* window)
{
    double dpi = 0;
    if (Display* display = XDisplayOf(window)) dpi = XftDpiFromResources(XResourceManagerString(display));
    if (dpi <= 0) dpi = SdlDisplayDpi(window);
    return PixelScaleFromDpi(dpi);
}
