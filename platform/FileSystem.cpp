#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PathIsFile(const char* path)
{
    struct stat status
    {
    };
    return path != nullptr && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool PathRemoveFile(const char* path)
{
    return path != nullptr && unlink(path) == 0;
}

FolderResult MakeFolder(const char* path, unsigned mode)
{
    if (mkdir(path, static_cast<mode_t>(mode)) == 0) return FolderResult::Created;
    struct stat status
    {
    };
    if (errno == EEXIST && stat(path, &status) == 0 && S_ISDIR(status.st_mode))
        return FolderResult::AlreadyExists;
    return FolderResult::Failed;
}

bool PathReplaceFile(const char* from, const char* to)
{
    return rename(from, to) == 0;
}

bool PathMoveFile(const char* from, const char* to)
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

static bool MakeFolderOrSayWhy(const std::string& folder, unsigned mode, std::string& error)
{
    if (MakeFolder(folder.c_str(), mode) != FolderResult::Failed) return true;
    error = folder + ": " + (errno == EEXIST ? "not a folder" : std::strerror(errno));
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
        if (path[slash - 1] != '/' && !MakeFolderOrSayWhy(path.substr(0, slash), mode, error)) return false;
    }
    return path.back() == '/' || MakeFolderOrSayWhy(path, mode, error);
}

int64_t StreamFileSize(std::FILE* stream)
{
    struct stat status
    {
    };
    if (stream == nullptr || fstat(fileno(stream), &status) != 0) return -1;
    return static_cast<int64_t>(status.st_size);
}
