#pragma once

#include "data/Change.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "library/Arrangement.h"
#include "playback/ArrangementPlayer.h"
#include "screens/library/SectionListEditView.h"
#include "screens/library/SectionView.h"
#include "toolkit/TableControlRowView.h"
#include "toolkit/TableEditRowView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableView.h"

#include <cstdint>

// The page of one arrangement: play it, rename it, its sections, its key,
// the capo, the tempo, the background and "Delete Arrangement". A default
// arrangement (no owner) is shown read-only with the song's unused sections;
// the user's own arrangement gets every row, each edit stored at once with
// its change record.
//
// Opened from the playing queue the page is temporary: it edits the very
// arrangement object the queue holds and stores nothing. A new key or tempo
// then reaches the running audio at once when the player shows that
// arrangement.
//
// The name is stored a moment after the operator stops typing, when the
// field loses focus and, at the latest, when the page closes (StoreEdits).
// Core thread only.
class ClsArrangementView : public ClsTableView
{
public:
    // What each row is; the handlers dispatch on the row's tag.
    enum : int32_t
    {
        tagPlay = 0,
        tagName = 1,
        tagSection = 2,
        tagTranspose = 3,
        tagCapo = 4,
        tagTempo = 5,
        tagBackground = 6,
        tagUseDefault = 7,
        tagDelete = 8,
        tagUnusedSection = 9,
    };
    static constexpr int32_t nameDelayMs = 500;

    ~ClsArrangementView() override;

    // Once, before the page is pushed; temporary when the queue opens it.
    void SetArrangement(const ClsPointer<ClsArrangement>& shown, const ClsPointer<ClsChange>& record,
                        bool isTemporary);
    void BuildRows();
    // Stores a name still waiting for its delay and what the section pages
    // opened from here hold unstored (at Back and at quit).
    void StoreEdits();

    bool OnPageClosed(ClsPointer<ClsView> page) override;
    // Shown again (its tab chosen, a page over it gone): rebuilt, as the
    // audio engine chosen meanwhile changes what the transposition footer
    // says.
    bool OnShow(bool nowShown) override;
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override;
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override;
    // The "Edit" button of the sections' header.
    static bool OnEditSections(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OnBackgroundChosen(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OnDeleteConfirmed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OnDeleteCancelled(ClsView* target, const ClsPointer<ClsView>& sender);

    // "+2 [D]": the transposition and the key it plays in; "Original [C]".
    static ClsString FormatTransposeLabel(const ClsString& key, int32_t pitch);
    // "2 [C]": the capo and the key the chords are shown in.
    static ClsString FormatCapoLabel(const ClsString& key, int32_t pitch, int32_t capo);
    // "+10%", or "Original".
    static ClsString FormatTempoLabel(int32_t tempo);
    // A slider's value as the whole step it stores: half away from zero.
    static int32_t RoundStep(double value);

    const ClsArrangement& Arrangement() const { return *arrangement; }
    const ClsChange& Change() const { return *change; }
    bool Temporary() const { return temporary; }
    ClsSectionListEditView& SectionEditor() { return sectionEditor; }
    // Null while the page shows no sections (the temporary page).
    ClsTableHeaderButtonView* SectionsHeader() const { return sectionsHeader.Object(); }

    // Null: the process-wide arrangement player.
    ClsArrangementPlayer* player = nullptr;

private:
    ClsArrangementPlayer& Player();
    const ClsString& SongKey() const;
    void AddPlayRows(bool owned);
    void AddNameRow();
    void AddSectionRows(bool owned);
    bool OpenSection(const ClsPointer<ClsArrangementSection>& entry);
    // Stores the section editor's working copy when it is playable.
    bool SaveSectionOrder();
    // Stores what the open section page holds unstored and shows its edits.
    void CloseSectionPage();
    void AddSlider(const char* header, int32_t tag, double min, double max, int32_t value, const ClsString& label,
                   const ClsString& footer);
    void AddBackgroundRows();
    void AddUnusedRows();
    ClsString TransposeFooter();

    bool Play();
    bool StoreName(const ClsString& name);
    void ChangeSlider(ClsTableSliderRowView& row);
    void ChangePitch(int32_t pitch);
    void ChangeTempo(int32_t tempo);
    // The player shows this very arrangement object.
    bool Displayed();
    // Stores the arrangement with its change, or neither (said on screen:
    // false); the temporary page refreshes the player's key, background and
    // credits instead.
    bool Save();
    void RefreshPlayer();
    bool UseDefaultBackground();
    void AskDelete();

    ClsPointer<ClsArrangement> arrangement;
    ClsPointer<ClsChange> change;
    bool temporary = false;
    // Kept across rebuilds with what is being typed in it.
    ClsPointer<ClsTableEditRowView> nameRow;
    ClsSectionListEditView sectionEditor;
    bool sectionEditorOpen = false;
    // The section page last opened from here; empty when none.
    ClsPointer<ClsSectionView> openSectionView;
    ClsPointer<ClsTableHeaderButtonView> sectionsHeader;
    // The capo row of the last rebuild, relabelled when the key changes.
    ClsPointer<ClsTableSliderRowView> capoRow;
};
