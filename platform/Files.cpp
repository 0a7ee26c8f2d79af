#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileMove(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing
    // target just the same, and the old name goes only once the new one is in place.
    if (link(from, to) != 0) return false;
    if (unlink(from) != 0)
    {
        unlink(to);
        return false;
    }
    return true;
}

static bool MakeOneFolder(const std::string& folder, unsigned mode, std::string& error)
{
    if (mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) return true;
    int reason = errno;
    struct stat status;
    if (reason == EEXIST && stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
    error = folder + ": " + (reason == EEXIST ? "not a folder" : std::strerror(reason));
    return false;
}

bool MakeFolders(const std::string& path, unsigned mode, std::string& error)
{
    if (path.empty())
    {
        error = "empty path";
        return false;
    }
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        if (path[slash - 1] != '/' && !MakeOneFolder(path.substr(0, slash), mode, error)) return false;
    }
    return path.back() == '/' || MakeOneFolder(path, mode, error);
}
