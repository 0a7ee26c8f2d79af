/*
 * Records a play of the current song as a row in the database, together with a change row that
 * sends it on. It does this only for a signed-in user and a song whose audio was queued. Failures
 * are logged each time but shown to the operator only once for each distinct cause.
 */
#include "accounts/Session.h"
#include "accounts/Transaction.h"
#include "data/Change.h"
#include "data/Database.h"
#include "data/Play.h"
#include "foundation/Log.h"
#include "playback/ArrangementPlayer.h"
#include "playback/ExternalView.h"
#include "toolkit/MessageView.h"

void ClsArrangementPlayer::TellPlayNotRecorded(const ClsString& cause)
{
    ClsLog::Printf("A play of song %lld was not recorded: %s\n", static_cast<long long>(current.arrangement->idSong),
                   cause.CStr());
    // The same cause again is logged but not shown a second time.
    if (cause.Equals(playFailureTold)) return;
    playFailureTold = cause;
    ClsMessageView::Show("Error", "Failed to record the song's play: %s", cause.CStr());
}

void ClsArrangementPlayer::RecordPlay()
{
    const int64_t idUser = GetCurrentSession().idUser;
    // No user signed in, no current song, or no audio queued for it: nothing is recorded.
    if (idUser == 0 || current.arrangement.IsEmpty() || !currentQueued) return;
    const int64_t idSong = current.arrangement->idSong;
    ClsTransactionItemSet bought;
    ClsString filter;
    // Selects the transaction items of any product that contains the song.
    filter.Format("idProduct IN (SELECT idProduct FROM ProductItems WHERE idSong = %lld)",
                  static_cast<long long>(idSong));
    ClsDatabase& database = ClsDatabase::Instance();
    // Cleared so that Error reports this query's failure rather than an earlier one.
    database.ForgetFailure();
    // Without knowing whether the song was bought, the record would be wrong.
    if (!bought.LoadWhere(filter))
    {
        TellPlayNotRecorded(database.Error());
        return;
    }
    ClsPlay play;
    play.idUser = idUser;
    play.idSong = idSong;
    play.datetime = playStart;
    // Example: a difference of 0.001 days gives 0.001 × 86400 = 86.4 seconds.
    play.length = (ClsDateTime::NowUtc().ToDays() - playStart.ToDays()) * 86400.0;
    play.externalScreen = externalView != nullptr && externalView->shown;
    // A song with no bought item counts as played by subscription.
    play.subscribed = bought.Count() == 0;
    ClsChange change;
    change.idTable = ClsChange::TablePlays;
    change.idUser = idUser;
    change.change = ClsChange::ChangeInsert;
    // The play and the change that sends it are kept together or not at all:
    // a play kept here alone would never reach the server.
    const auto store = [&]
    {
        if (!play.Insert()) return false;
        change.idObject = play.id;
        return change.Record(play);
    };
    if (!database.InTransaction(store)) TellPlayNotRecorded(change.FailureCause());
}
