/*
 * Lists the downloaded default arrangements, each row carrying its arrangement and a red Remove
 * button whose callback targets the edit view. Removal runs in three steps on this view:
 * RemoveSong checks that the song is not in use and stores the arrangement id in pendingRemoval
 * while the question is open; KeepSong clears it; ConfirmRemove takes it and hands it to
 * RemoveAudio. RemoveAudio checks again, deletes the files, clears the downloaded mark and sends
 * the data-changed notice, which comes back here as OnDataChanged and rebuilds the list.
 */
#include "screens/library/SongListEditView.h"

#include "foundation/File.h"
#include "foundation/TextLiteral.h"
#include "library/Song.h"
#include "screens/library/SongInUse.h"
#include "screens/library/SongInfoView.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/Theme.h"

namespace
{

// The red of a button that destroys something.
ClsColour RemoveColour()
{
    ClsColour colour;
    colour.hue = 0;
    colour.saturation = 0.7f;
    colour.value = 0.9f;
    colour.ApplyHsv(0);
    return colour;
}

ClsSongListEditView* EditViewOf(ClsView* target)
{
    return dynamic_cast<ClsSongListEditView*>(target);
}

} // namespace

bool ClsSongListEditRowView::SetUp(const ClsPointer<ClsArrangementSimple>& shown, const ClsPointer<ClsView>& editView,
                                   ClsViewCallbackFunction remove)
{
    arrangement = shown;
    removeButton.LoadFonts();
    removeButton.SetText(Text("Remove"));
    // The button is as wide as its caption plus the dialog margin on both sides; its height stays
    // fixed whatever the caption.
    removeButton.SetSize(removeButton.Caption().Width() + 2 * Theme().dialogButtonMargin, buttonHeight, 0, 0, 0);
    removeButton.SetBackgroundColour(RemoveColour());
    removeButton.SetCallback(editView, remove);
    return AddChild(ClsPointer<ClsView>::FromUnowned(&removeButton));
}

bool ClsSongListEditRowView::Layout(int32_t newWidth, int32_t newHeight)
{
    ClsTableTextRowView::Layout(newWidth, newHeight);
    // The button keeps buttonRightInset from the right edge and is centred vertically, so a row 44
    // high puts its 28-high button at y 8.
    removeButton.SetPosition(newWidth - removeButton.FinalWidth() - buttonRightInset,
                             (newHeight - buttonHeight) / 2, 0, 0, 0);
    return true;
}

void ClsSongListEditView::BuildRows()
{
    BeginUpdateAndClear();
    ClsArrangementSimpleList list;
    list.defaults = true;
    // A failed read is shown, but the rows that did load are still listed.
    if (!list.LoadWithSongs(ClsString(), Text("downloaded=1"), Text("Songs.title, name")))
        ClsMessageView::Show("Error", "Failed to read the downloaded songs: %s", list.error.Text().CStr());
    for (auto* node = list.head; node; node = node->next)
    {
        const ClsPointer<ClsArrangementSimple>& arrangement = node->value;
        auto row = ClsPointer<ClsSongListEditRowView>::FromObject(new ClsSongListEditRowView());
        row->SetText(arrangement->song->title);
        if (!arrangement->song->subtitle.IsEmpty()) row->SetDetailText(arrangement->song->subtitle);
        row->SetUp(arrangement, ClsPointer<ClsView>::FromUnowned(this), RemoveSong);
        AddRow(row);
    }
    auto footer = ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(false, false));
    footer->SetText(Text(" "));
    SetSectionFooter(footer);
    Relayout();
    EndUpdate();
}

void ClsSongListEditView::OnDataChanged()
{
    BuildRows();
}

bool ClsSongListEditView::RemoveSong(ClsView* target, const ClsPointer<ClsView>& sender)
{
    ClsSongListEditView* view = EditViewOf(target);
    // The sender is the Remove button, so its parent is the row holding the arrangement.
    const ClsPointer<ClsView> parent = sender->Parent();
    const auto* row = dynamic_cast<const ClsSongListEditRowView*>(parent.Object());
    if (view == nullptr || row == nullptr || row->Arrangement().IsEmpty()) return true;
    const ClsSongSimple& song = *row->Arrangement()->song;
    // Refusing here means no question is asked and pendingRemoval stays as it was.
    if (const char* reason = SongInUseReason(song.id, song.directory))
    {
        ClsMessageView::Show("Error", "Failed to remove \"%s\": %s.", song.title.CStr(), reason);
        return false;
    }
    // Only the id is kept; RemoveAudio reloads the full arrangement, since a row holds only the
    // simple form.
    view->pendingRemoval = row->Arrangement()->id;
    ClsString message;
    message.Format("Remove the audio files of \"%s\" from this computer? The song can be downloaded again "
                   "from the store.",
                   song.title.CStr());
    auto question = ClsPointer<ClsQuestionView>::FromObject(new ClsQuestionView());
    question->self = question;
    question->SetTitle(Text("Remove Song"));
    question->SetMessage(message);
    question->AddButton(Text("Cancel"), ClsPointer<ClsView>::FromUnowned(view), KeepSong, false);
    question->AddButton(Text("Remove"), ClsPointer<ClsView>::FromUnowned(view), ConfirmRemove, true);
    question->Show();
    return true;
}

bool ClsSongListEditView::KeepSong(ClsView* target, const ClsPointer<ClsView>&)
{
    if (ClsSongListEditView* view = EditViewOf(target)) view->pendingRemoval = 0;
    return true;
}

bool ClsSongListEditView::ConfirmRemove(ClsView* target, const ClsPointer<ClsView>&)
{
    ClsSongListEditView* view = EditViewOf(target);
    if (view == nullptr || view->pendingRemoval == 0) return true;
    // The id is cleared before the removal starts, so a second confirmation finds 0 and does
    // nothing.
    const int64_t arrangementId = std::exchange(view->pendingRemoval, 0);
    view->RemoveAudio(arrangementId);
    return true;
}

void ClsSongListEditView::RemoveAudio(int64_t arrangementId)
{
    const ClsPointer<ClsArrangement> arrangement = LoadArrangementForScreen(arrangementId);
    // The notice rebuilds the list, dropping a row whose arrangement no longer loads.
    if (arrangement.IsEmpty() || arrangement->song.IsEmpty())
    {
        ClsMessageView::Show("Error", "Failed to find the song to remove.");
        ClsDataManager::Instance()->NotifyDataChanged();
        return;
    }
    ClsSong& song = *arrangement->song;
    // The question was open for a while: the song may have been queued since.
    if (const char* reason = SongInUseReason(song.id, song.directory))
    {
        ClsMessageView::Show("Error", "Failed to remove \"%s\": %s.", song.title.CStr(), reason);
        return;
    }
    // Files are deleted before the mark is cleared; if deletion fails the song stays marked as
    // downloaded and no notice is sent.
    if (!song.DeleteAudioFiles(ContentFolder()))
    {
        ClsMessageView::Show("Error", "Failed to delete the audio files of \"%s\".", song.title.CStr());
        return;
    }
    // A failure to store the mark is shown, but the notice still goes out, so the list is rebuilt
    // from what the database now holds.
    if (!song.StoreDownloaded(false))
        ClsMessageView::Show("Error", "Failed to mark \"%s\" as removed: %s", song.title.CStr(), song.error.Text().CStr());
    ClsDataManager::Instance()->NotifyDataChanged();
}
