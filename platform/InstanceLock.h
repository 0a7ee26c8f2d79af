#pragma once

#include <string>

// The lock that keeps a second copy of the program from running for the same
// user: an exclusive flock on a file in a folder only this user may enter. The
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

private:
    int descriptor = -1;
    std::string error;
};

// The folder for the lock file, ending in "/": $XDG_RUNTIME_DIR when it is an
// absolute path to a folder that this user owns and no one else may enter;
// otherwise fallbackBase + "/lumivox-<uid>", made with mode 0700 and checked
// the same way. False, with the reason in error, when neither is usable.
[[nodiscard]] bool PrivateRuntimeFolder(const char* xdgRuntimeDir, const std::string& fallbackBase,
                                        std::string& folder, std::string& error);
