/*
 * Takes an exclusive, non-blocking flock on a lock file and holds it through the open descriptor;
 * closing the descriptor frees the lock.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

ClsInstanceLock::~ClsInstanceLock()
{
    Release();
}

ClsInstanceLock::Outcome ClsInstanceLock::Take(const std::string& folder, const char* name)
{
    // Drops any earlier lock first so its descriptor is not lost.
    Release();
    reason = 0;
    std::string path = folder + name + ".lock";
    // O_NOFOLLOW refuses a symbolic link in the lock file's place.
    descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
    {
        reason = errno;
        error = path + ": " + std::strerror(reason);
        return Outcome::Failed;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return Outcome::Taken;
    // Saved before Release, whose close may change errno.
    reason = errno;
    Release();
    if (reason == EWOULDBLOCK) return Outcome::HeldElsewhere;
    error = path + ": " + std::strerror(reason);
    return Outcome::Failed;
}

void ClsInstanceLock::Release()
{
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}
