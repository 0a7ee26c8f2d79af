#include "screens/library/SongInUse.h"

#include "net/DownloadManager.h"
#include "playback/ArrangementPlayer.h"

const char* SongInUseReason(int64_t songId, const ClsString& directory)
{
    if (ClsDownloadManager::Instance()->IsSongDownloading(directory)) return "it is waiting to download";
    const ClsArrangementPlayer* player = ClsArrangementPlayer::ExistingInstance();
    if (player != nullptr && (player->playing || player->idle) && !player->currentState.IsEmpty() &&
        player->currentState->idSong == songId)
        return "it is playing";
    return nullptr;
}
