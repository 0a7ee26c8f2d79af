#pragma once

#include "foundation/String.h"

#include <cstdint>

// Why the song's audio files may not be replaced or deleted now: it waits in
// or runs through the download manager's queue, or the arrangement player
// plays (or holds, idle) one of its sections. Null when they may.
const char* SongInUseReason(int64_t songId, const ClsString& directory);
