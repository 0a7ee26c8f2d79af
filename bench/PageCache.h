#pragma once

#include <fcntl.h>
#include <string>
#include <unistd.h>

// Puts a file's pages on disk and drops them from the page cache, so that
// the next read of it comes from the disk, as after a reboot. False where
// the file system keeps its files in memory alone (tmpfs ignores the advice)
// or the file cannot be opened.
inline bool DropFromPageCache(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY);
    if (file < 0) return false;
    const bool dropped = fdatasync(file) == 0 && posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(file);
    return dropped;
}
