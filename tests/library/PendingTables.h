#pragma once

#include "data/Database.h"
#include "foundation/String.h"

// The arrangement and playlist records, with their schema steps, are not in
// the upgrade yet; but the songs' step 19->20 empties their tables, so a
// database cannot pass version 19 without them. Until those steps run in the
// upgrade, tests make the tables in the new file before the upgrade starts,
// with the columns of their final form and no constraints.
//
// When the steps land: set this to true (every check that needs the real
// tables switches on with it), then remove MakePendingTables and its callers.
inline constexpr bool arrangementAndPlaylistStepsInTheUpgrade = false;

[[nodiscard]] inline bool MakePendingTables(ClsDatabase& database)
{
    if (arrangementAndPlaylistStepsInTheUpgrade) return true;
    for (const char* sql : {"CREATE TABLE Arrangements (id INTEGER PRIMARY KEY,idSong INTEGER,idUser "
                            "INTEGER,name TEXT,background "
                            "TEXT,colourFrom INTEGER,colourTo INTEGER,capoPosition INTEGER,pitchChange "
                            "INTEGER,tempoChange INTEGER)",
                            "CREATE TABLE Playlists (id INTEGER PRIMARY KEY,idUser INTEGER,name TEXT)",
                            "CREATE TABLE PlaylistItems (id INTEGER PRIMARY KEY,idPlaylist INTEGER,sequence "
                            "INTEGER,idArrangement "
                            "INTEGER,background TEXT,colourFrom INTEGER,colourTo INTEGER)"})
        if (!database.Execute(ClsString::FromText(sql))) return false;
    return true;
}
