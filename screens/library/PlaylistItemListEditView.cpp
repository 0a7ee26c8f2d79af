/*
 * Edits a playlist's items on a working copy. Prepare copies the playlist, and BuildRows turns
 * each working item into a row tagged with that item's index in items. Drops, pauses, songs and
 * pictures then change working and set modified. A drop rebuilds working from the rows left in
 * section 0, read back through their tags. SaveItems stores working with its change and, only on
 * success, copies it back into the shared playlist. The member picker points back here through
 * pickerTarget from Prepare until destruction.
 */
#include "screens/library/PlaylistItemListEditView.h"

#include "foundation/TextLiteral.h"
#include "screens/library/BackgroundChoiceView.h"
#include "screens/library/PlaylistItemRows.h"
#include "screens/library/RecordedEdit.h"
#include "screens/operator/InternalView.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableHeaderFooterView.h"

namespace
{

// The section indexes in the order BuildRows adds them: the item rows first, then the four
// addition rows.
constexpr int64_t itemSection = 0;
constexpr int64_t addItemsSection = 1;

ClsPointer<ClsTableHeaderFooterView> BlankHeader()
{
    return ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false));
}

ClsStackView* OperatorStack()
{
    ClsInternalView* main = ClsInternalView::Instance();
    return main == nullptr ? nullptr : &main->stackView;
}

// Moves the id, owner, name and item list from the shared playlist into the working copy in
// Prepare, and back again after a successful store.
void CopyPlaylist(const ClsPlaylist& from, ClsPlaylist& to)
{
    to.id = from.id;
    to.idUser = from.idUser;
    to.name = from.name;
    to.items.Assign(from.items);
}

} // namespace

ClsPlaylistItemListEditView::~ClsPlaylistItemListEditView()
{
    // The picker is a member that points back at this object, so the link is cut before teardown.
    picker.pickerTarget = nullptr;
    BeginUpdateAndClear();
    EndUpdate();
}

void ClsPlaylistItemListEditView::Prepare(const ClsPointer<ClsPlaylist>& edited, const ClsPointer<ClsChange>& record)
{
    playlist = edited;
    change = record;
    // Edits go only to the working copy; the shared playlist changes only when SaveItems succeeds.
    CopyPlaylist(*playlist, working);
    // A fresh round has nothing to store until a drop or an addition sets this.
    modified = false;
    SetTitle(Text("Items"));
    BuildRows();
    picker.pickerTarget = this;
    Init();
}

void ClsPlaylistItemListEditView::BuildRows()
{
    // The items array and the row tags are rebuilt together. With three working items, the rows
    // get tags 0, 1 and 2, each indexing its own item in items.
    items.Clear();
    // The row held from an earlier drag is gone from the rebuilt table.
    dragged = {};
    BeginUpdateAndClear();
    SetSectionHeader(BlankHeader());
    for (auto* node = working.items.head; node; node = node->next)
    {
        const int32_t index = static_cast<int32_t>(items.count);
        // A failed Append stops the loop, so no row ever carries a tag past the end of items.
        if (!items.Append(node->value)) break;
        ClsPointer<ClsTableRowView> row = MakePlaylistItemRow(*node->value, true);
        row->tag = index;
        AddRow(row);
    }
    NewSection();
    SetSectionHeader(BlankHeader());
    for (const char* text : {"Add a song...", "Add an arrangement...", "Add a picture...", "Add a pause"})
    {
        auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
        row->SetText(Text(text));
        row->selectable = true;
        AddRow(row);
    }
    auto footer = ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(false, false));
    footer->SetText(Text("(Drag rows down to delete them.)"));
    SetSectionFooter(footer);
    EndUpdate();
}

bool ClsPlaylistItemListEditView::SaveItems()
{
    // When nothing changed, this succeeds without touching the database.
    if (!modified) return true;
    const auto store = [&]
    {
        // UpdateFrom runs inside StoreRecorded; a false return is reported here and makes the
        // whole store fail.
        if (playlist->UpdateFrom(working)) return true;
        ClsMessageView::Show("Error", "Failed to update playlist correctly");
        return false;
    };
    // The working copy is what is stored, so its state is the change's.
    if (!StoreRecorded(*change, working, playlistRecordFailure, store)) return false;
    // The shared playlist takes the working copy only after the store succeeds, so a failure
    // leaves it as it was.
    CopyPlaylist(working, *playlist);
    return true;
}

bool ClsPlaylistItemListEditView::CanDragRow(int64_t section, int64_t, bool& copy)
{
    // Rows are only moved, never copied, and only the item rows of section 0 can be dragged.
    copy = false;
    return section == itemSection;
}

bool ClsPlaylistItemListEditView::RowDragStarted(int64_t section, int64_t row, bool)
{
    // The dragged row is kept so that MoveDraggedRow can mark it and RowDropped can clear the
    // mark.
    return GetRow(section, row, dragged);
}

bool ClsPlaylistItemListEditView::MoveDraggedRow(int64_t section, int64_t, bool& remove)
{
    // Hovering in any section other than the items means letting go deletes the row; the row turns
    // red to say so.
    remove = section != itemSection;
    if (auto* row = dynamic_cast<ClsPlaylistItemRow*>(dragged.Object())) row->ShowDeleting(remove);
    return true;
}

bool ClsPlaylistItemListEditView::RowDropped(int64_t, int64_t, int64_t)
{
    if (auto* row = dynamic_cast<ClsPlaylistItemRow*>(dragged.Object())) row->ShowDeleting(false);
    dragged = {};
    // The list is rebuilt from the rows still in section 0, in their new order. A row dropped
    // elsewhere is not read back, so its item is gone. For example, rows tagged 0,1,2 for items
    // A,B,C and dragged to read 2,0,1 give C,A,B with sequences 0,1,2.
    working.items.Clear();
    for (uint64_t position = 0; position < GetRowCount(itemSection); ++position)
    {
        ClsPointer<ClsTableRowView> row;
        if (!GetRow(itemSection, static_cast<int64_t>(position), row)) continue;
        // A tag that does not index items is skipped, so the item list shrinks rather than reading
        // past the array.
        if (row->tag < 0 || static_cast<uint64_t>(row->tag) >= items.count) continue;
        const ClsPlaylistItem& source = *items.items[row->tag];
        // Each row gets a new item, so setting its sequence leaves the item held in items
        // untouched.
        auto copy = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem(source));
        copy->arrangement = source.arrangement;
        copy->sequence = static_cast<int32_t>(position);
        working.items.Append(copy);
    }
    modified = true;
    return true;
}

bool ClsPlaylistItemListEditView::AppendItem(const ClsPointer<ClsPlaylistItem>& item)
{
    // Every addition marks the round modified and rebuilds, so the new row shows at once with its
    // tag.
    working.items.Append(item);
    modified = true;
    BuildRows();
    return true;
}

bool ClsPlaylistItemListEditView::OnRowSelected(int64_t section, int64_t row, int64_t)
{
    // Only the four addition rows act on a press; item rows respond only to dragging.
    if (section != addItemsSection) return true;
    switch (row)
    {
    case 0: return OpenPicker(false);
    case 1: return OpenPicker(true);
    case 2: return PushPictureChooser(*this, OnPictureChosen);
    // A pause is a new item with no arrangement, background or colours, placed after the others.
    case 3: return AppendItem(NewPlaylistItem(working));
    default: return true;
    }
}

bool ClsPlaylistItemListEditView::OpenPicker(bool arrangements)
{
    ClsStackView* stack = OperatorStack();
    if (stack == nullptr) return true;
    // The same picker serves songs and arrangements, so its mode and title are reset and its rows
    // rebuilt on each opening.
    picker.subList = false;
    picker.arrangementsMode = arrangements;
    picker.SetTitle(Text(arrangements ? "Choose arrangement..." : "Choose song..."));
    picker.BuildRows();
    picker.Init();
    return stack->PushModal(ClsPointer<ClsStackableView>::FromUnowned(&picker),
                            ClsPointer<ClsStackableView>::FromUnowned(this));
}

void ClsPlaylistItemListEditView::OnSongChosen(const ClsPointer<ClsArrangementSimple>& arrangement)
{
    // Edits made so far are stored before the song joins them; when they
    // cannot be, the failure is said and the song is not added.
    if (!SaveItems())
    {
        // When the earlier edits cannot be stored, the picker still closes and the chosen song is
        // dropped.
        if (ClsStackView* stack = OperatorStack()) stack->Pop(Self());
        return;
    }
    // The sequence equals the working item count, so the song lands after the last item.
    ClsPointer<ClsPlaylistItem> item = NewPlaylistItem(working);
    item->idArrangement = arrangement->id;
    item->arrangement = arrangement;
    AppendItem(item);
    // The stack is popped here just as in the failure branch, returning from the picker.
    if (ClsStackView* stack = OperatorStack()) stack->Pop(Self());
}

bool ClsPlaylistItemListEditView::OnPictureChosen(ClsView* target, const ClsPointer<ClsView>& sender)
{
    // The target must be this editor and the sender the chooser; any other pair is ignored and
    // reported as handled.
    auto* editor = dynamic_cast<ClsPlaylistItemListEditView*>(target);
    auto* chooser = dynamic_cast<ClsBackgroundChoiceView*>(sender.Object());
    if (editor == nullptr || chooser == nullptr) return true;
    ClsPointer<ClsPlaylistItem> item = NewPlaylistItem(editor->working);
    item->background = chooser->chosenPicture;
    // The chooser's colours are packed into the form items store, for example (255,128,0) becomes
    // 0xFF800000.
    item->colourFrom = PackPlaylistColour(chooser->colourFrom);
    item->colourTo = PackPlaylistColour(chooser->colourTo);
    editor->AppendItem(item);
    // After appending, the stack goes back to the editor past any page the chooser opened over
    // itself.
    ReturnFromPictureChooser(*chooser, *editor);
    return true;
}
