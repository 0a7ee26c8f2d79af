#pragma once

#include "foundation/Pointer.h"
#include "library/Arrangement.h"
#include "toolkit/TableView.h"

#include <cstdint>

// The "Song" page: the facts of one song and the lyrics of one of its
// arrangements, with chords when the operator's display setting asks for
// them. Made for each opening and pushed onto the opener's stack; rows do
// nothing when pressed. Core thread only.
class ClsSongInfoView : public ClsTableView
{
public:
    // Stores the arrangement (empty shows a blank page titled "Song"),
    // builds the rows and initialises the table.
    void SetArrangement(const ClsPointer<ClsArrangement>& shown);
    void BuildRows();

    const ClsPointer<ClsArrangement>& Arrangement() const { return arrangement; }

private:
    void AddTextRow(const ClsString& text, const ClsString& detail);
    void StartSection(const char* header);

    ClsPointer<ClsArrangement> arrangement;
};

// The full arrangement with this id, of the defaults or the user's, with
// its song; empty when the load fails or finds anything but one.
ClsPointer<ClsArrangement> LoadArrangementForScreen(int64_t id);
