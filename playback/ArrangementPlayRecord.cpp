#include "accounts/Session.h"
#include "accounts/Transaction.h"
#include "data/Change.h"
#include "data/Play.h"
#include "foundation/Log.h"
#include "playback/ArrangementPlayer.h"
#include "playback/ExternalView.h"

void ClsArrangementPlayer::RecordPlay()
{
    const int64_t idUser = GetCurrentSession().idUser;
    if (idUser == 0 || current.arrangement.IsEmpty()) return;
    const int64_t idSong = current.arrangement->idSong;
    ClsTransactionItemSet bought;
    ClsString filter;
    filter.Format("idProduct IN (SELECT idProduct FROM ProductItems WHERE idSong = %lld)",
                  static_cast<long long>(idSong));
    // Without knowing whether the song was bought, the record would be wrong.
    if (!bought.LoadWhere(filter))
    {
        ClsLog::Printf("The play of song %lld was not recorded: its purchases could not be read\n",
                       static_cast<long long>(idSong));
        return;
    }
    ClsPlay play;
    play.idUser = idUser;
    play.idSong = idSong;
    play.datetime = playStart;
    play.length = (ClsDateTime::NowUtc().ToDays() - playStart.ToDays()) * 86400.0;
    play.externalScreen = externalView != nullptr && externalView->shown;
    play.subscribed = bought.Count() == 0;
    if (!play.Insert()) return;
    ClsChange change;
    change.idTable = ClsChange::TablePlays;
    change.idObject = play.id;
    change.idUser = idUser;
    change.change = ClsChange::ChangeInsert;
    if (!change.Record(play))
        ClsLog::Printf("The play of song %lld was not marked for upload\n", static_cast<long long>(idSong));
}
