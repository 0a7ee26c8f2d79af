#pragma once

// The name of the crash report inside the content folder: the one name under
// which it is written and looked for (file names are case-sensitive here).
inline constexpr const char* CrashReportName = "lumivox.dmp";

// Writes a crash report into the content folder (set beforehand with
// SetContentFolder), replacing an older one: the signal number (0 when the
// report comes from an exception caught at the top of a thread), the thread
// id, a backtrace of the calling thread and the process's memory map. Only
// async-signal-safe calls are made, so fatal-signal handlers call it directly;
// it takes no lock and allocates nothing. When no content folder is set or
// the file cannot be created, nothing is written.
void WriteCrashDump(int signalNumber = 0);
