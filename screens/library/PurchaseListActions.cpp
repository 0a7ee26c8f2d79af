// What the operator does with one song of the store list: play it, preview
// it, download it (again), cancel, open its information and "Edit Songs".
#include "foundation/File.h"
#include "library/Song.h"
#include "playback/ArrangementPlayer.h"
#include "playback/PreviewPlayer.h"
#include "screens/library/PurchaseListView.h"
#include "screens/library/SongInUse.h"
#include "screens/library/SongInfoView.h"
#include "screens/operator/InternalView.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"

namespace
{

// The list and the song row of an icon's press; either is null when the
// press does not come from an icon of one of its rows.
struct ClsIconPress
{
    ClsIconPress(ClsView* target, const ClsPointer<ClsView>& sender)
        : list(dynamic_cast<ClsPurchaseListView*>(target)), parent(sender->Parent()),
          row(dynamic_cast<const ClsPurchaseRowView*>(parent.Object()))
    {
    }

    // The full arrangement of the row; empty when none loads.
    ClsPointer<ClsArrangement> LoadArrangement() const
    {
        if (row == nullptr || row->arrangement.IsEmpty()) return ClsPointer<ClsArrangement>();
        return LoadArrangementForScreen(row->arrangement->id);
    }

    ClsPurchaseListView* list;
    // Held so that a rebuild that drops the row leaves it alive until the
    // press is handled.
    ClsPointer<ClsView> parent;
    const ClsPurchaseRowView* row;
};

} // namespace

bool ClsPurchaseListView::EndPreview()
{
    if (previewSongId == 0) return false;
    previewSongId = 0;
    ClsPreviewPlayer::Instance()->Stop();
    return true;
}

bool ClsPurchaseListView::PlaySong(const ClsPurchaseRowView& row)
{
    if (row.arrangement.IsEmpty() || !row.arrangement->song->downloaded) return true;
    const ClsPointer<ClsArrangement> arrangement = LoadArrangementForScreen(row.arrangement->id);
    if (arrangement.IsEmpty() || arrangement->song.IsEmpty()) return true;
    ClsSong& song = *arrangement->song;
    if (song.HasAllAudioFiles(ContentFolder()))
    {
        // A playing screen that refuses the song leaves the operator here.
        ClsInternalView* main = ClsInternalView::Instance();
        if (main == nullptr || !main->playingView.QueueArrangement(arrangement)) return true;
        main->pager.ShowRightPage(Self());
        return true;
    }
    if (!song.StoreDownloaded(false))
        ClsMessageView::Show("Error", "Failed to mark \"%s\" as not downloaded: %s", song.title.CStr(),
                             song.error.Text().CStr());
    ClsDataManager::Instance()->NotifyDataChanged();
    ClsMessageView::Show("Error", "Some songs files are missing. Please download again from the Lumivox store.");
    BuildRows();
    return false;
}

bool ClsPurchaseListView::PlayPreview(ClsView* target, const ClsPointer<ClsView>& sender)
{
    const ClsIconPress press(target, sender);
    if (press.list == nullptr) return true;
    if (ClsArrangementPlayer::Instance()->playing)
    {
        ClsMessageView::Show("Lumivox", "Please stop playback before listening to previews.");
        return false;
    }
    if (press.row == nullptr || press.row->arrangement.IsEmpty()) return true;
    const ClsSongSimple& song = *press.row->arrangement->song;
    ClsPreviewPlayer* preview = ClsPreviewPlayer::Instance();
    preview->onEnded.target = press.list->Self();
    preview->onEnded.function = PreviewEnded;
    // Refused, it has stopped what played before too.
    const bool playing = preview->Play(song.id, song.directory, song.title);
    press.list->previewSongId = playing ? song.id : 0;
    press.list->BuildRows();
    if (!playing) ClsMessageView::Show("Error", "%s", preview->error.CStr());
    return true;
}

bool ClsPurchaseListView::PreviewEnded(ClsView* target, const ClsPointer<ClsView>&)
{
    auto* list = dynamic_cast<ClsPurchaseListView*>(target);
    if (list == nullptr || list->previewSongId == 0) return true;
    list->previewSongId = 0;
    list->BuildRows();
    // A fetched preview that could not be played ends here too.
    const ClsString& error = ClsPreviewPlayer::Instance()->error;
    if (!error.IsEmpty()) ClsMessageView::Show("Error", "%s", error.CStr());
    return true;
}

bool ClsPurchaseListView::StopPreview(ClsView* target, const ClsPointer<ClsView>& sender)
{
    const ClsIconPress press(target, sender);
    if (press.list == nullptr) return true;
    ClsPreviewPlayer::Instance()->Stop();
    press.list->previewSongId = 0;
    press.list->BuildRows();
    return true;
}

bool ClsPurchaseListView::OnShow(bool nowShown)
{
    ClsTableView::OnShow(nowShown);
    // Hidden by a tab switch or a page pushed over it: the preview would go
    // on with nothing on screen to stop it.
    if (!nowShown && EndPreview()) BuildRows();
    return true;
}

bool ClsPurchaseListView::DownloadSong(ClsView* target, const ClsPointer<ClsView>& sender)
{
    const ClsIconPress press(target, sender);
    if (press.list == nullptr) return true;
    const ClsPointer<ClsArrangement> arrangement = press.LoadArrangement();
    if (arrangement.IsEmpty() || arrangement->song.IsEmpty()) return true;
    const ClsSong& song = *arrangement->song;
    if (const char* reason = SongInUseReason(song.id, song.directory))
    {
        ClsMessageView::Show("Error", "Failed to download \"%s\" again: %s.", song.title.CStr(), reason);
        return false;
    }
    // A song on this computer is fetched again whole: a file updated under
    // its old name would otherwise never arrive.
    ClsDownloadManager::Instance()->QueueArrangement(arrangement, press.row->arrangement->song->downloaded);
    press.list->BuildRows();
    return true;
}

bool ClsPurchaseListView::CancelDownload(ClsView* target, const ClsPointer<ClsView>& sender)
{
    const ClsIconPress press(target, sender);
    if (press.list == nullptr) return true;
    ClsDownloadManager::Instance()->CancelSong(press.LoadArrangement());
    press.list->BuildRows();
    return true;
}

void ClsPurchaseListView::OnDownloadProgress(ClsArrangement& arrangement, uint64_t done, uint64_t total)
{
    ClsMap<ClsString, ClsPointer<ClsPurchaseRowView>>::Node* row = nullptr;
    if (arrangement.song.IsEmpty() || total == 0 || !downloadingRows.Find(arrangement.song->directory, row)) return;
    row->value->SetProgress(static_cast<double>(done) / static_cast<double>(total), progressStepMs,
                            static_cast<double>(done + 1) / static_cast<double>(total));
}

bool ClsPurchaseListView::ShowSongInfo(ClsView* target, const ClsPointer<ClsView>& sender)
{
    const ClsIconPress press(target, sender);
    if (press.list == nullptr) return true;
    auto* stack = dynamic_cast<ClsStackView*>(press.list->parent.Object());
    if (stack == nullptr) return true;
    auto info = ClsPointer<ClsSongInfoView>::FromObject(new ClsSongInfoView());
    info->SetArrangement(press.LoadArrangement());
    return stack->Push(info, ClsPointer<ClsStackableView>::FromUnowned(press.list));
}

bool ClsPurchaseListView::EditSongs(ClsView* target, const ClsPointer<ClsView>&)
{
    auto* list = dynamic_cast<ClsPurchaseListView*>(target);
    ClsInternalView* main = ClsInternalView::Instance();
    if (list == nullptr || main == nullptr) return true;
    ClsSongListEditView& editor = list->songEditor;
    editor.SetTitle(ClsString::FromText("Edit Songs"));
    if (editor.Scroll().parent.IsEmpty()) editor.Init();
    editor.BuildRows();
    return main->stackView.PushModal(ClsPointer<ClsStackableView>::FromUnowned(&editor),
                                     ClsPointer<ClsStackableView>::FromUnowned(list));
}
