#pragma once

class ClsCoreControl;

// Gives the application object the program's players: how to delete them at
// stop, whether they are busy (the delayed upload waits) and whether a song
// plays (the windows may not close). Before the start message.
void ConnectPlayers(ClsCoreControl& application);
