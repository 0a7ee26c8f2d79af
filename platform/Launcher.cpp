#include "platform/Launcher.h"

#include "platform/Signals.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

// The child starts with default signal handling and nothing blocked, whatever
// this process has set up for itself.
static void ResetSignals(posix_spawnattr_t& attributes)
{
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

bool OpenInShell(const char* target)
{
    if (target == nullptr || target[0] == '\0' || target[0] == '-') return false;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    ResetSignals(attributes);
    char program[] = "xdg-open";
    char* arguments[] = {program, const_cast<char*>(target), nullptr};
    pid_t child = 0;
    int failure = posix_spawnp(&child, program, nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0) return false;
    // Reap it in the background so that it leaves no zombie.
    std::thread(
        [child]
        {
            PrepareSignalStack();
            waitpid(child, nullptr, 0);
        })
        .detach();
    return true;
}
