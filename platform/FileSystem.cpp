#include "platform/FileSystem.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool PathIsFile(const char* path)
{
    struct stat status{};
    return path != nullptr && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool PathRemoveFile(const char* path)
{
    return path != nullptr && unlink(path) == 0;
}

FolderResult MakeFolder(const char* path, unsigned mode)
{
    if (mkdir(path, static_cast<mode_t>(mode)) == 0)
        return FolderResult::Created;
    struct stat status{};
    if (errno == EEXIST && stat(path, &status) == 0 && S_ISDIR(status.st_mode))
        return FolderResult::AlreadyExists;
    return FolderResult::Failed;
}

int64_t StreamFileSize(std::FILE* stream)
{
    struct stat status{};
    if (stream == nullptr || fstat(fileno(stream), &status) != 0)
        return -1;
    return static_cast<int64_t>(status.st_size);
}
