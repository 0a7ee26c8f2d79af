#pragma once

#include "foundation/Pointer.h"
#include "library/ArrangementSimple.h"
#include "net/DataManager.h"
#include "toolkit/ButtonView.h"
#include "toolkit/TableTextRowView.h"
#include "toolkit/TableView.h"

#include <cstdint>

// One downloaded song of "Edit Songs", with its "Remove" button.
class ClsSongListEditRowView : public ClsTableTextRowView
{
public:
    static constexpr int32_t buttonHeight = 28;
    static constexpr int32_t buttonRightInset = 10;

    // Binds the row to the arrangement and arms the button with the edit
    // view as its callback target.
    bool SetUp(const ClsPointer<ClsArrangementSimple>& shown, const ClsPointer<ClsView>& editView,
               ClsViewCallbackFunction remove);
    bool Layout(int32_t newWidth, int32_t newHeight) override;

    const ClsPointer<ClsArrangementSimple>& Arrangement() const { return arrangement; }
    ClsButtonView& RemoveButton() { return removeButton; }

private:
    ClsPointer<ClsArrangementSimple> arrangement;
    ClsButtonView removeButton;
};

// "Edit Songs": one row per default arrangement of a downloaded song, whose
// "Remove" deletes the song's audio files from this computer, after the
// operator confirmed it, and marks the song as not downloaded so that the
// store offers it again. A song that is downloading or playing is refused.
// Rebuilds on every data-changed notice. Core thread only.
class ClsSongListEditView : public ClsTableView, public ClsDataManagerTarget
{
public:
    void BuildRows();
    void OnDataChanged() override;

    // The "Remove" button's callback: asks first.
    static bool RemoveSong(ClsView* target, const ClsPointer<ClsView>& sender);
    // The question's answers.
    static bool ConfirmRemove(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool KeepSong(ClsView* target, const ClsPointer<ClsView>& sender);

private:
    // Deletes the files and clears the mark; a refusal or a failure is said
    // on screen.
    void RemoveAudio(int64_t arrangementId);

    // The arrangement whose removal the open question asks about; 0 for none.
    int64_t pendingRemoval = 0;
};
