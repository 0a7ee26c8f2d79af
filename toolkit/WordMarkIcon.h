#pragma once

#include <cstdint>
#include <vector>

// The program's icon: the word mark over its panel, size x size pixels,
// R,G,B,A each, transparent around the panel's rounded corners. It acquires
// fonts from the shared cache: on the core thread, or before it runs.
std::vector<uint8_t> DrawWordMarkIcon(int32_t size);

// The sizes the window system is offered, and the one installed for desktops.
constexpr int32_t windowIconSize = 64;
constexpr int32_t installedIconSize = 256;
