/*
 * Builds candidate UI folders from the program's own path and takes the first one that exists. It
 * also keeps the chosen folder in a process-wide string.
 */
#include "platform/UiFolder.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

static std::string uiFontFolder;

std::vector<std::string> UiFolderCandidates(const std::string& exePath)
{
    const size_t slash = exePath.rfind('/');
    // A path without a slash yields no candidates, so FindUiFolder returns empty.
    if (slash == std::string::npos) return {};
    const std::string folder = exePath.substr(0, slash + 1);
    // Example: "/opt/x/bin/lumivox" gives "/opt/x/bin/share/lumivox/ui/" and
    // "/opt/x/bin/../share/lumivox/ui/".
    return {folder + "share/lumivox/ui/", folder + "../share/lumivox/ui/"};
}

std::string FindUiFolder(const std::string& exePath)
{
    for (const std::string& candidate : UiFolderCandidates(exePath))
    {
        struct stat status;
        if (stat(candidate.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return candidate;
    }
    return {};
}

std::string ExecutablePath()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // A path that fills the buffer may have been cut short.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return {};
    return std::string(path, static_cast<size_t>(length));
}

const std::string& UiFontFolder()
{
    return uiFontFolder;
}

void SetUiFontFolder(const std::string& folder)
{
    // Nothing guards this assignment; it relies on being called before other threads read the
    // folder.
    uiFontFolder = folder;
}
