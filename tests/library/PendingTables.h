#pragma once

#include "data/Database.h"
#include "foundation/String.h"

// The arrangement and the playlist records, with their schema steps, are not
// in the upgrade yet; but the songs' step 19->20 empties their tables, so a
// database cannot pass version 19 without them. Until those steps run in the
// upgrade, tests make the tables in the new file before the upgrade starts,
// with the columns of their final form and no constraints.
//
// When the steps of one land in the upgrade: set its switch to true (the
// checks that need the real tables switch on with both), and once both are
// true, remove MakePendingTables and its callers.
inline constexpr bool arrangementStepsInTheUpgrade = true;
inline constexpr bool playlistStepsInTheUpgrade = false;
inline constexpr bool arrangementAndPlaylistStepsInTheUpgrade =
    arrangementStepsInTheUpgrade && playlistStepsInTheUpgrade;

[[nodiscard]] inline bool MakePendingTables(ClsDatabase& database)
{
    const auto execute = [&](const char* sql) { return database.Execute(ClsString::FromText(sql)); };
    if (!arrangementStepsInTheUpgrade &&
        !execute("CREATE TABLE Arrangements (id INTEGER PRIMARY KEY,idSong INTEGER,idUser INTEGER,name "
                 "TEXT,background TEXT,colourFrom INTEGER,colourTo INTEGER,capoPosition INTEGER,pitchChange "
                 "INTEGER,tempoChange INTEGER)"))
        return false;
    return playlistStepsInTheUpgrade ||
           (execute("CREATE TABLE Playlists (id INTEGER PRIMARY KEY,idUser INTEGER,name TEXT)") &&
            execute("CREATE TABLE PlaylistItems (id INTEGER PRIMARY KEY,idPlaylist INTEGER,sequence "
                    "INTEGER,idArrangement INTEGER,background TEXT,colourFrom INTEGER,colourTo INTEGER)"));
}
