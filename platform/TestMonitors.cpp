/*
 * Parses a comma-separated list of "WxH+X+Y" monitors for the test hook. ReadMonitorList fills a
 * local list and appends it only when every entry reads, and TestMonitors reads the environment
 * variable once into a static.
 */
#include "platform/TestMonitors.h"

#include <cstdlib>

namespace
{
constexpr long largest = 65535;

bool ReadNumber(const char*& text, long low, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    // When end equals text, there were no digits to read.
    if (end == text || value < low || value > largest) return false;
    text = end;
    return true;
}

// An offset starts with its sign, as in "+0" or "-1280".
bool ReadOffset(const char*& text, long& value)
{
    // The sign is required, so an entry such as "1280x720" without offsets fails.
    return (*text == '+' || *text == '-') && ReadNumber(text, -largest, value);
}
} // namespace

bool ReadMonitorList(const char* text, std::vector<ClsMonitor>& monitors)
{
    if (text == nullptr || *text == '\0') return false;
    std::vector<ClsMonitor> read;
    while (true)
    {
        long width = 0;
        long height = 0;
        long x = 0;
        long y = 0;
        // Example: "1280x720+1280+0" reads width 1280, the 'x', height 720, then x 1280 and y 0.
        if (!ReadNumber(text, 1, width) || *text++ != 'x' || !ReadNumber(text, 1, height) || !ReadOffset(text, x) ||
            !ReadOffset(text, y))
            return false;
        read.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width),
                        static_cast<int32_t>(height), read.empty()});
        if (*text == '\0') break;
        if (*text++ != ',') return false;
    }
    // Nothing is appended until the whole text has read.
    monitors.insert(monitors.end(), read.begin(), read.end());
    return true;
}

const std::vector<ClsMonitor>& TestMonitors()
{
    static const std::vector<ClsMonitor> monitors = []
    {
        std::vector<ClsMonitor> read;
        if (!ReadMonitorList(std::getenv("LUMIVOX_TEST_MONITORS"), read)) read.clear();
        return read;
    }();
    return monitors;
}
