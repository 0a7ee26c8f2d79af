#pragma once

#include <string>
#include <vector>

// The folder of the UI's fonts and pictures. It is found from the program's
// own file, never from the working folder, so a program started from a
// desktop launcher or another folder still shows its text.

// The folders tried for a program at exePath, each ending in "/": beside the
// program (the build tree, whose programs sit at the top of the build folder)
// and one folder up (an installed bin/ beside share/; the build tree's test
// and benchmark programs one folder below the top).
std::vector<std::string> UiFolderCandidates(const std::string& exePath);

// The first candidate that is a folder; empty when there is none.
std::string FindUiFolder(const std::string& exePath);

// The running program's own file, read from /proc/self/exe; empty when that
// cannot be read.
std::string ExecutablePath();

// The process-wide UI font folder (ending in "/", or empty: names are then
// taken as they are), set once by the program entry before any other thread
// runs; every font and picture of the UI is opened as this folder + file name.
const std::string& UiFontFolder();
void SetUiFontFolder(const std::string& folder);
