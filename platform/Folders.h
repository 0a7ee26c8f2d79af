#pragma once

#include <string>
#include <vector>

// Where the program keeps its database (the data folder) and its log, crash
// report and downloaded content (the content folder). Both are the product's
// folder under the first usable base folder of AppFolderBases.

// The base folders tried in order, each ending in "/": $XDG_DATA_HOME when it
// is an absolute path, then $HOME/.local/share, then $HOME/Documents. Values
// that are unset, empty or relative are skipped, as the XDG rules ask.
std::vector<std::string> AppFolderBases(const char* xdgDataHome, const char* home);

// The same, read from this process's environment.
std::vector<std::string> AppFolderBasesFromEnvironment();

// Base + product + "/" for the first base where that folder exists or can be
// made (missing folders are created readable by the user alone). False when no
// base works; error then tells, a line for each base, the folder that could
// not be made and why.
[[nodiscard]] bool FindAppFolder(const std::vector<std::string>& bases, const char* product,
                                 std::string& folder, std::string& error);

// The process-wide data folder (ending in "/"), set once by the program entry
// before any other thread runs; empty until then.
const std::string& DataFolder();
void SetDataFolder(const std::string& folder);
