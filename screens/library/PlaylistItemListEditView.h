#pragma once

#include "data/Change.h"
#include "foundation/Array.h"
#include "foundation/Pointer.h"
#include "library/Playlist.h"
#include "screens/library/SongListView.h"
#include "toolkit/TableEditView.h"

#include <cstdint>

// The "Items" page of a playlist: its items as rows dragged by their right
// end to reorder them, or down onto the addition rows or below the list to
// delete them, and the rows that add a song, an arrangement, a picture or a
// pause. Every edit changes a working copy; SaveItems stores it, which the
// playlist page does when this page closes and which adding a song does
// first. Core thread only.
class ClsPlaylistItemListEditView : public ClsTableEditView, public ClsSongListViewTarget
{
public:
    ~ClsPlaylistItemListEditView() override;

    // Starts an editing round on a working copy of the playlist, whose
    // stored edits are recorded on change.
    void Prepare(const ClsPointer<ClsPlaylist>& edited, const ClsPointer<ClsChange>& record);
    void BuildRows();
    // Stores the working copy when it was changed, with its change, and
    // hands it to the playlist; a failure is said on screen.
    [[nodiscard]] bool SaveItems();

    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
    bool CanDragRow(int64_t section, int64_t row, bool& copy) override;
    bool MoveDraggedRow(int64_t section, int64_t index, bool& remove) override;
    bool RowDragStarted(int64_t section, int64_t row, bool copy) override;
    bool RowDropped(int64_t section, int64_t row, int64_t column) override;
    void OnSongChosen(const ClsPointer<ClsArrangementSimple>& arrangement) override;
    static bool OnPictureChosen(ClsView* target, const ClsPointer<ClsView>& sender);

    bool Modified() const { return modified; }
    const ClsPlaylist& WorkingCopy() const { return working; }
    ClsSongListView& ItemPicker() { return picker; }

private:
    bool AppendItem(const ClsPointer<ClsPlaylistItem>& item);
    bool OpenPicker(bool arrangements);

    ClsPointer<ClsPlaylist> playlist;
    ClsPointer<ClsChange> change;
    ClsPlaylist working;
    ClsSongListView picker;
    bool modified = false;
    // By the rows' tags: the order of the last rebuild.
    ClsArray<ClsPointer<ClsPlaylistItem>> items;
    ClsPointer<ClsTableRowView> dragged;
};
