#pragma once
#include <string>

// The process-wide folder that holds the log, the crash report and the
// downloaded content. The program entry sets it once at start-up, before any
// thread or fatal-signal handler can need it; tests set it to a folder of
// their own. The stored path always ends in "/" (an empty path stays empty:
// the working folder).
void SetContentFolder(const std::string& folder);
std::string GetContentFolder();

// The same path as C text in static storage, for signal handlers: reading it
// takes no lock and allocates nothing. Null for a path longer than the
// system's path limit: cut short, it would name another folder.
const char* ContentFolderText();
