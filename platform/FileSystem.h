#pragma once
#include <cstdint>
#include <cstdio>

// Thin POSIX file-system calls. Paths are UTF-8 and passed to the system as
// they are: a path the system cannot take makes the call fail.

// True when the path names an existing regular file (not a folder).
bool PathIsFile(const char* path);

// Removes a file; false when the system refuses (missing, folder, no right).
bool PathRemoveFile(const char* path);

enum class FolderResult
{
    Created,
    AlreadyExists,
    Failed
};

// Creates one folder with the given permission bits (before the umask).
FolderResult MakeFolder(const char* path, unsigned mode);

// Size in bytes of the file behind an open stream; -1 when it cannot be read.
int64_t StreamFileSize(std::FILE* stream);
