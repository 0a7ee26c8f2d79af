/*
 * Spawns xdg-open directly with the target as its only argument, and leaves a detached thread that
 * waits for the child.
 */
#include "platform/Launcher.h"

#include "platform/Signals.h"
#include "platform/SpawnAttributes.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

bool OpenInShell(const char* target)
{
    // A null target is refused too.
    if (target == nullptr || target[0] == '\0' || target[0] == '-') return false;
    posix_spawnattr_t attributes;
    InitSpawnAttributes(attributes);
    char program[] = "xdg-open";
    char* arguments[] = {program, const_cast<char*>(target), nullptr};
    pid_t child = 0;
    int failure = posix_spawnp(&child, program, nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    // When the spawn fails no child exists, so no waiting thread is started.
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
