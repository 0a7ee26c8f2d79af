#include "app/PlayerHooks.h"

#include "app/CoreControl.h"
#include "playback/ArrangementPlayer.h"
#include "playback/MultiPlayer.h"
#include "playback/PreviewPlayer.h"

void ConnectPlayers(ClsCoreControl& application)
{
    // The arrangement player plays through the multi-track player: it goes
    // first, and the lyrics views it leaves behind forget it.
    application.deletePlayers = []
    {
        ClsArrangementPlayer::DeleteInstance();
        ClsPreviewPlayer::DeleteInstance();
        ClsMultiPlayer::DeleteInstance();
    };
    application.playerBusy = []
    {
        // Shutdown deletes the players before the data manager goes.
        const ClsArrangementPlayer* player = ClsArrangementPlayer::ExistingInstance();
        return player && (player->playing || player->idle);
    };
    // A picture or a pause between songs leaves the player idle: closing
    // then loses no song.
    application.playerPlaying = []
    {
        const ClsArrangementPlayer* player = ClsArrangementPlayer::ExistingInstance();
        return player && player->playing;
    };
}
