#pragma once
#include <cstdint>

// The one process-wide log file. Every thread may write to it; one mutex
// covers opening, closing, each write and the restart, so lines never
// interleave and the restart never races a write. The stream is unbuffered,
// so the file is complete when the process crashes. While no log is open,
// lines are dropped unformatted.
class ClsLog
{
public:
    // The file is emptied and written from its start again once a write takes
    // it past this many bytes.
    static constexpr int64_t restartLimit = 10000000;
    // Lines are formatted into this many bytes; longer text is cut at one less.
    static constexpr int lineBytes = 1024;

    // Opens the log unless one is open (a fresh file, or appending), then
    // writes the opening line with the local date and time. A file that
    // cannot be opened leaves the log closed and writes nothing.
    static void Open(const char* path, bool append);
    // Writes the closing line and closes the log; nothing when closed.
    static void Close();
    static bool IsOpen();

    // printf-style; callers end their lines with "\n".
    static void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Write(const char* text);
};
