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

// The system's dialog for opening one file, through zenity started without a
// shell; the extensions (without dots) make its filter, and any file may
// still be chosen. Blocks the calling thread until the dialog closes.
ClsFileDialogResult ShowOpenFileDialog(const std::vector<std::string>& extensions, std::string& path);
