#pragma once

#include "foundation/String.h"

#include <cstdint>

// Why the song's audio files may not be replaced or deleted now: it waits in
// or runs through the download manager's queue, the arrangement player
// plays (or holds, idle) one of its sections, or the playing screen's queue
// holds one of its arrangements. Null when they may.
const char* SongInUseReason(int64_t songId, const ClsString& directory);
