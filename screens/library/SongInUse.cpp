/*
 * Returns the first reason that holds, as a fixed phrase, checking in turn the download manager,
 * the arrangement player and the playing screen's queue.
 */
#include "screens/library/SongInUse.h"

#include "net/DownloadManager.h"
#include "playback/ArrangementPlayer.h"
#include "screens/operator/PlayingView.h"

const char* SongInUseReason(int64_t songId, const ClsString& directory)
{
    if (ClsDownloadManager::Instance()->IsSongDownloading(directory)) return "it is waiting to download";
    const ClsArrangementPlayer* player = ClsArrangementPlayer::ExistingInstance();
    // The player counts only while it plays or idles with a loaded state whose song id matches; a
    // stopped player holding the song does not.
    if (player != nullptr && (player->playing || player->idle) && !player->currentState.IsEmpty() &&
        player->currentState->idSong == songId)
        return "it is playing";
    // Its turn in the service would come with its files gone or half new.
    const ClsPlayingView* playing = ClsPlayingView::Instance();
    if (playing != nullptr && playing->queueView.HoldsSong(songId)) return "it is on the playing queue";
    return nullptr;
}
