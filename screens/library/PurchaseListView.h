#pragma once

#include "foundation/Array.h"
#include "foundation/Map.h"
#include "foundation/MessageLoop.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "graphics/Font.h"
#include "library/ArrangementSimple.h"
#include "net/DataManager.h"
#include "net/DownloadManager.h"
#include "screens/library/PurchaseRowView.h"
#include "screens/library/SearchDelay.h"
#include "screens/library/SongListEditView.h"
#include "toolkit/SpinnerView.h"
#include "toolkit/TableEditRowView.h"
#include "toolkit/TableView.h"

#include <cstdint>
#include <vector>

// One catalogue song while the store list is built.
struct ClsPurchaseListEntry
{
    int32_t byLatest = 0;
    // As the catalogue (or a sub-list's preset) holds it.
    ClsPointer<ClsArrangementSimple> catalogue;
    // As stored now, with the downloaded mark.
    ClsPointer<ClsArrangementSimple> stored;
};

// The store's song list, the content of the "Songs" tab: the data manager's
// catalogue, one row per song, filtered (All, Latest, Downloaded), searched
// by title or lyrics or grouped by genre, key or theme, each group opening a
// sub-list (a list with preset arrangements, no filter row, its opener's
// filter). From a row the operator previews, downloads (again), cancels,
// opens the song's information and plays a downloaded song; under
// Downloaded, "Edit..." opens "Edit Songs".
//
// A rebuild keeps the search row with its text and the scroll position;
// download progress moves one row's bar in place through downloadingRows.
// A preview started here stops when the list is hidden, when its row leaves
// the list or the search hides it, and when its song starts downloading.
// Core thread only.
class ClsPurchaseListView : public ClsTableView,
                            public ClsDataManagerTarget,
                            public ClsDownloadManagerTarget,
                            public ClsMessageTarget
{
public:
    enum ClsFilter : int32_t
    {
        FilterAll = 0,
        FilterLatest = 1,
        FilterDownloaded = 2,
    };
    enum ClsSearchField : int32_t
    {
        FieldTitle = 0,
        FieldLyrics = 1,
        FieldGenre = 2,
        FieldKey = 3,
        FieldTheme = 4,
    };
    enum ClsRowTag : int32_t
    {
        TagFilter = 2,
        TagSearchField = 3,
        TagSearchText = 4,
        TagSong = 5,
        TagCategory = 6,
    };
    static constexpr int32_t rebuildMessage = 0;
    static constexpr int32_t searchMessage = 1;
    // Title and Lyrics swapped: the rows are filtered at once.
    static constexpr int32_t filterMessage = 2;
    static constexpr int32_t searchDelayMs = 300;
    static constexpr int32_t editDelayMs = 500;
    static constexpr int32_t playGlyph = 0xE1C4;
    static constexpr int32_t infoGlyph = 0xE88E;
    static constexpr int32_t downloadAgainGlyph = 0xE923;
    static constexpr int32_t stopGlyph = 0xEF71;
    static constexpr int32_t downloadGlyph = 0xF000;
    static constexpr int32_t progressStepMs = 500;

    ClsPurchaseListView();
    ~ClsPurchaseListView() override;

    void BuildRows();
    void ApplySearch();

    bool OnShow(bool nowShown) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool OnPageClosed(ClsPointer<ClsView> page) override;
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override;

    void OnSyncStarted() override;
    void OnDataChanged() override;
    void OnDownloadChanged(ClsArrangement& arrangement) override;
    void OnDownloadProgress(ClsArrangement& arrangement, uint64_t done, uint64_t total) override;
    void OnDownloadFinished(ClsArrangement& arrangement) override;
    void OnDownloadFailed(ClsArrangement& arrangement) override;
    bool OnMessage(int32_t message, uint64_t param) override;

    // The icons' callbacks; the sender is the pressed icon, whose parent is
    // the song's row.
    static bool PlayPreview(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool StopPreview(ClsView* target, const ClsPointer<ClsView>& sender);
    // The preview player's word that the preview played to its end: the row
    // offers the preview again.
    static bool PreviewEnded(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool DownloadSong(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool CancelDownload(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool ShowSongInfo(ClsView* target, const ClsPointer<ClsView>& sender);
    // The "Edit..." button of the trailer.
    static bool EditSongs(ClsView* target, const ClsPointer<ClsView>& sender);

    bool IsSubList() const { return presetArrangements.Count() != 0; }
    int64_t PreviewSongId() const { return previewSongId; }
    const ClsSpinnerView& Spinner() const { return spinner; }
    ClsSongListEditView& SongEditor() { return songEditor; }
    // The last section's header: "Edit..." stands on it under Downloaded.
    ClsTableHeaderFooterView* TrailerHeader() const
    {
        return sections.count == 0 ? nullptr : sections.items[sections.count - 1].header.Object();
    }

    int32_t filter = FilterAll;
    int32_t searchField = FieldTitle;
    ClsString searchText;
    // A sub-list's songs; empty in the top-level list.
    ClsArrangementSimpleSet presetArrangements;

private:
    int32_t SearchKind() const;
    bool Grouped() const { return searchField >= FieldGenre; }
    void AddControls();
    // The entries in list order; false when the stored songs cannot be read.
    bool CollectEntries(std::vector<ClsPurchaseListEntry>& entries);
    // The category rows; false when the catalogue song texts give none.
    void AddCategoryRows(const std::vector<ClsPurchaseListEntry>& entries);
    // Adds the entry's row; true when it is the previewed song.
    bool AddSongRow(const ClsPurchaseListEntry& entry);
    void SetRowIcons(ClsPurchaseRowView& row, const ClsPurchaseListEntry& entry, bool downloading);
    bool OpenCategory(const ClsString& text);
    // The play action of a song row.
    bool PlaySong(const ClsPurchaseRowView& row);
    // Stops this list's preview, if any; false when none ran.
    bool EndPreview();
    void KeepSpinnerOnTop();

    // Holds the rows' icon face at the size a new icon first takes it, so
    // that a rebuild of thousands of rows shares one face instead of loading
    // the font file once for each icon.
    ClsFont iconFace;
    ClsMap<ClsString, ClsPointer<ClsPurchaseRowView>> downloadingRows;
    ClsSpinnerView spinner;
    ClsSongListEditView songEditor;
    ClsSearchDelay searchDelay;
    ClsPointer<ClsTableEditRowView> searchRow;
    int64_t previewSongId = 0;
};

// A's place against b's in the store list: titles (then subtitles) in text
// order, or with byLatest the newest song (highest id) first.
int32_t ComparePurchaseEntries(const ClsPurchaseListEntry& a, const ClsPurchaseListEntry& b);
