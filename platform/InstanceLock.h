#pragma once

#include <cerrno>
#include <string>

// The lock that keeps a second copy of the program from running on the same
// data: an exclusive flock on a file in the data folder. The
// lock lasts until Release, the destructor or the end of the process, and is
// not inherited by programs the process starts.
class ClsInstanceLock
{
public:
    enum class Outcome
    {
        Taken,
        HeldElsewhere,
        Failed
    };

    ClsInstanceLock() = default;
    ClsInstanceLock(const ClsInstanceLock&) = delete;
    ClsInstanceLock& operator=(const ClsInstanceLock&) = delete;
    ~ClsInstanceLock();

    // Locks folder + name + ".lock", creating the file when missing.
    [[nodiscard]] Outcome Take(const std::string& folder, const char* name);
    void Release();
    const std::string& Error() const { return error; }
    // Why Take failed, where the user can mend it: the folder refuses a new
    // file (read-only, no right to write) or its disk is full.
    bool FolderUnwritable() const { return reason == EACCES || reason == EROFS || reason == EPERM; }
    bool DiskFull() const { return reason == ENOSPC || reason == EDQUOT; }

private:
    int descriptor = -1;
    std::string error;
    int reason = 0;
};
