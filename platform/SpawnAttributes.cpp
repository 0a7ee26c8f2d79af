/*
 * Sets every signal to its default action and clears the mask for programs spawned with these
 * attributes; without the two flags, posix_spawn would ignore both sets.
 */
#include "platform/SpawnAttributes.h"

#include <csignal>

void InitSpawnAttributes(posix_spawnattr_t& attributes)
{
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}
