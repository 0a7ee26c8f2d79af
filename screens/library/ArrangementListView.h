#pragma once

#include "data/Change.h"
#include "foundation/Array.h"
#include "foundation/Pointer.h"
#include "library/ArrangementSimple.h"
#include "screens/library/ArrangementView.h"
#include "screens/library/OwnListView.h"
#include "screens/library/SongListView.h"

#include <cstdint>

// The "Arrangements" tab: "Create New Arrangement...", "Synchronize with
// cloud", then the current user's own arrangements by song title, each
// opening its page. "Create New Arrangement..." opens the song picker and
// makes the user's copy of the chosen song's arrangement.
class ClsArrangementListView : public ClsOwnListView<ClsArrangementView>, public ClsSongListViewTarget
{
public:
    ClsArrangementListView();
    ~ClsArrangementListView() override;

    void BuildRows() override;
    void OnSongChosen(const ClsPointer<ClsArrangementSimple>& chosen) override;

    const ClsArray<ClsPointer<ClsArrangementSimple>>& Arrangements() const { return arrangements; }
    ClsSongListView& Picker() { return songPicker; }

private:
    // Opens the song picker.
    bool Create() override;
    bool OpenRow(int64_t row) override;
    bool OpenArrangement(const ClsPointer<ClsArrangement>& arrangement, const ClsPointer<ClsChange>& change);
    bool CreateFrom(const ClsArrangementSimple& chosen);

    ClsArray<ClsPointer<ClsArrangementSimple>> arrangements;
    ClsSongListView songPicker;
};
