/*
 * Shows one arrangement as a table page whose rows depend on two flags: whether the user owns it
 * and whether the page is temporary. Permanent pages persist each edit through StoreRecorded
 * against the change record the opener supplied. Temporary pages store nothing and instead apply
 * pitch and tempo to the player while this arrangement is displayed. Name, slider, background,
 * section-order and delete edits update the arrangement object first and then save. BuildRows
 * rebuilds the whole table after edits that change its rows and each time the page is shown.
 * StoreEdits flushes pending edits before any navigation to section pages or the section editor.
 */
#include "screens/library/ArrangementView.h"

#include "data/Database.h"
#include "foundation/File.h"
#include "foundation/TextLiteral.h"
#include "library/ChordNotation.h"
#include "library/Playlist.h"
#include "library/Song.h"
#include "net/DataManager.h"
#include "playback/ArrangementSettings.h"
#include "playback/BackgroundView.h"
#include "playback/MultiPlayer.h"
#include "screens/library/BackgroundChoiceView.h"
#include "screens/library/DisplaySettingsView.h"
#include "screens/library/PlaylistItemRows.h"
#include "screens/library/RecordedEdit.h"
#include "screens/library/StoreFailure.h"
#include "screens/operator/InternalView.h"
#include "screens/operator/PlayingListRowView.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableButtonRowView.h"
#include "toolkit/TableGenericRowView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/Theme.h"

#include <cmath>

namespace
{

// RGB caption colours for the play and delete buttons.
constexpr int32_t playGreen[] = {50, 255, 50};
constexpr int32_t deleteRed[] = {255, 50, 50};
constexpr int32_t sliderWidth = 220;
// Slider ranges in whole steps: semitones for transpose, capo positions for capo and percent for
// tempo. RoundStep snaps the slider's value to these steps.
constexpr double transposeMin = -3, transposeMax = 3;
constexpr double capoMin = 0, capoMax = 9;
constexpr double tempoMin = -10, tempoMax = 50;
// 300 by 169 keeps the background preview close to 16:9.
constexpr int32_t previewWidth = 300;
constexpr int32_t previewHeight = 169;

constexpr const char* transposeFooter =
    "It is highly recommended to keep the song in the original key as this is the best for congregational "
    "worship.\n\nHowever the key can be changed here if being used in all female or all male groups.";
// TransposeFooter appends one of these two notes depending on the audio engine choice.
constexpr const char* twoSemitones =
    "\n\nPlease note that the vocals only play two semitones either side of the original key.";
constexpr const char* oneSemitone =
    "\n\nPlease note that the vocals only play one semitone either side of the original key.";
constexpr const char* capoFooter = "This changes key in which chords are displayed only";
constexpr const char* temporaryFooter = "Changes made here are temporary. To make permanent changes please use the "
                                        "main 'Arrangements' screen.";

ClsPointer<ClsTableHeaderFooterView> Header(const char* text)
{
    auto header = ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false));
    header->SetText(Text(text));
    return header;
}

ClsPointer<ClsTableHeaderFooterView> Footer(const ClsString& text)
{
    auto footer = ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(false, false));
    footer->SetText(text);
    return footer;
}

// Button rows are selectable and carry a tag that OnRowSelected switches on.
ClsPointer<ClsTableButtonRowView> ButtonRow(const char* text, int32_t tag)
{
    auto row = ClsPointer<ClsTableButtonRowView>::FromObject(new ClsTableButtonRowView());
    row->SetText(Text(text));
    row->selectable = true;
    row->tag = tag;
    return row;
}

ClsPointer<ClsTableButtonRowView> ButtonRow(const char* text, int32_t tag, const int32_t (&rgb)[3])
{
    auto row = ButtonRow(text, tag);
    row->captionColour.FromRgb(rgb[0], rgb[1], rgb[2]);
    return row;
}

// The key shifted by the semitones, spelt as the key itself is.
ClsString ShiftedKey(const ClsString& key, int32_t shift)
{
    return DecodeChordNotes(EncodeChordNotes(key), shift, KeyUsesSharps(key));
}

} // namespace

ClsArrangementView::~ClsArrangementView()
{
    BeginUpdateAndClear();
    Relayout();
    EndUpdate();
}

// %+d always shows the sign: pitch 2 gives "+2 [key two semitones up]", and pitch 0 gives
// "Original [key]".
ClsString ClsArrangementView::FormatTransposeLabel(const ClsString& key, int32_t pitch)
{
    ClsString label;
    if (pitch == 0)
        label.Format("Original [%s]", ShiftedKey(key, 0).CStr());
    else
        label.Format("%+d [%s]", pitch, ShiftedKey(key, pitch).CStr());
    return label;
}

ClsString ClsArrangementView::FormatCapoLabel(const ClsString& key, int32_t pitch, int32_t capo)
{
    ClsString label;
    // The chord key is shifted by the pitch and then down by the capo. Pitch +2 with capo 3 shows
    // the key shifted by -1.
    label.Format("%d [%s]", capo, ShiftedKey(key, pitch - capo).CStr());
    return label;
}

ClsString ClsArrangementView::FormatTempoLabel(int32_t tempo)
{
    if (tempo == 0) return Text("Original");
    ClsString label;
    // For example, 15 gives "+15%" and -10 gives "-10%".
    label.Format("%+d%%", tempo);
    return label;
}

int32_t ClsArrangementView::RoundStep(double value)
{
    // Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, and 0.4 or -0.4 give 0.
    return static_cast<int32_t>(value > 0 ? value + 0.5 : value - 0.5);
}

ClsArrangementPlayer& ClsArrangementView::Player()
{
    // Falls back to the shared player instance when no player was set on this page.
    return player != nullptr ? *player : *ClsArrangementPlayer::Instance();
}

const ClsString& ClsArrangementView::SongKey() const
{
    // A static empty string lets a song-less arrangement still return a reference.
    static const ClsString none;
    return arrangement->song.IsEmpty() ? none : arrangement->song->key;
}

void ClsArrangementView::SetArrangement(const ClsPointer<ClsArrangement>& shown, const ClsPointer<ClsChange>& record,
                                        bool isTemporary)
{
    // Must run before the page is used, since BuildRows and Save dereference arrangement and
    // change.
    arrangement = shown;
    change = record;
    temporary = isTemporary;
    SetTitle(arrangement->name);
    BuildRows();
    Init();
}

void ClsArrangementView::BuildRows()
{
    const bool owned = arrangement->userOwned;
    BeginUpdateAndClear();
    // Reset so they never point at rows from the previous build. AddSlider and AddSectionRows set
    // them again only if their sections are built.
    capoRow = {};
    sectionsHeader = {};
    bool first = true;
    // Opens a new table section before every group except the first, so the call order below is
    // the section order.
    auto section = [&]
    {
        if (!first) NewSection();
        first = false;
    };
    // An owned permanent page shows play, name, sections, sliders, background, delete and an empty
    // last section. An unowned permanent page shows play, sections and unused sections. A
    // temporary page shows sliders, background and an empty last section.
    if (!temporary)
    {
        section();
        AddPlayRows(owned);
        if (owned)
        {
            section();
            AddNameRow();
        }
        section();
        AddSectionRows(owned);
    }
    if (owned || temporary)
    {
        const int32_t pitch = arrangement->pitchChange;
        section();
        AddSlider("Transpose (Music Key)", tagTranspose, transposeMin, transposeMax, pitch,
                  FormatTransposeLabel(SongKey(), pitch), TransposeFooter());
        section();
        AddSlider("Guitar Capo (Displayed Key)", tagCapo, capoMin, capoMax, arrangement->capoPosition,
                  FormatCapoLabel(SongKey(), pitch, arrangement->capoPosition), Text(capoFooter));
        section();
        AddSlider("Tempo", tagTempo, tempoMin, tempoMax, arrangement->tempoChange,
                  FormatTempoLabel(arrangement->tempoChange), ClsString());
        section();
        AddBackgroundRows();
    }
    if (owned && !temporary)
    {
        section();
        SetSectionHeader(Header(""));
        AddRow(ButtonRow("Delete Arrangement", tagDelete, deleteRed));
    }
    if (!owned && !temporary)
    {
        section();
        AddUnusedRows();
    }
    else
        section();
    // Temporary pages end with the note that their changes are temporary. Other pages get a
    // one-space footer.
    SetSectionFooter(Footer(temporary ? Text(temporaryFooter) : Text(" ")));
    Relayout();
    EndUpdate();
}

void ClsArrangementView::AddPlayRows(bool owned)
{
    SetSectionHeader(Header(""));
    AddRow(ButtonRow(owned ? "Play Arrangement" : "Play Song", tagPlay, playGreen));
}

void ClsArrangementView::AddNameRow()
{
    SetSectionHeader(Header(""));
    // Created once and reused across rebuilds, so text typed but not yet stored survives a
    // BuildRows. Its change reports are delayed by nameDelayMs.
    if (nameRow.IsEmpty())
    {
        nameRow = ClsPointer<ClsTableEditRowView>::FromObject(new ClsTableEditRowView());
        nameRow->SetLabel(Text("Name"));
        nameRow->Edit().SetText(arrangement->name);
        nameRow->Edit().SetChangeDelay(nameDelayMs);
        nameRow->tag = tagName;
    }
    AddRow(nameRow);
}

void ClsArrangementView::AddSectionRows(bool owned)
{
    auto header = ClsPointer<ClsTableHeaderButtonView>::FromObject(new ClsTableHeaderButtonView(false, ClsString()));
    header->SetText(Text("Sections"));
    // Only owned arrangements get the Edit button, which opens the section editor.
    if (owned) header->SetButton(Text("Edit"), Self(), OnEditSections);
    SetSectionHeader(header);
    sectionsHeader = header;
    for (auto* node = arrangement->sections.head; node; node = node->next)
    {
        auto row = ClsPointer<ClsPlayingListRowView>::FromObject(new ClsPlayingListRowView());
        // Each row keeps its arrangement section, which OnRowSelected passes to OpenSection.
        row->ConstructForSection(arrangement, node->value);
        row->SetAccessory(1);
        row->tag = tagSection;
        row->selectable = true;
        AddRow(row);
    }
}

void ClsArrangementView::AddUnusedRows()
{
    auto header = ClsPointer<ClsTableHeaderButtonView>::FromObject(new ClsTableHeaderButtonView(false, ClsString()));
    header->SetText(Text("Unused Sections"));
    SetSectionHeader(header);
    for (auto* node = arrangement->unusedSections.head; node; node = node->next)
    {
        auto row = ClsPointer<ClsPlayingListRowView>::FromObject(new ClsPlayingListRowView());
        // Unused-section rows keep the song section. Selecting one builds a fresh entry from it.
        row->ConstructForExtraSection(arrangement, node->value);
        row->SetAccessory(1);
        row->tag = tagUnusedSection;
        row->selectable = true;
        AddRow(row);
    }
}

bool ClsArrangementView::OnShow(bool nowShown)
{
    ClsTableView::OnShow(nowShown);
    // Rebuilt on each showing, so edits made on pages pushed above appear.
    if (nowShown) BuildRows();
    return true;
}

ClsString ClsArrangementView::TransposeFooter()
{
    ClsString text = Text(transposeFooter);
    // Engine choice 1 gets the two-semitone note; any other value gets the one-semitone note.
    text.Append(Text(Player().Audio().EngineChoice() == 1 ? twoSemitones : oneSemitone));
    return text;
}

void ClsArrangementView::AddSlider(const char* header, int32_t tag, double min, double max, int32_t value,
                                   const ClsString& label, const ClsString& footer)
{
    SetSectionHeader(Header(header));
    auto row = ClsPointer<ClsTableSliderRowView>::FromObject(new ClsTableSliderRowView());
    row->SetControlWidth(sliderWidth);
    row->Slider().SetRange(min, max);
    row->SetValue(value);
    row->SetTitle(label);
    row->tag = tag;
    AddRow(row);
    // Kept so a transpose change can relabel the capo row as well.
    if (tag == tagCapo) capoRow = row;
    // An empty footer adds none, which is why the tempo section has no footer.
    if (!footer.IsEmpty()) SetSectionFooter(Footer(footer));
}

void ClsArrangementView::AddBackgroundRows()
{
    SetSectionHeader(Header("Background"));
    ClsString background = arrangement->background;
    int32_t from = arrangement->colourFrom;
    int32_t to = arrangement->colourTo;
    // An empty background with both colours 0 means the arrangement follows the app-wide settings.
    // The preview then shows those settings, and no "Use default" row is offered.
    const bool useDefault = background.IsEmpty() && from == 0 && to == 0;
    if (useDefault)
    {
        background = StringSetting("background");
        from = IntSetting("colourFrom", 0);
        to = IntSetting("colourTo", 0);
    }
    auto preview = ClsPointer<ClsBackgroundView>::FromObject(new ClsBackgroundView());
    preview->SetSize(previewWidth, previewHeight, 0, 0, 0);
    // Without a picture, the preview is a gradient between the two packed colours.
    if (background.IsEmpty())
    {
        const ClsColour3 first = ClsDisplaySettingsView::UnpackColour(from);
        const ClsColour3 second = ClsDisplaySettingsView::UnpackColour(to);
        preview->Clear();
        preview->SetGradient(first.data(), second.data());
    }
    else
        preview->SetMedia(background);
    auto row = ClsPointer<ClsTableGenericRowView>::FromObject(new ClsTableGenericRowView());
    row->SetView(preview);
    row->SetAccessory(1);
    row->selectable = true;
    row->tag = tagBackground;
    AddRow(row);
    if (useDefault) return;
    auto reset = ButtonRow("Use default", tagUseDefault);
    reset->captionColour = Theme().accent;
    AddRow(reset);
}

void ClsArrangementView::RefreshPlayer()
{
    // Used where the player must pick up key, background or credit changes directly, as on
    // temporary pages.
    ClsArrangementPlayer& shown = Player();
    shown.UpdateKey();
    shown.UpdateBackground();
    shown.UpdateCredits();
}

bool ClsArrangementView::Save()
{
    // Temporary pages never store anything; only the player is refreshed.
    if (temporary)
    {
        RefreshPlayer();
        return true;
    }
    const auto store = [&]
    {
        if (arrangement->Update()) return true;
        ClsMessageView::Show("Error", "Failed to update Arrangement.");
        return false;
    };
    return StoreRecorded(*change, *arrangement, arrangementRecordFailure, store);
}

bool ClsArrangementView::StoreName(const ClsString& name)
{
    // Skipped on temporary pages, once the change is marked for deletion, and when the name is
    // unchanged.
    if (temporary || change->change == ClsChange::ChangeDelete || name.Equals(arrangement->name)) return true;
    const ClsString before = arrangement->name;
    arrangement->name = name;
    // The old name is restored if saving fails, so the object keeps the name that was stored.
    if (!Save())
    {
        arrangement->name = before;
        return false;
    }
    return SetTitle(name);
}

// Flushes the pending name, the section order while the editor is open, and the open section page.
// Called before navigating away so nothing pending is lost.
void ClsArrangementView::StoreEdits()
{
    if (!nameRow.IsEmpty()) StoreName(nameRow->Edit().GetText());
    if (sectionEditorOpen) SaveSectionOrder();
    if (!openSectionView.IsEmpty()) openSectionView->StoreEdits();
}

bool ClsArrangementView::OnRowChanged(int64_t section, int64_t row, int64_t)
{
    ClsPointer<ClsTableRowView> changed;
    if (!GetRow(section, row, changed)) return true;
    // Name edits arrive after the edit's change delay and are stored through StoreEdits.
    if (changed->tag == tagName) StoreEdits();
    // Any slider row goes to ChangeSlider, which then dispatches on its tag.
    if (auto* slider = dynamic_cast<ClsTableSliderRowView*>(changed.Object())) ChangeSlider(*slider);
    return true;
}

bool ClsArrangementView::Displayed()
{
    // Compares object identity, not content.
    return Player().DisplayedSelection().arrangement.Object() == arrangement.Object();
}

void ClsArrangementView::ChangePitch(int32_t pitch)
{
    arrangement->pitchChange = pitch;
    // A permanent page saves the change. A temporary page shifts the player's current chain only
    // when this arrangement is the one displayed.
    if (!temporary)
        Save();
    else if (Displayed())
    {
        Player().Audio().ShiftCurrentChain(pitch);
        RefreshPlayer();
    }
}

void ClsArrangementView::ChangeTempo(int32_t tempo)
{
    arrangement->tempoChange = tempo;
    if (!temporary)
        Save();
    else if (Displayed())
        Player().Audio().RetimeCurrentChain(tempo);
}

void ClsArrangementView::ChangeSlider(ClsTableSliderRowView& row)
{
    // The slider value snaps to a whole step, so 1.6 becomes 2. The final SetValue moves the
    // slider onto that step.
    const int32_t value = RoundStep(row.Slider().Value());
    ClsArrangement& shown = *arrangement;
    switch (row.tag)
    {
    case tagTranspose:
        // Saves only on a real change, but the labels are refreshed every time.
        if (value != shown.pitchChange) ChangePitch(value);
        row.SetTitle(FormatTransposeLabel(SongKey(), value));
        // The capo label depends on the pitch, so it is relabelled here too.
        if (!capoRow.IsEmpty()) capoRow->SetTitle(FormatCapoLabel(SongKey(), value, shown.capoPosition));
        break;
    case tagCapo:
        if (value != shown.capoPosition)
        {
            shown.capoPosition = value;
            // On a temporary page Save only refreshes the player, which picks up the new displayed
            // key.
            Save();
        }
        row.SetTitle(FormatCapoLabel(SongKey(), shown.pitchChange, value));
        break;
    case tagTempo:
        if (value != shown.tempoChange) ChangeTempo(value);
        row.SetTitle(FormatTempoLabel(value));
        break;
    default:
        break;
    }
    row.SetValue(value);
}

bool ClsArrangementView::OnRowSelected(int64_t section, int64_t row, int64_t)
{
    ClsPointer<ClsTableRowView> selected;
    if (!GetRow(section, row, selected)) return true;
    switch (selected->tag)
    {
    case tagPlay: return Play();
    case tagSection:
        return OpenSection(static_cast<ClsPlayingListRowView&>(*selected).arrangementSection);
    case tagUnusedSection:
    {
        // A fresh entry for the chosen song section with vocals on, pointing at this arrangement.
        // It is not added to the arrangement's sections.
        auto entry = ClsPointer<ClsArrangementSection>::FromObject(new ClsArrangementSection());
        entry->playVocals = true;
        entry->arrangement = arrangement.Object();
        entry->section = static_cast<ClsPlayingListRowView&>(*selected).songSection;
        return OpenSection(entry);
    }
    case tagBackground: return PushPictureChooser(*this, OnBackgroundChosen);
    case tagUseDefault: return UseDefaultBackground();
    case tagDelete:
        AskDelete();
        return true;
    default: return true;
    }
}

bool ClsArrangementView::Play()
{
    // An arrangement with no song has nothing to play.
    if (arrangement->song.IsEmpty()) return true;
    ClsSong& song = *arrangement->song;
    if (!song.downloaded)
    {
        ClsMessageView::Show("Songs", "Please download this song again from the Lumivox store.");
        return false;
    }
    // When audio files are missing, the song is marked not downloaded and data listeners are
    // notified before the user is asked to download again.
    if (!song.HasAllAudioFiles(ContentFolder()))
    {
        if (!song.StoreDownloaded(false))
            ClsMessageView::Show("Error", "Failed to mark \"%s\" as not downloaded: %s", song.title.CStr(),
                                 song.error.Text().CStr());
        ClsDataManager::Instance()->NotifyDataChanged();
        ClsMessageView::Show("Error",
                             "Some songs files are missing. Please download again from Lumivox store.");
        return false;
    }
    // Pending edits are stored before queueing so the player gets the latest state.
    StoreEdits();
    ClsInternalView* main = ClsInternalView::Instance();
    // If queueing fails, the page stays where it is.
    if (main == nullptr || !main->playingView.QueueArrangement(arrangement)) return true;
    main->pager.ShowRightPage(Self());
    return true;
}

bool ClsArrangementView::UseDefaultBackground()
{
    arrangement->background = ClsString();
    arrangement->colourFrom = 0;
    arrangement->colourTo = 0;
    Save();
    BuildRows();
    return true;
}

bool ClsArrangementView::OnBackgroundChosen(ClsView* target, const ClsPointer<ClsView>& sender)
{
    auto* view = dynamic_cast<ClsArrangementView*>(target);
    auto* chooser = dynamic_cast<ClsBackgroundChoiceView*>(sender.Object());
    if (view == nullptr || chooser == nullptr) return true;
    ClsArrangement& shown = *view->arrangement;
    shown.background = chooser->chosenPicture;
    // The chooser's colours are packed in the playlist format that AddBackgroundRows later
    // unpacks.
    shown.colourFrom = PackPlaylistColour(chooser->colourFrom);
    shown.colourTo = PackPlaylistColour(chooser->colourTo);
    view->Save();
    ReturnFromPictureChooser(*chooser, *view);
    // Rebuilt so the preview and the "Use default" row reflect the new choice.
    view->BuildRows();
    return true;
}

void ClsArrangementView::AskDelete()
{
    ClsString message;
    message.Format("Are you sure you want to delete the \"%s\" arrangement?", arrangement->name.CStr());
    auto question = ClsPointer<ClsQuestionView>::FromObject(new ClsQuestionView());
    question->self = question;
    question->SetTitle(Text("Delete Arrangement"));
    question->SetMessage(message);
    question->AddButton(Text("No"), Self(), OnDeleteCancelled, false);
    question->AddButton(Text("Yes"), Self(), OnDeleteConfirmed, true);
    question->Show();
}

bool ClsArrangementView::OnDeleteConfirmed(ClsView* target, const ClsPointer<ClsView>&)
{
    auto* view = dynamic_cast<ClsArrangementView*>(target);
    if (view == nullptr) return true;
    // Taken before the removal so the page can still be popped afterwards.
    const ClsPointer<ClsView> self = view->Self();
    view->SetDirty(true);
    ClsChange& change = *view->change;
    // The original kind is kept so it can be restored if the removal fails. recordRemoval marks
    // the change as a delete just before recording it.
    const int32_t kind = change.change;
    const auto recordRemoval = [&]
    {
        change.change = ClsChange::ChangeDelete;
        return change.Record(*view->arrangement);
    };
    ClsDatabase::Instance().ForgetFailure();
    if (!RemoveArrangementRecorded(*view->arrangement, recordRemoval))
    {
        // Restoring the kind keeps later edits working, since StoreName skips a change marked for
        // deletion.
        change.change = kind;
        ShowStoreFailure("Failed to delete Arrangement");
        return false;
    }
    // On success the page pops itself off the stack that holds it.
    if (auto* stack = dynamic_cast<ClsStackView*>(view->parent.Object())) stack->Pop(self);
    return true;
}

bool ClsArrangementView::OnDeleteCancelled(ClsView* target, const ClsPointer<ClsView>&)
{
    if (target != nullptr) target->SetDirty(true);
    return true;
}

bool ClsArrangementView::OpenSection(const ClsPointer<ClsArrangementSection>& entry)
{
    auto* stack = dynamic_cast<ClsStackView*>(parent.Object());
    // Without a stack parent or an entry, nothing opens.
    if (stack == nullptr || entry.IsEmpty()) return true;
    StoreEdits();
    auto page = ClsPointer<ClsSectionView>::FromObject(new ClsSectionView());
    page->SetSection(entry, change);
    // Kept so StoreEdits and OnPageClosed can reach the open section page.
    openSectionView = page;
    return stack->Push(page, ClsPointer<ClsStackableView>::FromUnowned(this));
}

bool ClsArrangementView::OnEditSections(ClsView* target, const ClsPointer<ClsView>&)
{
    auto* view = dynamic_cast<ClsArrangementView*>(target);
    ClsInternalView* main = ClsInternalView::Instance();
    if (view == nullptr || main == nullptr) return true;
    view->StoreEdits();
    view->sectionEditor.Prepare(view->arrangement);
    // While this flag is set, StoreEdits saves the editor's section order.
    view->sectionEditorOpen = true;
    return main->stackView.PushModal(ClsPointer<ClsStackableView>::FromUnowned(&view->sectionEditor),
                                     ClsPointer<ClsStackableView>::FromUnowned(view));
}

bool ClsArrangementView::SaveSectionOrder()
{
    // Nothing is stored when the editor reports no changes.
    if (!sectionEditor.Modified()) return true;
    ClsArrangement& working = sectionEditor.WorkingCopy();
    // An order the arrangement does not accept as playable is rejected before anything is stored.
    if (!arrangement->IsPlayableSectionOrder(working.sections))
    {
        ClsMessageView::Show("Error", "Failed to save arrangement.");
        return false;
    }
    const auto store = [&]
    {
        if (arrangement->UpdateFrom(working)) return true;
        ClsMessageView::Show("Error", "Failed to update arrangement correctly");
        ClsMessageView::Show("Error", "Failed to save arrangement.");
        return false;
    };
    // The working copy is what is stored, so its state is the change's.
    if (!StoreRecorded(*change, working, arrangementRecordFailure, store)) return false;
    // Stored: the editor's next round starts from here.
    arrangement->Assign(working);
    // Cleared so the next StoreEdits does not store the same order again.
    sectionEditor.ClearModified();
    return true;
}

void ClsArrangementView::CloseSectionPage()
{
    const ClsPointer<ClsSectionView> closed = openSectionView;
    // Cleared before storing, so a StoreEdits run during the store no longer reaches this page.
    // The local pointer keeps the page in hand.
    openSectionView = {};
    closed->StoreEdits();
    // Rows are rebuilt only if the section page changed something.
    if (closed->Modified()) BuildRows();
}

bool ClsArrangementView::OnPageClosed(ClsPointer<ClsView> page)
{
    if (page.Object() == &sectionEditor)
    {
        // The flag is cleared first so StoreEdits stops saving the order. Modified is read before
        // SaveSectionOrder clears it, so the rows are rebuilt only after a successful save of real
        // changes.
        sectionEditorOpen = false;
        const bool modified = sectionEditor.Modified();
        if (SaveSectionOrder() && modified) BuildRows();
        return true;
    }
    if (!openSectionView.IsEmpty() && page.Object() == openSectionView.Object()) CloseSectionPage();
    return true;
}
