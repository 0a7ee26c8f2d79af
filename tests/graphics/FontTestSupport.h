#pragma once

#include "foundation/String.h"
#include "platform/UiFolder.h"

#include <string>

namespace
{

// A font of the build tree's UI folder, found the way the program finds its own.
inline ClsString UiFont(const char* name)
{
    return ClsString::FromText((FindUiFolder(ExecutablePath()) + name).c_str());
}

constexpr const char* dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Exactly these bytes, invalid UTF-8 included.
inline ClsString Bytes(const std::string& bytes)
{
    return ClsString::FromBytes(bytes.data(), bytes.size());
}

} // namespace
