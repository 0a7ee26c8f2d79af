#pragma once

#include <string>
#include <vector>

enum class ClsFileDialogResult
{
    Chosen,
    Cancelled,
    // No dialog program could be started: the caller asks another way.
    Unavailable,
};

// The system's dialog for opening one file: the desktop portal's, else
// zenity's (started without a shell); the extensions (without dots) make its
// filter, and with zenity any file may still be chosen. Unavailable when
// neither can be shown. Blocks the calling thread until the dialog closes.
ClsFileDialogResult ShowOpenFileDialog(const std::vector<std::string>& extensions, std::string& path);
