#pragma once

#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "library/Arrangement.h"

// What is stored once a song's files are all on disk, and what the offer to
// download the songs of the playlists reads.

// Stores the song (marked downloaded) and the arrangement in one
// transaction, in place of the song's other default arrangements; false
// with the error when a file is missing or a write fails.
[[nodiscard]] bool StoreDownloadedArrangement(const ClsPointer<ClsArrangement>& arrangement, ClsString& error);

// The ids of the songs that a playlist item of the current user plays and
// that are not on this computer, comma-separated, in playlist and item
// order (a song may come more than once); false when the playlists cannot
// be read.
[[nodiscard]] bool MissingPlaylistSongs(ClsString& songIds);

// The default arrangements of every song that a playlist item plays and that
// is not downloaded, and whether there is any such song; false when the
// playlists or the arrangements cannot be read.
[[nodiscard]] bool LoadMissingPlaylistArrangements(ClsArrangementSet& arrangements, bool& missing);
