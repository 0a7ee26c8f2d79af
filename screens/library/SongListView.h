#pragma once

#include "foundation/MessageLoop.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "library/ArrangementSimple.h"
#include "net/DataManager.h"
#include "net/DownloadManager.h"
#include "screens/library/SearchDelay.h"
#include "toolkit/TableEditRowView.h"
#include "toolkit/TableTextRowView.h"
#include "toolkit/TableView.h"

#include <cstdint>

// Told which arrangement the operator chose in a song list.
class ClsSongListViewTarget
{
public:
    virtual void OnSongChosen(const ClsPointer<ClsArrangementSimple>& arrangement) = 0;

protected:
    ~ClsSongListViewTarget() = default;
};

// One arrangement of a song list.
class ClsSongListRowView : public ClsTableTextRowView
{
public:
    ClsPointer<ClsArrangementSimple> arrangement;
};

// The picker of one arrangement: the default arrangements of the downloaded
// songs (songs mode) or the current user's own arrangements, searched by
// title or lyrics or grouped by key or theme. A key or theme row opens a
// sub-list of its songs. The owner shows it (clears subList, sets
// arrangementsMode and the title, BuildRows, Init, pushes it modally) and
// hears the choice through its picker target.
//
// A rebuild keeps the search row (and so the text being typed into it) and
// the scroll position: data changes and finished downloads rebuild while the
// operator searches. Core thread only.
class ClsSongListView : public ClsTableView,
                        public ClsDownloadManagerTarget,
                        public ClsDataManagerTarget,
                        public ClsMessageTarget
{
public:
    enum ClsSearchField : int32_t
    {
        FieldTitle = 0,
        FieldLyrics = 1,
        FieldKey = 2,
        FieldTheme = 3,
    };
    static constexpr int32_t rebuildMessage = 0;
    static constexpr int32_t searchMessage = 1;
    static constexpr int32_t searchDelayMs = 300;
    static constexpr int32_t editDelayMs = 500;
    static constexpr int32_t toggleWidth = 260;
    static constexpr int32_t infoIconSize = 25;
    static constexpr int32_t infoGlyph = 0xE88E;
    static constexpr int32_t notDownloadedGrey = 128;

    ~ClsSongListView() override;

    void BuildRows();
    void ApplySearch();

    bool OnPageClosed(ClsPointer<ClsView> page) override;
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override;
    // The info icons' callback.
    static bool ShowSongInfo(ClsView* target, const ClsPointer<ClsView>& sender);

    void OnDownloadFinished(ClsArrangement& arrangement) override;
    void OnDataChanged() override;
    bool OnMessage(int32_t message, uint64_t param) override;

    bool arrangementsMode = false;
    bool subList = false;
    int32_t searchField = FieldTitle;
    ClsString searchText;
    // Not owned; the owner sets it once, a sub-list copies its opener's.
    ClsSongListViewTarget* pickerTarget = nullptr;

private:
    bool Grouped() const { return !subList && searchField >= FieldKey; }
    // The kind of ClsSongSimple::MatchesSearch for the field.
    int32_t SearchKind() const;
    void AddSearchSection();
    void AddSongRows(const ClsDataObjectList<ClsArrangementSimple>& loaded);
    void AddGroupRows(const ClsDataObjectList<ClsArrangementSimple>& loaded);
    ClsPointer<ClsTableRowView> MakeSongRow(const ClsPointer<ClsArrangementSimple>& arrangement);
    void ChooseMessageRow();
    bool OpenSubList(const ClsString& text);

    // The list holds only the row that sends the operator to another tab.
    bool showsMessage = false;
    // Made by the first rebuild that shows it and kept, with what is typed in it.
    ClsPointer<ClsTableEditRowView> searchRow;
    ClsSearchDelay searchDelay;
};
