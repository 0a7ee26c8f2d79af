#pragma once

#include "platform/SdlWindow.h"

#include <cstdint>
#include <vector>

// Where a display's window goes on the monitors given in the window system's
// order. The operator's window stands on the primary monitor: over all of it
// in full screen, else inset by internalInset. The external window stands on
// the monitor that selection names (1: the first that is not the primary;
// n >= 2: the (n - 1)-th), over all of it in full screen, else inset by
// externalInset; it is hidden when it should not show or when no monitor
// matches, full screen or not, so that a monitor that went away never leaves
// a window without size that counts as shown.
ClsWindowPlacement PlaceDisplayWindow(const std::vector<ClsMonitor>& monitors, bool external, bool shouldShow,
                                      int32_t selection, bool fullScreen);

constexpr int32_t internalInset = 100;
constexpr int32_t externalInset = 10;
