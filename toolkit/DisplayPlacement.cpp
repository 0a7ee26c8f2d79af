/*
 * Picks a window placement from the monitor list: the operator window goes to the primary monitor,
 * or else to the first one, and the external window goes to the monitor chosen by selection.
 */
#include "toolkit/DisplayPlacement.h"

#include <algorithm>

namespace
{
ClsWindowPlacement OnMonitor(const ClsMonitor& monitor, bool fullScreen, int32_t inset)
{
    using Style = ClsWindowPlacement::Style;
    if (fullScreen) return {Style::FullScreen, monitor.x, monitor.y, monitor.width, monitor.height};
    // A monitor too small for the inset still gets a window of one pixel.
    return {Style::Windowed, monitor.x + inset, monitor.y + inset, std::max(monitor.width - 2 * inset, 1),
            std::max(monitor.height - 2 * inset, 1)};
}
} // namespace

ClsWindowPlacement PlaceDisplayWindow(const std::vector<ClsMonitor>& monitors, bool external, bool shouldShow,
                                      int32_t selection, bool fullScreen)
{
    if (!external)
    {
        const auto primary =
            std::find_if(monitors.begin(), monitors.end(), [](const ClsMonitor& monitor) { return monitor.primary; });
        if (primary != monitors.end()) return OnMonitor(*primary, fullScreen, internalInset);
        if (!monitors.empty()) return OnMonitor(monitors.front(), fullScreen, internalInset);
        return {};
    }
    if (!shouldShow) return {};
    // Counting from 2 makes selection n match the (n - 1)-th monitor. With monitors [primary A, B,
    // C], selection 3 gives B and selection 1 also gives B; selection 0 matches none.
    int32_t counter = 2;
    for (const ClsMonitor& monitor : monitors)
    {
        if (selection == counter || (selection == 1 && !monitor.primary))
            return OnMonitor(monitor, fullScreen, externalInset);
        ++counter;
    }
    return {};
}
