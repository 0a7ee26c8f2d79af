#pragma once

#include "platform/SdlWindow.h"

#include <vector>

// The test hook LUMIVOX_TEST_MONITORS="1280x720+0+0,1280x720+1280+0": the
// monitors a test's X server cannot give SDL, each "WxH" and the offsets
// with their signs as X geometries write them, the first the primary. Read
// once; inert unless set. While set, a full-screen window is a borderless
// one over its monitor (SDL's full screen would cover the whole X screen).

// False, with nothing added, when any entry does not read or a size is not
// between 1 and 65535 or an offset beyond 65535 either way.
[[nodiscard]] bool ReadMonitorList(const char* text, std::vector<ClsMonitor>& monitors);

// The hook's monitors; empty when it is not set or does not read.
const std::vector<ClsMonitor>& TestMonitors();
