/*
 * Shows one playlist in five sections: a play button, the name edit row, the items (with an "Edit"
 * header button when there are any), the four addition rows, and a delete button. Name changes and
 * additions are stored at once on the shared playlist with its change record through
 * StoreRecorded. Reordering and deleting items go through the member item editor, which is saved
 * when it closes, or by StoreEdits while it is open. Playing stores pending edits, keeps the items
 * that can play and queues them on the playing view. Deleting removes the playlist and records the
 * deletion in one database transaction.
 */
#include "screens/library/PlaylistView.h"

#include "data/Database.h"
#include "foundation/File.h"
#include "foundation/TextLiteral.h"
#include "library/Song.h"
#include "screens/library/BackgroundChoiceView.h"
#include "screens/library/PlaylistItemRows.h"
#include "screens/library/RecordedEdit.h"
#include "screens/library/SongInfoView.h"
#include "screens/library/StoreFailure.h"
#include "screens/operator/InternalView.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableButtonRowView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableTextRowView.h"

namespace
{

constexpr int32_t playGreen[] = {50, 255, 50};
constexpr int32_t deleteRed[] = {255, 50, 50};
// The section indexes in the order BuildRows adds them. Section 2 holds the items and needs no
// constant, because its rows do nothing when pressed here.
constexpr int64_t playSection = 0;
constexpr int64_t nameSection = 1;
constexpr int64_t addSection = 3;
constexpr int64_t deleteSection = 4;

ClsPointer<ClsTableHeaderFooterView> EmptyHeader()
{
    return ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false));
}

ClsPointer<ClsTableRowView> ButtonRow(const char* text, const int32_t (&rgb)[3])
{
    auto row = ClsPointer<ClsTableButtonRowView>::FromObject(new ClsTableButtonRowView());
    row->SetText(Text(text));
    row->captionColour.FromRgb(rgb[0], rgb[1], rgb[2]);
    row->selectable = true;
    return row;
}

ClsStackView* MainStack()
{
    ClsInternalView* main = ClsInternalView::Instance();
    return main == nullptr ? nullptr : &main->stackView;
}

} // namespace

// The member picker points back at this page, so the link is cut before teardown.
ClsPlaylistView::~ClsPlaylistView()
{
    picker.pickerTarget = nullptr;
    BeginUpdateAndClear();
    Relayout();
    EndUpdate();
}

void ClsPlaylistView::SetPlaylist(const ClsPointer<ClsPlaylist>& shown, const ClsPointer<ClsChange>& record)
{
    playlist = shown;
    change = record;
    SetTitle(playlist->name);
    BuildRows();
    picker.pickerTarget = this;
    Init();
}

void ClsPlaylistView::BuildRows()
{
    BeginUpdateAndClear();
    AddRow(ButtonRow("Play Playlist", playGreen));
    NewSection();
    SetSectionHeader(EmptyHeader());
    // Kept across rebuilds with what is being typed in it.
    if (nameRow.IsEmpty())
    {
        nameRow = ClsPointer<ClsTableEditRowView>::FromObject(new ClsTableEditRowView());
        nameRow->SetLabel(Text("Name"));
        nameRow->Edit().SetText(playlist->name);
        nameRow->Edit().SetChangeDelay(nameDelayMs);
    }
    AddRow(nameRow);
    NewSection();
    // The header is rebuilt each time and made only when items exist, so an empty playlist has no
    // "Edit" button.
    itemsHeader = {};
    if (playlist->items.count != 0)
    {
        itemsHeader = ClsPointer<ClsTableHeaderButtonView>::FromObject(new ClsTableHeaderButtonView(false, ClsString()));
        itemsHeader->SetText(Text("Items"));
        itemsHeader->SetButton(Text("Edit"), Self(), OpenItemEditor);
        SetSectionHeader(itemsHeader);
        // Rows here are built without the drag glyph; reordering happens only in the item editor.
        for (auto* node = playlist->items.head; node; node = node->next) AddRow(MakePlaylistItemRow(*node->value, false));
    }
    NewSection();
    SetSectionHeader(EmptyHeader());
    for (const char* text : {"Add a song...", "Add an arrangement...", "Add a picture...", "Add a pause"})
    {
        auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
        row->SetText(Text(text));
        row->selectable = true;
        AddRow(row);
    }
    NewSection();
    SetSectionHeader(EmptyHeader());
    AddRow(ButtonRow("Delete Playlist", deleteRed));
    SetSectionFooter(ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(false, false)));
    Relayout();
    EndUpdate();
}

void ClsPlaylistView::RecordChange()
{
    // A failure to record is only reported; the playlist itself has already been handled by the
    // caller.
    if (!change->Record(*playlist))
        ClsMessageView::Show("Error", "%s: %s", playlistRecordFailure, change->error.Text().CStr());
}

bool ClsPlaylistView::StoreName(const ClsString& name)
{
    // A playlist already marked for deletion, or a name equal to the stored one, stores nothing
    // and reports success.
    if (change->change == ClsChange::ChangeDelete || name.Equals(playlist->name)) return true;
    // The old name is restored when storing fails, so memory keeps matching the database.
    const ClsString before = playlist->name;
    playlist->name = name;
    const auto store = [&]
    {
        if (playlist->Update()) return true;
        ClsMessageView::Show("Error", "Failed to update Playlist.");
        return false;
    };
    if (!StoreRecorded(*change, *playlist, playlistRecordFailure, store))
    {
        playlist->name = before;
        return false;
    }
    // The title follows the stored name.
    return SetTitle(name);
}

void ClsPlaylistView::StoreEdits()
{
    // The name is stored first; the item editor's working copy is stored only while that editor is
    // open.
    if (!nameRow.IsEmpty()) StoreName(nameRow->Edit().GetText());
    if (editorOpen) SaveEditor();
}

bool ClsPlaylistView::SaveEditor()
{
    // An unmodified editor counts as saved.
    if (!itemEditor.Modified()) return true;
    if (itemEditor.SaveItems()) return true;
    ClsMessageView::Show("Error", "Failed to save playlist.");
    return false;
}

bool ClsPlaylistView::OnRowChanged(int64_t section, int64_t, int64_t)
{
    // Only changes in the name row are stored here.
    if (section == nameSection) StoreEdits();
    return true;
}

bool ClsPlaylistView::OnRowSelected(int64_t section, int64_t row, int64_t)
{
    if (section == playSection) return PlayPlaylist();
    if (section == deleteSection)
    {
        AskDelete();
        return true;
    }
    if (section != addSection) return true;
    switch (row)
    {
    case 0: return OpenPicker(false);
    case 1: return OpenPicker(true);
    case 2: return PushPictureChooser(*this, OnPictureChosen);
    case 3: return AddItem(NewPlaylistItem(*playlist), "Failed to insert pause.");
    default: return true;
    }
}

bool ClsPlaylistView::CanPlay(const ClsPlaylistItem& item)
{
    // Items without a loaded arrangement (pictures, pauses and "(Unavailable)" songs) are passed
    // on.
    if (item.arrangement.IsEmpty()) return true;
    // A song that is already known to be missing is left out without loading anything.
    if (!item.arrangement->song->downloaded) return false;
    const ClsPointer<ClsArrangement> full = LoadArrangementForScreen(item.arrangement->id);
    if (full.IsEmpty() || full->song.IsEmpty()) return false;
    ClsSong& song = *full->song;
    // When all the song's audio files are in the content folder, the item plays.
    if (song.HasAllAudioFiles(ContentFolder())) return true;
    // Otherwise the song is marked as not downloaded in the database and in memory, and a
    // data-changed notice goes out. A failed database write is only reported.
    if (!song.StoreDownloaded(false))
        ClsMessageView::Show("Error", "Failed to mark \"%s\" as not downloaded: %s", song.title.CStr(),
                             song.error.Text().CStr());
    item.arrangement->song->downloaded = false;
    ClsDataManager::Instance()->NotifyDataChanged();
    return false;
}

bool ClsPlaylistView::PlayPlaylist()
{
    ClsInternalView* main = ClsInternalView::Instance();
    if (main == nullptr) return true;
    // Pending name and item edits are stored before the items are read.
    StoreEdits();
    ClsList<ClsPointer<ClsPlaylistItem>> taken;
    bool complete = true;
    for (auto* node = playlist->items.head; node; node = node->next)
    {
        if (CanPlay(*node->value))
            taken.Append(node->value);
        else
            complete = false;
    }
    // The change is recorded only when at least one item is queued.
    if (taken.count != 0) RecordChange();
    if (!complete)
        ClsMessageView::Show("Songs",
                             "Not all songs are available. Please download any again from the Lumivox store.");
    // The playing screen queues them as it queues any playlist: joining a
    // service that runs (a song plays, a picture or a pause shows) instead of
    // replacing it, and naming the songs it has to leave out, such as an
    // "(Unavailable)" one, which would otherwise go missing unsaid.
    if (!main->playingView.QueuePlaylist(taken))
    {
        ClsMessageView::Show("Error", "Failed to queue the playlist.");
        return false;
    }
    // On success the pager shows the right-hand page.
    main->pager.ShowRightPage(Self());
    return true;
}

bool ClsPlaylistView::AddItem(const ClsPointer<ClsPlaylistItem>& item, const char* failure)
{
    // The item is appended before storing, so the recorded playlist includes it. It is removed
    // again if storing fails, keeping the list in step with the database.
    playlist->items.Append(item);
    const auto store = [&]
    {
        if (item->Insert()) return true;
        ClsMessageView::Show("Error", "%s", failure);
        return false;
    };
    if (!StoreRecorded(*change, *playlist, playlistRecordFailure, store))
    {
        playlist->items.Remove(item);
        return false;
    }
    // Rebuilt so the new item row shows under the "Items" header.
    BuildRows();
    return true;
}

bool ClsPlaylistView::OpenPicker(bool arrangements)
{
    ClsStackView* stack = MainStack();
    if (stack == nullptr) return true;
    // The shared picker's mode and title are reset on each opening, then its rows are rebuilt.
    picker.subList = false;
    picker.arrangementsMode = arrangements;
    picker.SetTitle(Text(arrangements ? "Choose arrangement..." : "Choose song..."));
    picker.BuildRows();
    picker.Init();
    return stack->PushModal(ClsPointer<ClsStackableView>::FromUnowned(&picker),
                            ClsPointer<ClsStackableView>::FromUnowned(this));
}

void ClsPlaylistView::OnSongChosen(const ClsPointer<ClsArrangementSimple>& arrangement)
{
    // Pending name and item edits are stored before the song is added.
    StoreEdits();
    ClsPointer<ClsPlaylistItem> item = NewPlaylistItem(*playlist);
    item->idArrangement = arrangement->id;
    item->arrangement = arrangement;
    AddItem(item, "Failed to insert playlist item.");
    // The stack is popped whether or not the item was stored.
    if (ClsStackView* stack = MainStack()) stack->Pop(Self());
}

bool ClsPlaylistView::OnPictureChosen(ClsView* target, const ClsPointer<ClsView>& sender)
{
    auto* view = dynamic_cast<ClsPlaylistView*>(target);
    auto* chooser = dynamic_cast<ClsBackgroundChoiceView*>(sender.Object());
    if (view == nullptr || chooser == nullptr) return true;
    // The new item goes after the existing ones.
    ClsPointer<ClsPlaylistItem> item = NewPlaylistItem(*view->playlist);
    item->background = chooser->chosenPicture;
    item->colourFrom = PackPlaylistColour(chooser->colourFrom);
    item->colourTo = PackPlaylistColour(chooser->colourTo);
    view->AddItem(item, "Failed to insert playlist item.");
    ReturnFromPictureChooser(*chooser, *view);
    return true;
}

// Callback for the header's "Edit" button. It stores pending edits so the editor copies the
// current playlist, prepares the editor on the same playlist and change, and marks it open so
// StoreEdits saves through it.
bool ClsPlaylistView::OpenItemEditor(ClsView* target, const ClsPointer<ClsView>&)
{
    auto* view = dynamic_cast<ClsPlaylistView*>(target);
    ClsStackView* stack = MainStack();
    if (view == nullptr || stack == nullptr) return true;
    view->StoreEdits();
    view->itemEditor.Prepare(view->playlist, view->change);
    view->editorOpen = true;
    return stack->PushModal(ClsPointer<ClsStackableView>::FromUnowned(&view->itemEditor),
                            ClsPointer<ClsStackableView>::FromUnowned(view));
}

bool ClsPlaylistView::OnPageClosed(ClsPointer<ClsView> page)
{
    // Only the closing of the item editor matters here.
    if (page.Object() != &itemEditor) return true;
    editorOpen = false;
    // An unmodified editor needs no store or rebuild. When saving fails, the rows keep their old
    // state.
    if (!itemEditor.Modified()) return true;
    if (!SaveEditor()) return false;
    BuildRows();
    return true;
}

void ClsPlaylistView::AskDelete()
{
    ClsString message;
    message.Format("Are you sure you want to delete the \"%s\" playlist?", playlist->name.CStr());
    auto question = ClsPointer<ClsQuestionView>::FromObject(new ClsQuestionView());
    question->self = question;
    question->SetTitle(Text("Delete Playlist"));
    question->SetMessage(message);
    // "No" has no target, so it only closes the question.
    question->AddButton(Text("No"), ClsPointer<ClsView>(), nullptr, false);
    question->AddButton(Text("Yes"), Self(), DeleteConfirmed, true);
    question->Show();
}

bool ClsPlaylistView::DeleteConfirmed(ClsView* target, const ClsPointer<ClsView>&)
{
    auto* view = dynamic_cast<ClsPlaylistView*>(target);
    if (view == nullptr) return true;
    // Held so the page can still be popped after the deletion.
    const ClsPointer<ClsView> self = view->Self();
    view->SetDirty(true);
    // The deletion and the change that tells the server go together: a
    // playlist gone here alone would stay on the server and on every other
    // computer, and come back with the next full synchronisation.
    ClsChange& change = *view->change;
    const int32_t kind = change.change;
    // The kind is switched to delete only for this Record and restored on failure. After success
    // it stays delete, and StoreName then stores nothing.
    change.change = ClsChange::ChangeDelete;
    ClsDatabase::Instance().ForgetFailure();
    if (!ClsDatabase::Instance().InTransaction(
            [&] { return change.Record(*view->playlist) && view->playlist->Remove(); }))
    {
        change.change = kind;
        ShowStoreFailure("Failed to delete Playlist");
        return false;
    }
    // On success the page leaves its stack.
    if (auto* stack = dynamic_cast<ClsStackView*>(view->parent.Object())) stack->Pop(self);
    return true;
}
