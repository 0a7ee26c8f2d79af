#pragma once

#include <string>

// Renames or moves a file within one file system. An existing target makes it
// fail and both files stay as they were; so does a path the system cannot take.
[[nodiscard]] bool FileMove(const char* from, const char* to);

// Creates every missing folder of a '/'-separated path of folders (a trailing
// '/' is allowed). New folders get the given permission bits; folders that
// already exist are left alone. False, with the reason in error, on the first
// folder that cannot be made or a part of the path that is not a folder.
[[nodiscard]] bool MakeFolders(const std::string& path, unsigned mode, std::string& error);
