#pragma once

#include "data/Change.h"
#include "foundation/Pointer.h"
#include "library/Playlist.h"
#include "screens/library/PlaylistItemListEditView.h"
#include "screens/library/SongListView.h"
#include "toolkit/TableEditRowView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableView.h"

#include <cstdint>

// The page of one playlist: "Play Playlist", its name, its items, the rows
// that add a song, an arrangement, a picture or a pause at the end, and
// "Delete Playlist". Every stored edit is also recorded on the playlist's
// change, which the list uploads after the page closes.
//
// The name is stored a moment after the operator stops typing, when the
// field loses focus and, at the latest, when the page closes (StoreEdits),
// so no typed name is lost. Core thread only.
class ClsPlaylistView : public ClsTableView, public ClsSongListViewTarget
{
public:
    static constexpr int32_t nameDelayMs = 500;

    ~ClsPlaylistView() override;

    void SetPlaylist(const ClsPointer<ClsPlaylist>& shown, const ClsPointer<ClsChange>& record);
    void BuildRows();
    // Stores a name still waiting for its delay and, while the item editor
    // is open, its working copy (at quit).
    void StoreEdits();

    bool OnPageClosed(ClsPointer<ClsView> page) override;
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override;
    void OnSongChosen(const ClsPointer<ClsArrangementSimple>& arrangement) override;
    // The "Edit" button of the items' header.
    static bool OpenItemEditor(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool DeleteConfirmed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OnPictureChosen(ClsView* target, const ClsPointer<ClsView>& sender);

    const ClsPlaylist& Playlist() const { return *playlist; }
    const ClsChange& Change() const { return *change; }
    ClsSongListView& Picker() { return picker; }
    ClsPlaylistItemListEditView& ItemEditor() { return itemEditor; }
    // Null while the playlist has no items.
    ClsTableHeaderButtonView* ItemsHeader() const { return itemsHeader.Object(); }

private:
    bool PlayPlaylist();
    // Whether the song item can be played now; a song whose files have gone
    // is marked as not downloaded, so that the store offers it again.
    bool CanPlay(const ClsPlaylistItem& item);
    bool StoreName(const ClsString& name);
    bool AddItem(const ClsPointer<ClsPlaylistItem>& item, const char* failure);
    bool OpenPicker(bool arrangements);
    void AskDelete();
    void RecordChange();
    bool SaveEditor();

    ClsPointer<ClsPlaylist> playlist;
    ClsPointer<ClsChange> change;
    ClsPointer<ClsTableEditRowView> nameRow;
    ClsPointer<ClsTableHeaderButtonView> itemsHeader;
    ClsPlaylistItemListEditView itemEditor;
    bool editorOpen = false;
    ClsSongListView picker;
};
