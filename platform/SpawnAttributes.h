#pragma once

#include <spawn.h>

// Initialises attributes under which a started program gets default signal
// handling and nothing blocked, whatever this process has set up for itself
// (the quit signals are blocked in every thread here): a box or a helper
// that the program starts still ends on SIGTERM. The caller destroys them.
void InitSpawnAttributes(posix_spawnattr_t& attributes);
