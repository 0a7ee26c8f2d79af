/*
 * Writes a crash report using only raw descriptor calls (open, read, write, close), so a
 * fatal-signal handler can call it. PutText loops over short writes and retries on EINTR. Numbers
 * are formatted into a stack buffer rather than through printf. WriteCrashDump builds the report
 * path from the static content-folder text. It then writes the header lines, a backtrace sent
 * straight to the file and a copy of /proc/self/maps. The unwinder is primed at load time, so
 * backtrace inside a handler does not allocate first.
 */
#include "platform/CrashReport.h"

#include "platform/ContentFolder.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace
{
// The first backtrace() loads the unwinder, which allocates: do it at load
// time, never first inside a signal handler.
[[maybe_unused]] const bool unwinderLoaded = []
{
    void* frame[1];
    return backtrace(frame, 1) >= 0;
}();

void PutText(int fd, const char* text)
{
    size_t left = strlen(text);
    while (left > 0)
    {
        const ssize_t written = write(fd, text, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

void PutNumber(int fd, long long value)
{
    char digits[24];
    char* end = digits + sizeof digits;
    char* cursor = end;
    *--cursor = '\0';
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps LLONG_MIN's magnitude, which signed negation would
    // overflow; 24 bytes hold its 19 digits, the sign and the terminator.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do
    {
        *--cursor = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--cursor = '-';
    PutText(fd, cursor);
}

void PutLine(int fd, const char* label, long long value)
{
    PutText(fd, label);
    PutNumber(fd, value);
    PutText(fd, "\n");
}

void CopyMemoryMap(int fd)
{
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char block[4096];
    ssize_t got;
    // One byte is kept back for the terminator that PutText's strlen needs.
    while ((got = read(maps, block, sizeof block - 1)) > 0)
    {
        block[got] = '\0';
        PutText(fd, block);
    }
    close(maps);
}
} // namespace

void WriteCrashDump(int signalNumber)
{
    PutText(STDERR_FILENO, "\a");
    char path[PATH_MAX];
    // Without a content folder the report would land in the working folder.
    const char* folder = ContentFolderText();
    if (folder == nullptr || folder[0] == '\0') return;
    const size_t folderLength = strlen(folder);
    const size_t nameLength = strlen(CrashReportName);
    // A path that would not fit with its terminator writes no report, rather than one under a
    // cut-short name.
    if (folderLength + nameLength >= sizeof path) return;
    memcpy(path, folder, folderLength);
    memcpy(path + folderLength, CrashReportName, nameLength + 1);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    PutText(fd, "Lumivox crash report\n");
    PutLine(fd, "time: ", static_cast<long long>(time(nullptr)));
    PutLine(fd, "signal: ", signalNumber);
    PutLine(fd, "process: ", getpid());
    PutLine(fd, "thread: ", static_cast<long long>(syscall(SYS_gettid)));
    PutText(fd, "backtrace:\n");
    void* frames[64];
    // backtrace_symbols_fd writes the frame names straight to the file, unlike backtrace_symbols,
    // which allocates.
    backtrace_symbols_fd(frames, backtrace(frames, 64), fd);
    PutText(fd, "memory map:\n");
    CopyMemoryMap(fd);
    close(fd);
}
