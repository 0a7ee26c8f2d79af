#pragma once

#include "data/Change.h"
#include "foundation/Pointer.h"
#include "library/ArrangementSection.h"
#include "library/Section.h"
#include "library/State.h"
#include "toolkit/EditView.h"
#include "toolkit/TableEditRowView.h"
#include "toolkit/TableTextRowView.h"
#include "toolkit/TableView.h"

#include <cstdint>
#include <functional>

// A lyric row of the section page: the pages of one state of the section.
class ClsLyricsRow : public ClsTableTextRowView
{
public:
    ClsPointer<ClsState> state;
    // What the editor opens with: the pages with their chords, whatever the
    // row shows.
    ClsString editText;
};

// The full-page text editor of one state's lyrics, chords in brackets and
// pages separated by an empty line.
class ClsLyricEditView : public ClsTableView
{
public:
    static constexpr int32_t fontSize = 16;

    ClsLyricEditView();
    ~ClsLyricEditView() override;

    bool Layout(int32_t newWidth, int32_t newHeight) override;

    ClsEditView& Edit() { return edit; }

private:
    ClsEditView edit;
};

// The page of one arrangement section: the name it shows under, its lyric
// pages state by state (edited with their chords), whether the recorded
// vocals play, and a reset to the song's original. Name, vocals and reset
// are written at once; edited lyrics when their editor closes, as overriding
// pages of the entry for the user's own arrangement, else as the state's own
// pages. Each edit is stored with the arrangement's change in one
// transaction, or not at all and the operator told why (StoreRecorded): an
// edit kept here alone would never reach the server.
//
// The name is stored a moment after the operator stops typing, when the
// field loses focus and, at the latest, when the page closes (StoreEdits).
// Core thread only.
class ClsSectionView : public ClsTableView
{
public:
    static constexpr int32_t nameDelayMs = 500;

    ~ClsSectionView() override;

    // Shows the entry: the title from its song section, the rows, Init.
    // record is the change of the entry's arrangement, shared with the
    // arrangement's page.
    void SetSection(const ClsPointer<ClsArrangementSection>& shown, const ClsPointer<ClsChange>& record);
    void BuildRows();
    // Stores a name still waiting for its delay and the text of an open
    // lyric editor (at quit).
    void StoreEdits();

    bool OnPageClosed(ClsPointer<ClsView> page) override;
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override;

    // Set by every edit; the opener rebuilds its rows when this page closes.
    bool Modified() const { return modified; }
    const ClsPointer<ClsArrangementSection>& Section() const { return section; }

private:
    // Runs store, which makes the edit in memory and writes it, with the
    // arrangement's change in one transaction. When either fails, the
    // entry's row and the pages are put back as they were before store: the
    // page shows what is stored, the same edit is tried again whole, and no
    // later change carries what was not stored. An entry without a row (an
    // unused section) keeps its row as edited, as it is never stored anyway.
    bool Save(ClsPageList& pages, const std::function<bool()>& store);
    bool StoreName(const ClsString& name);
    bool OpenLyricEditor(int64_t row);
    // Stores the lyric editor's text when it differs from what it opened with.
    void StoreEditedLyrics(const ClsString& edited);
    // Stores the edited text as the pages of the row's state.
    bool StoreLyrics(const ClsLyricsRow& row, const ClsString& edited);
    void ResetToOriginal();
    bool UserOwned() const;
    // The entry's name, else its song section's.
    ClsString ShownName() const;
    bool UseSharps() const;

    ClsPointer<ClsArrangementSection> section;
    ClsPointer<ClsChange> change;
    ClsPointer<ClsTableEditRowView> nameRow;
    // The lyric row being edited, by its index in the lyrics section.
    int64_t editedRow = 0;
    ClsPointer<ClsLyricEditView> lyricEditor;
    bool modified = false;
};
