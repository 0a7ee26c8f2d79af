#pragma once

#include "foundation/Pointer.h"
#include "library/Playlist.h"
#include "playback/ArrangementSelection.h"
#include "toolkit/TableGenericRowView.h"
#include "toolkit/TableTextRowView.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>

// What the item editor asks of an item row while it is dragged: to say
// whether letting it go there deletes it. Dropping an item on the addition
// rows or below the list deletes it for good, so the row says so.
class ClsPlaylistItemRow
{
public:
    virtual void ShowDeleting(bool deleting) = 0;
    bool IsDeleting() const { return deleting; }

protected:
    ~ClsPlaylistItemRow() = default;
    // Turns the row red and back; false when nothing changes.
    bool ChangeDeleting(ClsTableRowView& row, bool newDeleting);

    bool deleting = false;
    ClsColour restColour;
};

// A song item's or a pause's row. In the editor its right end is the drag
// handle, over which the pointer is a hand.
class ClsPlaylistItemTextRowView : public ClsTableTextRowView, public ClsPlaylistItemRow
{
public:
    bool GetCursor(int32_t x, int32_t y, int32_t* kind) override;
    void ShowDeleting(bool deleting) override;

    bool draggable = false;
    // The detail text the row shows while it is not about to be deleted.
    ClsString detail;
};

// A picture's or a gradient's row, with its preview.
class ClsPlaylistItemGenericRowView : public ClsTableGenericRowView, public ClsPlaylistItemRow
{
public:
    bool GetCursor(int32_t x, int32_t y, int32_t* kind) override;
    void ShowDeleting(bool deleting) override;
    bool Draw(ClsViewDraw* node) override;

    bool draggable = false;

private:
    bool fontReady = false;
    ClsFont warningFont;
    ClsFontText warning;
};

// The row that shows one playlist item: a song item's title and arrangement
// (grey while the song is not downloaded, "(Unavailable)" without its
// arrangement), "Pause", or a preview of the picture or gradient. A
// draggable row carries the drag glyph.
ClsPointer<ClsTableRowView> MakePlaylistItemRow(const ClsPlaylistItem& item, bool draggable);

// A chooser's colour as items store it: red, green, blue in the three high
// bytes.
int32_t PackPlaylistColour(const ClsColour3& colour);

// The lead of the message that says a playlist's edit was not stored
// because its change could not be recorded.
inline constexpr const char* playlistRecordFailure = "Failed to record the playlist's change";

// An item appended after the others: its sequence is their number.
ClsPointer<ClsPlaylistItem> NewPlaylistItem(const ClsPlaylist& playlist);

class ClsBackgroundChoiceView;
class ClsStackableView;
// Pushes the background chooser above a page (a playlist's, an
// arrangement's) on the stack that holds it; the chosen picture reaches
// onChosen with the chooser as its sender.
bool PushPictureChooser(ClsStackableView& page, ClsViewCallbackFunction onChosen);
// Back to that page once the picture is chosen, past whatever the chooser
// opened over itself (the page of a typed path). Neither the page nor the
// chooser is in the view tree by then, so the way back is the stack the
// chooser was pushed on.
void ReturnFromPictureChooser(const ClsBackgroundChoiceView& chooser, ClsStackableView& page);
