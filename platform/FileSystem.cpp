/*
 * Thin wrappers over POSIX calls that test, create, move, copy and measure files and folders. Most
 * turn a system call's result and errno into a bool or a small enum. MakeFolders builds on
 * MakeFolder one folder at a time, and PathCopyNewFile uses WriteBlock for each block it copies.
 * No call keeps state for the next.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

bool PathIsFile(const char* path)
{
    struct stat status
    {
    };
    // stat follows symbolic links, so a link to a regular file counts as a file.
    return path != nullptr && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

FileAccess ProbeReadWrite(const char* path)
{
    // O_NONBLOCK: a FIFO in the file's place must not hold the caller.
    const int file = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file >= 0)
    {
        close(file);
        return FileAccess::ReadWrite;
    }
    // errno from the failed open picks the answer: a folder opened with O_RDWR gives EISDIR, hence
    // Folder.
    switch (errno)
    {
    case ENOENT:
        return FileAccess::Missing;
    case EISDIR:
        return FileAccess::Folder;
    case EACCES:
    case EPERM:
        return FileAccess::Denied;
    default:
        return FileAccess::OtherFailure;
    }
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
    // mkdir also gives EEXIST when a file is in the way, so only a folder found by stat counts as
    // AlreadyExists; when stat succeeds on a non-folder, errno stays EEXIST.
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
    // EINVAL or ENOSYS means the flag or the call is not supported here; any other error, such as
    // EEXIST for an existing target, is a real refusal.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing
    // target just the same, and the old name goes only once the new one is in place.
    if (link(from, to) != 0) return false;
    if (unlink(from) != 0)
    {
        // Drops the new name again so that both files stay as they were.
        unlink(to);
        return false;
    }
    return true;
}

bool PathLinkFile(const char* from, const char* to)
{
    return link(from, to) == 0;
}

bool PathSizeAndTime(const char* path, int64_t& size, int64_t& modifiedNs)
{
    struct stat status
    {
    };
    if (stat(path, &status) != 0) return false;
    size = static_cast<int64_t>(status.st_size);
    // A time of 2 s and 5 ns gives 2000000005.
    modifiedNs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

std::string PathFileIdentity(const char* path)
{
    struct stat status
    {
    };
    if (stat(path, &status) != 0) return std::string();
    // Device 2049 and inode 131 give "2049:131".
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

static bool MakeFolderOrSayWhy(const std::string& folder, unsigned mode, std::string& error)
{
    if (MakeFolder(folder.c_str(), mode) != FolderResult::Failed) return true;
    // errno is still the EEXIST from mkdir when the thing in the way is not a folder.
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
    // The search starts at index 1 so the leading '/' of an absolute path never asks for an empty
    // name. Each slash ends one prefix, so "/a/b/" makes "/a", then "/a/b". In "a//b" the second
    // slash follows another and is skipped, so only "a" and then "a//b" are made.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        if (path[slash - 1] != '/' && !MakeFolderOrSayWhy(path.substr(0, slash), mode, error)) return false;
    }
    // A trailing '/' means the loop has already made the last folder.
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

int64_t FreeBytes(const char* path)
{
    struct statvfs status
    {
    };
    if (statvfs(path, &status) != 0) return -1;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return static_cast<int64_t>(status.f_bavail) * static_cast<int64_t>(status.f_frsize);
}

namespace
{
// Writes all of the block, retrying short writes and interruptions.
bool WriteBlock(int descriptor, const char* bytes, size_t length)
{
    while (length > 0)
    {
        const ssize_t written = write(descriptor, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes is taken as failure, since retrying it could loop forever.
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}
} // namespace

bool PathCopyNewFile(const char* from, const char* to, std::string& error)
{
    const int source = open(from, O_RDONLY | O_CLOEXEC);
    if (source < 0)
    {
        error = std::string("cannot open ") + from + ": " + strerror(errno);
        return false;
    }
    // O_EXCL makes creation fail on an existing target, so the unlink at the end only removes a
    // file this call made. The new file gets 0644 before the umask.
    const int target = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (target < 0)
    {
        error = std::string("cannot create ") + to + ": " + strerror(errno);
        close(source);
        return false;
    }
    char block[65536];
    bool ok = true;
    for (;;)
    {
        const ssize_t got = read(source, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;
        if (got < 0 || !WriteBlock(target, block, static_cast<size_t>(got)))
        {
            error = std::string("cannot copy ") + from + " to " + to + ": " + strerror(errno);
            ok = false;
            break;
        }
    }
    // fsync runs before close so that a reported success means the bytes reached the disk; close
    // is checked too, since it can report a deferred write error.
    if (ok && fsync(target) != 0)
    {
        error = std::string("cannot write ") + to + ": " + strerror(errno);
        ok = false;
    }
    // Only the first failure's message is kept.
    if (close(target) != 0 && ok)
    {
        error = std::string("cannot write ") + to + ": " + strerror(errno);
        ok = false;
    }
    close(source);
    if (!ok) unlink(to);
    return ok;
}
