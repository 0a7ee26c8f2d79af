#include "foundation/Log.h"

#include "foundation/DateTime.h"
#include "foundation/LogFailure.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

// Invariants, all under logMutex (any thread may call any operation):
// - stream is null exactly when the log is closed;
// - openPath is the path the open stream was opened with, so the restart
//   empties that same file.
namespace
{
std::mutex logMutex;
std::FILE* stream = nullptr;
std::string openPath;
// The first failure since Open, and whether it was taken to be told.
std::string failure;
bool failureTaken = false;

void NoteFailureLocked(int error)
{
    if (failure.empty()) failure = openPath + ": " + std::strerror(error);
}

bool OpenStream(const char* mode)
{
    stream = std::fopen(openPath.c_str(), mode);
    if (stream == nullptr)
    {
        NoteFailureLocked(errno);
        return false;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return true;
}

void WriteLocked(const char* text)
{
    if (stream == nullptr) return;
    if (std::fputs(text, stream) == EOF) NoteFailureLocked(errno);
    if (std::ftell(stream) > ClsLog::restartLimit)
    {
        std::fclose(stream);
        OpenStream("w");
    }
}

// Arguments are often a server's text (a setting's key, a host name): a line
// break or other control character inside one would forge a line of its
// own, so each is written as an escape. The line's own end stays.
std::string EscapedLine(const char* line)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char* at = line; *at != '\0'; ++at)
    {
        const auto byte = static_cast<unsigned char>(*at);
        const bool lineEnd = byte == '\n' && at[1] == '\0';
        if ((byte >= 0x20 && byte != 0x7F) || byte == '\t' || lineEnd)
            escaped += *at;
        else
            escaped.append({'\\', 'x', kHex[byte >> 4], kHex[byte & 15]});
    }
    return escaped;
}

void WriteStampLocked(const char* format)
{
    WriteLocked(ClsDateTime::Now().Format(format).CStr());
}
} // namespace

void ClsLog::Open(const char* path, bool append)
{
    std::lock_guard lock(logMutex);
    if (stream == nullptr)
    {
        openPath = path != nullptr ? path : "";
        failure.clear();
        failureTaken = false;
        if (!OpenStream(append ? "a" : "w")) return;
    }
    WriteStampLocked("Opening LogFile : %x %X\n");
}

void ClsLog::Close()
{
    std::lock_guard lock(logMutex);
    if (stream == nullptr) return;
    WriteStampLocked("Closing LogFile : %x %X\n");
    if (stream == nullptr) return;
    std::fflush(stream);
    std::fclose(stream);
    stream = nullptr;
}

bool TakeLogFailure(std::string& reason)
{
    std::lock_guard lock(logMutex);
    if (failure.empty() || failureTaken) return false;
    failureTaken = true;
    reason = failure;
    return true;
}

bool ClsLog::IsOpen()
{
    std::lock_guard lock(logMutex);
    return stream != nullptr;
}

void ClsLog::Printf(const char* format, ...)
{
    // Busy paths log freely (a synchronisation logs every change it replays):
    // with no log open, nothing is formatted.
    if (!IsOpen()) return;
    char line[lineBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    Write(EscapedLine(line).c_str());
}

void ClsLog::Write(const char* text)
{
    if (text == nullptr) return;
    std::lock_guard lock(logMutex);
    WriteLocked(text);
}
