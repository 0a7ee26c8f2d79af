#pragma once

// Makes the change log replay changes of songs and arrangements onto their
// records: songs as they are stored, arrangements among the current user's.
// Called once at start-up, before the first synchronisation.
void EnterLibraryChangeTables();
