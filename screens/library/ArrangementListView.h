#pragma once

#include "data/Change.h"
#include "foundation/Array.h"
#include "foundation/Pointer.h"
#include "library/ArrangementSimple.h"
#include "net/DataManager.h"
#include "screens/library/ArrangementView.h"
#include "screens/library/SongListView.h"
#include "screens/library/SyncSpinner.h"
#include "toolkit/TableView.h"

#include <cstdint>

// The "Arrangements" tab: "Create New Arrangement...", "Synchronize with
// cloud", then the current user's own arrangements by song title, each
// opening its page. "Create New Arrangement..." opens the song picker and
// makes the user's copy of the chosen song's arrangement. Rebuilds on every
// data-changed notice and after a page that stored something closes, which
// also schedules the upload of the changes.
//
// The spinner covers the list only while an exchange that the operator asked
// for is under way, as on the playlists' tab. Core thread only.
class ClsArrangementListView : public ClsTableView, public ClsSongListViewTarget, public ClsDataManagerTarget
{
public:
    ClsArrangementListView();
    ~ClsArrangementListView() override;

    bool BuildRows();
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool OnPageClosed(ClsPointer<ClsView> page) override;
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
    bool OnSongChosen(const ClsPointer<ClsArrangementSimple>& chosen) override;
    void OnDataChanged() override;

    // Stores what the open arrangement page holds unstored (at quit).
    void StoreOpenEdits();

    bool Spinning() const { return spinner.Shown(*this); }
    const ClsArray<ClsPointer<ClsArrangementSimple>>& Arrangements() const { return arrangements; }
    ClsSongListView& Picker() { return songPicker; }

private:
    bool OpenPicker();
    bool OpenArrangement(const ClsPointer<ClsArrangement>& arrangement, const ClsPointer<ClsChange>& change);
    bool CreateFrom(const ClsArrangementSimple& chosen);

    ClsArray<ClsPointer<ClsArrangementSimple>> arrangements;
    ClsSongListView songPicker;
    ClsSyncSpinner spinner;
    // The page this list opened, until it closes.
    ClsPointer<ClsArrangementView> openPage;
};
