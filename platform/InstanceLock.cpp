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
    Release();
    std::string path = folder + name + ".lock";
    descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
    {
        error = path + ": " + std::strerror(errno);
        return Outcome::Failed;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return Outcome::Taken;
    int reason = errno;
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

static bool IsPrivateFolder(const std::string& folder, std::string& error)
{
    struct stat status;
    if (lstat(folder.c_str(), &status) != 0)
        error = folder + ": " + std::strerror(errno);
    else if (!S_ISDIR(status.st_mode))
        error = folder + ": not a folder";
    else if (status.st_uid != getuid())
        error = folder + ": owned by another user";
    else if ((status.st_mode & 077) != 0)
        error = folder + ": open to other users";
    else
        return true;
    return false;
}

bool PrivateRuntimeFolder(const char* xdgRuntimeDir, const std::string& fallbackBase, std::string& folder,
                          std::string& error)
{
    if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/' && IsPrivateFolder(xdgRuntimeDir, error))
    {
        folder = xdgRuntimeDir;
        if (folder.back() != '/') folder += '/';
        return true;
    }
    std::string fallback = fallbackBase + "/lumivox-" + std::to_string(getuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = fallback + ": " + std::strerror(errno);
        return false;
    }
    if (!IsPrivateFolder(fallback, error)) return false;
    folder = fallback + "/";
    return true;
}
