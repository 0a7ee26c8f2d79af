/*
 * Lists the current user's arrangements and keeps them in an array parallel to the rows, so a
 * selected row index leads straight to its arrangement, which opens on an arrangement page. New
 * arrangements go through the song picker held as a member. Create pushes it modally, and
 * OnSongChosen stores a copy of the chosen arrangement for the current user under an insert
 * change, then pops the picker. An existing arrangement opens paired with an update change for the
 * page to record against.
 */
#include "screens/library/ArrangementListView.h"

#include "data/CurrentUser.h"
#include "foundation/TextLiteral.h"
#include "screens/library/RecordedEdit.h"
#include "screens/library/SongInfoView.h"
#include "screens/library/StoreFailure.h"
#include "screens/operator/InternalView.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableTextRowView.h"

namespace
{

// Builds a change record for the arrangements table. An insert starts with object id 0, and
// CreateFrom fills in the real id once the row exists.
ClsPointer<ClsChange> ArrangementChange(int64_t idObject, int64_t idUser, int32_t kind)
{
    auto change = ClsPointer<ClsChange>::FromObject(new ClsChange());
    change->idTable = ClsChange::TableArrangements;
    change->change = kind;
    change->idObject = idObject;
    change->idUser = idUser;
    return change;
}

} // namespace

ClsArrangementListView::ClsArrangementListView()
{
    // The picker reports its choice back through this target. The destructor clears it so the
    // picker does not keep pointing at a list that is gone.
    songPicker.pickerTarget = this;
}

ClsArrangementListView::~ClsArrangementListView()
{
    songPicker.pickerTarget = nullptr;
    BeginUpdateAndClear();
    Relayout();
    EndUpdate();
}

void ClsArrangementListView::BuildRows()
{
    BeginRows("Create New Arrangement...");
    // Refilled in row order, so the row index OpenRow receives is the arrangement's position in
    // this array.
    arrangements.Clear();
    ClsArrangementSimpleList loaded;
    loaded.user = true;
    // On a load failure the page still gets its footer and layout, only without arrangement rows.
    if (!loaded.LoadWithSongs(ClsString(), ClsString(), Text("Songs.title")))
        ClsMessageView::Show("Error", "Failed to read the arrangements: %s", loaded.error.Text().CStr());
    else
        for (auto* node = loaded.head; node; node = node->next)
        {
            const ClsArrangementSimple& arrangement = *node->value;
            // An arrangement with no song shows an empty title.
            auto row = SelectableRow(arrangement.song.IsEmpty() ? ClsString() : arrangement.song->title);
            if (!arrangement.name.IsEmpty()) row->SetDetailText(arrangement.name);
            row->SetAccessory(1);
            // Appending comes before adding the row, so when appending fails the loop stops with
            // the rows and the array still the same length.
            if (!arrangements.Append(node->value)) break;
            AddRow(row);
        }
    SetSectionFooter(ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(false, false)));
    Relayout();
    EndUpdate();
}

bool ClsArrangementListView::OpenRow(int64_t row)
{
    // A row outside the array opens nothing and still counts as handled.
    if (row < 0 || static_cast<uint64_t>(row) >= arrangements.count) return true;
    const ClsArrangementSimple& chosen = *arrangements.items[row];
    // One that can no longer be read opens as a blank page, with nothing to
    // change.
    ClsPointer<ClsArrangement> arrangement = LoadArrangementForScreen(chosen.id);
    if (arrangement.IsEmpty()) arrangement = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement());
    // Recorded by the page once it stores an edit.
    return OpenArrangement(arrangement,
                           ArrangementChange(arrangement->id, arrangement->idUser, ClsChange::ChangeUpdate));
}

bool ClsArrangementListView::Create()
{
    ClsInternalView* main = ClsInternalView::Instance();
    // Without the main view there is no stack to push the picker onto, so the tap is ignored.
    if (main == nullptr) return true;
    // The same picker instance is reused on every Create, so it is reconfigured and rebuilt each
    // time.
    songPicker.subList = false;
    songPicker.arrangementsMode = false;
    songPicker.SetTitle(Text("Choose song..."));
    songPicker.BuildRows();
    songPicker.Init();
    // The picker and this list are not heap objects owned by the pointer, so both are wrapped as
    // unowned.
    return main->stackView.PushModal(ClsPointer<ClsStackableView>::FromUnowned(&songPicker),
                                     ClsPointer<ClsStackableView>::FromUnowned(this));
}

void ClsArrangementListView::OnSongChosen(const ClsPointer<ClsArrangementSimple>& chosen)
{
    // An empty pointer means no song was chosen. The picker is popped either way.
    if (!chosen.IsEmpty()) CreateFrom(*chosen);
    if (ClsInternalView* main = ClsInternalView::Instance()) main->stackView.Pop(Self());
}

bool ClsArrangementListView::CreateFrom(const ClsArrangementSimple& chosen)
{
    // A copy of an arrangement that did not load would be a blank one of no
    // song, stored and uploaded.
    const ClsPointer<ClsArrangement> source = LoadArrangementForScreen(chosen.id);
    if (source.IsEmpty())
    {
        ClsMessageView::Show("Error", "Failed to insert arrangement.");
        return false;
    }
    auto copy = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement());
    // The copy belongs to the current user whoever owned the chosen arrangement.
    copy->idUser = ClsCurrentUser::Id();
    const ClsPointer<ClsChange> change = ArrangementChange(0, ClsCurrentUser::Id(), ClsChange::ChangeInsert);
    // The insert runs inside StoreRecorded. The change's object id is set to the copy's new id
    // only once the insert has succeeded.
    const auto store = [&]
    {
        if (!copy->InsertCopyOf(*source))
        {
            ShowStoreFailure("Failed to insert arrangement");
            return false;
        }
        change->idObject = copy->id;
        return true;
    };
    if (!StoreRecorded(*change, *copy, "Failed to record the new arrangement for upload", store)) return false;
    // Read back whole, its sections linked to the song's.
    const ClsPointer<ClsArrangement> stored = LoadArrangementForScreen(copy->id);
    // If reading the copy back fails, the in-memory copy opens instead, so the user still lands on
    // the new arrangement.
    return OpenArrangement(stored.IsEmpty() ? copy : stored, change);
}

bool ClsArrangementListView::OpenArrangement(const ClsPointer<ClsArrangement>& arrangement,
                                             const ClsPointer<ClsChange>& change)
{
    auto page = ClsPointer<ClsArrangementView>::FromObject(new ClsArrangementView());
    // False makes this a permanent page, whose edits are saved rather than only applied to the
    // player.
    page->SetArrangement(arrangement, change, false);
    return PushPage(page);
}
