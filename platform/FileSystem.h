#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Thin POSIX file-system calls. Paths are UTF-8 and passed to the system as
// they are: a path the system cannot take makes the call fail.

// True when the path names an existing regular file (not a folder).
bool PathIsFile(const char* path);

// Whether this process may open an existing file for reading and writing,
// and when not, the cause the system gives.
enum class FileAccess
{
    ReadWrite,
    Missing,
    Folder,
    Denied,
    OtherFailure
};
FileAccess ProbeReadWrite(const char* path);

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

// Renames or moves a file within one file system. An existing target makes it
// fail and both files stay as they were.
bool PathMoveFile(const char* from, const char* to);

// Renames a file within one file system, replacing an existing target in one
// step: a reader sees the old file or the new one, never a part.
bool PathReplaceFile(const char* from, const char* to);

// Creates every missing folder of a '/'-separated path of folders (a trailing
// '/' is allowed) with the given permission bits; folders that already exist
// are left alone. False, with the reason in error, on the first folder that
// cannot be made or a part of the path that is not a folder.
[[nodiscard]] bool MakeFolders(const std::string& path, unsigned mode, std::string& error);

// A second name for an existing file on the same file system; an existing
// target, or a file system without such names, makes it fail.
[[nodiscard]] bool PathLinkFile(const char* from, const char* to);

// Size in bytes and last modification time in nanoseconds since 1970 of a
// file; false when the system cannot tell.
[[nodiscard]] bool PathSizeAndTime(const char* path, int64_t& size, int64_t& modifiedNs);

// The device and inode of a file as text: the same for every name of it,
// another for a file put in its place. Empty when the system cannot tell.
std::string PathFileIdentity(const char* path);

// Copies a file to a new path, failing when the target exists; on any
// failure nothing is left at the target, and error says why.
[[nodiscard]] bool PathCopyNewFile(const char* from, const char* to, std::string& error);

// Size in bytes of the file behind an open stream; -1 when it cannot be read.
int64_t StreamFileSize(std::FILE* stream);

// Bytes that this user may still write on the file system holding the path;
// -1 when the system cannot tell.
int64_t FreeBytes(const char* path);
