#include "library/ChangeLogSources.h"

#include "accounts/Session.h"
#include "data/Change.h"
#include "data/ChangeTable.h"
#include "data/CurrentUser.h"
#include "library/Song.h"

void ConnectChangeLogSources()
{
    ClsCurrentUser::SetSource([] { return GetCurrentSession().idUser; });
    ClsChangeTable::Enter(ClsChange::TableSongs, ClsChangeTable::Of<ClsSongSet>);
}
