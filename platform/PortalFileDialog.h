#pragma once

#include "platform/FileDialog.h"

#include <string>
#include <vector>

// The desktop portal's dialog for opening one local file, asked over the
// session bus; the extensions (without dots) make its filter. Unavailable
// when there is no session bus, no portal on it, or the portal fails or
// leaves the bus before it answers. Blocks the calling thread until the
// dialog closes.
ClsFileDialogResult ShowPortalOpenFileDialog(const std::vector<std::string>& extensions, std::string& path);
