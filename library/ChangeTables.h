#pragma once

// Makes the change log replay changes of songs, arrangements and playlists
// onto their records: songs as they are stored, arrangements and playlists
// among the current user's.
// Called once at start-up, before the first synchronisation.
void EnterLibraryChangeTables();
