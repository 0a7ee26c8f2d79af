/*
 * Edits one arrangement section in four table sections, built in this order: name, lyrics per
 * state, vocals, and reset. Name, vocals and reset write at once. A lyric row opens an editor
 * page, whose text is stored when that page closes or before another editor opens. Every write
 * goes through Save. Save runs the store in a transaction, recorded on the arrangement's change
 * when the entry has an arrangement. If the store fails, Save puts back the entry's fields and the
 * page list it touched. For a user-owned arrangement, lyrics go to the entry's overriding pages;
 * otherwise they go to the state's own pages.
 */
#include "screens/library/SectionView.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/Map.h"
#include "foundation/TextLiteral.h"
#include "library/Arrangement.h"
#include "library/ChordNotation.h"
#include "library/LyricParts.h"
#include "screens/library/RecordedEdit.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableButtonRowView.h"
#include "toolkit/TableControlRowView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

// Indexes of the table sections, matching BuildRows' order.
constexpr int64_t nameSection = 0;
constexpr int64_t lyricsSection = 1;
constexpr int64_t vocalsSection = 2;
constexpr int64_t resetSection = 3;
// The lyric editor starts this far down its page.
constexpr int32_t editorTop = 40;
constexpr int32_t vocalsWidth = 100;
// A state this short without words is a lead-in or a turn: no row.
constexpr double shortStateSeconds = 3.0;

// Pages are joined by a blank line. With offsetLine, the page's offset line comes before its
// lyrics; for example, pages A and B give A, a blank line, B's offset line, then B.
void AppendPage(ClsString& text, const ClsPage& page, bool offsetLine)
{
    if (!text.IsEmpty()) text.AppendText("\n\n");
    if (offsetLine) text.Append(LyricOffsetLine(page.offset));
    text.Append(page.lyrics);
}

// The stored text of the state's pages in this entry: its overriding pages
// when it has some for the state, else the state's own.
ClsString StoredText(const ClsArrangementSection& entry, const ClsState& state, bool userOwned)
{
    ClsString text;
    bool overridden = false;
    // Only a user-owned arrangement consults the entry's overriding pages.
    if (userOwned)
        for (const auto* node = entry.overriddenPages.head; node; node = node->next)
        {
            if (node->value->idState != state.id) continue;
            // The first overriding page gets no offset line; each later one does.
            AppendPage(text, *node->value, node != entry.overriddenPages.head);
            overridden = true;
        }
    if (!overridden)
        for (const auto* node = state.pages.head; node; node = node->next)
            AppendPage(text, *node->value, !userOwned && node != state.pages.head);
    return text;
}

ClsString PlainLines(const ClsString& text)
{
    ClsString plain = StripChords(text);
    plain.Trim(true);
    return plain;
}

// The records of a page list as they were, in order and with their rows,
// to put back when an edit of them is not stored.
class ClsPagesAsTheyWere
{
public:
    // records keeps the list's members and order, and rows keeps each page's field values. A store
    // can both change the list and edit pages in place.
    explicit ClsPagesAsTheyWere(ClsPageList& pages) : list(pages), records(pages) { rows.CopyRowsFrom(pages); }

    void PutBack() const
    {
        // Restores membership and order first, then each page's fields pair by pair. rows holds
        // one entry per record, in the same order.
        list = records;
        for (const auto *record = records.head, *row = rows.head; record; record = record->next, row = row->next)
            record->value->CopyRow(*row->value);
    }

private:
    ClsPageList& list;
    const ClsPageList records;
    ClsPageList rows;
};

int32_t ShowChordsSetting()
{
    int32_t shown = 0;
    // A missing setting counts as 0, which hides chords on user-owned arrangements.
    if (!ClsSettings::Instance().GetInt(Text("showChordsInternal"), shown)) shown = 0;
    return shown;
}

} // namespace

ClsLyricEditView::ClsLyricEditView()
{
    // edit is a member, so it is added unowned and removed again in the destructor.
    AddChild(ClsPointer<ClsView>::FromUnowned(&edit));
}

ClsLyricEditView::~ClsLyricEditView()
{
    RemoveChild(ClsPointer<ClsView>::FromUnowned(&edit));
}

bool ClsLyricEditView::Layout(int32_t newWidth, int32_t newHeight)
{
    ClsTableView::Layout(newWidth, newHeight);
    edit.SetPosition(0, editorTop, 0, 0, 0);
    // max keeps the height at zero when the view is shorter than editorTop.
    edit.SetSize(newWidth, std::max(newHeight - editorTop, 0), 0, 0, 0);
    return true;
}

ClsSectionView::~ClsSectionView()
{
    // Clears the rows and relayouts before the members they refer to are destroyed.
    BeginUpdateAndClear();
    Relayout();
    EndUpdate();
}

bool ClsSectionView::UserOwned() const
{
    // An entry with no arrangement counts as not user-owned, so its lyric edits go to the state's
    // pages.
    return section->arrangement != nullptr && section->arrangement->userOwned;
}

ClsString ClsSectionView::ShownName() const
{
    // With neither an own name nor a song section, the empty own name is shown.
    if (!section->name.IsEmpty() || section->section.IsEmpty()) return section->name;
    return section->section->name;
}

bool ClsSectionView::UseSharps() const
{
    const ClsArrangement* arrangement = section->arrangement;
    return arrangement != nullptr && !arrangement->song.IsEmpty() && KeyUsesSharps(arrangement->song->key);
}

void ClsSectionView::SetSection(const ClsPointer<ClsArrangementSection>& shown, const ClsPointer<ClsChange>& record)
{
    section = shown;
    change = record;
    // Dropped so the next BuildRows makes a fresh name row holding this section's name.
    nameRow = {};
    SetTitle(ShownName());
    BuildRows();
    Init();
}

void ClsSectionView::BuildRows()
{
    BeginUpdateAndClear();
    SetSectionHeader(ClsTableHeaderFooterView::Labelled(true, Text("")));
    // Kept across rebuilds with what is being typed in it.
    if (nameRow.IsEmpty())
    {
        nameRow = ClsPointer<ClsTableEditRowView>::FromObject(new ClsTableEditRowView());
        nameRow->SetLabel(Text("Name"));
        // The placeholder shows the name an empty field falls back to.
        if (!section->section.IsEmpty()) nameRow->SetPlaceholder(section->section->name);
        nameRow->Edit().SetText(section->name);
        nameRow->Edit().SetChangeDelay(nameDelayMs);
    }
    AddRow(nameRow);

    NewSection();
    SetSectionHeader(ClsTableHeaderFooterView::Labelled(true, Text("Lyrics")));
    ClsMap<int64_t, ClsPointer<ClsState>> states;
    if (!section->section.IsEmpty()) section->section->CollectStates(states);
    const bool userOwned = UserOwned();
    // Chords always show for an arrangement that is not user-owned; for a user-owned one, only
    // when the setting is nonzero.
    const bool chordsShown = ShowChordsSetting() != 0 || !userOwned;
    for (const auto* node = std::as_const(states).First(); node; node = std::as_const(states).Next(node))
    {
        const ClsPointer<ClsState>& state = node->value;
        const ClsString stored = StoredText(*section, *state, userOwned);
        // For example, a 2.5 s state with no stored text gets no row; a 2.5 s state with words, or
        // a silent 10 s one, still gets one.
        if (state->duration <= shortStateSeconds && stored.IsEmpty()) continue;
        auto row = ClsPointer<ClsLyricsRow>::FromObject(new ClsLyricsRow());
        row->state = state;
        // editText is what the editor opens with and what an edit is compared against. The caption
        // shows it, or the plain words when chords are hidden.
        row->editText = DecodeBracketedChords(stored, UseSharps());
        row->SetText(chordsShown ? row->editText : PlainLines(stored));
        row->SetAccessory(ClsTableTextRowView::accessoryForward);
        row->selectable = true;
        AddRow(row);
    }

    NewSection();
    SetSectionHeader(ClsTableHeaderFooterView::Labelled(true, Text("Vocals")));
    auto vocals = ClsPointer<ClsTableToggleRowView>::FromObject(new ClsTableToggleRowView());
    vocals->SetTitle(Text("Play vocals for this section"));
    vocals->SetToggleWidth(vocalsWidth);
    vocals->SetSegment(0, Text("Off"), Theme().accent);
    vocals->SetSegment(1, Text("On"), Theme().accent);
    // Segment 1 is On.
    vocals->SetSelected(section->playVocals ? 1 : 0);
    AddRow(vocals);
    SetSectionFooter(ClsTableHeaderFooterView::Labelled(
        false, Text("If you change the lyrics you may need to prevent the original vocals from playing.")));

    NewSection();
    SetSectionHeader(ClsTableHeaderFooterView::Labelled(true, Text("")));
    auto reset = ClsPointer<ClsTableButtonRowView>::FromObject(new ClsTableButtonRowView());
    reset->SetText(Text("Reset back to original"));
    reset->captionColour = Theme().accent;
    reset->selectable = true;
    AddRow(reset);
    Relayout();
    EndUpdate();
}

void ClsSectionView::StoreEdits()
{
    // Each store writes only when its text differs from what is held.
    if (!nameRow.IsEmpty()) StoreName(nameRow->Edit().GetText());
    if (!lyricEditor.IsEmpty()) StoreEditedLyrics(lyricEditor->Edit().GetText());
}

void ClsSectionView::StoreEditedLyrics(const ClsString& edited)
{
    ClsPointer<ClsTableRowView> shown;
    // Needs the lyrics section built and editedRow still naming a row there; otherwise nothing is
    // stored.
    if (SectionCount() < 2 || !GetRow(lyricsSection, editedRow, shown)) return;
    auto* row = dynamic_cast<ClsLyricsRow*>(shown.Object());
    // Unchanged text stores nothing and leaves modified alone.
    if (row == nullptr || edited.Equals(row->editText)) return;
    modified = true;
    // editText moves only on success, so a failed text still differs at the next try.
    if (StoreLyrics(*row, edited)) row->editText = edited;
}

bool ClsSectionView::Save(ClsPageList& pages, const std::function<bool()>& store)
{
    ClsArrangementSection row;
    // Taken before the store so a failure can restore the entry's fields.
    row.CopyRow(*section);
    const ClsPagesAsTheyWere kept(pages);
    // An entry of no arrangement has no change to go with its edit.
    const bool stored = section->arrangement == nullptr
                            ? ClsDatabase::Instance().InTransaction(store)
                            : StoreRecorded(*change, *section->arrangement, arrangementRecordFailure, store);
    if (stored) return true;
    // Only an entry with an id gets its fields back; one with id 0 keeps what the store set.
    if (section->id != 0) section->CopyRow(row);
    kept.PutBack();
    return false;
}

bool ClsSectionView::StoreName(const ClsString& name)
{
    // The same name writes nothing and counts as success.
    if (name.Equals(section->name)) return true;
    modified = true;
    const auto store = [&]
    {
        section->name = name;
        if (section->Update()) return true;
        ClsMessageView::Show("Error", "Failed to update Arrangement Section.");
        return false;
    };
    if (!Save(section->overriddenPages, store)) return false;
    // The title follows the stored name, or the song section's name when the name was cleared.
    return SetTitle(ShownName());
}

bool ClsSectionView::OnRowChanged(int64_t tableSection, int64_t row, int64_t)
{
    if (tableSection == nameSection) return StoreName(nameRow->Edit().GetText());
    if (tableSection != vocalsSection) return true;
    ClsPointer<ClsTableRowView> shown;
    if (!GetRow(tableSection, row, shown)) return true;
    auto* toggle = dynamic_cast<ClsTableToggleRowView*>(shown.Object());
    if (toggle == nullptr) return true;
    modified = true;
    const auto store = [&]
    {
        section->playVocals = toggle->Toggle().Selected() == 1;
        if (section->Update()) return true;
        // A failed update of an entry with id 0 is not shown.
        if (section->id != 0) ClsMessageView::Show("Error", "Failed to update Arrangement Section.");
        return false;
    };
    // After a failed save, the toggle shows the restored playVocals again.
    if (!Save(section->overriddenPages, store)) toggle->SetSelected(section->playVocals ? 1 : 0);
    return true;
}

bool ClsSectionView::OnRowSelected(int64_t tableSection, int64_t row, int64_t)
{
    // Lyric rows open the editor and the reset row resets; other rows do nothing on selection.
    if (tableSection == lyricsSection) return OpenLyricEditor(row);
    if (tableSection == resetSection) ResetToOriginal();
    return true;
}

bool ClsSectionView::OpenLyricEditor(int64_t row)
{
    ClsPointer<ClsTableRowView> shown;
    auto* stack = dynamic_cast<ClsStackView*>(parent.Object());
    // The editor is pushed onto the parent stack; without one, selecting does nothing.
    if (stack == nullptr || !GetRow(lyricsSection, row, shown)) return true;
    auto* lyrics = dynamic_cast<ClsLyricsRow*>(shown.Object());
    if (lyrics == nullptr) return true;
    // Saves the name and any earlier editor's lyrics before lyricEditor is replaced.
    StoreEdits();
    lyricEditor = ClsPointer<ClsLyricEditView>::FromObject(new ClsLyricEditView());
    lyricEditor->SetTitle(Title().Text());
    lyricEditor->Init();
    lyricEditor->Edit().LoadDefaultFont();
    lyricEditor->Edit().SetMultiLine(true);
    lyricEditor->Edit().SetText(lyrics->editText);
    // Tells StoreEditedLyrics which row the editor's text belongs to.
    editedRow = row;
    return stack->Push(lyricEditor, ClsPointer<ClsStackableView>::FromUnowned(this));
}

void ClsSectionView::ResetToOriginal()
{
    ClsMap<int64_t, ClsPointer<ClsState>> states;
    // Only overriding pages of this section's states are removed below.
    if (!section->section.IsEmpty()) section->section->CollectStates(states);
    const auto store = [&]
    {
        section->name = ClsString();
        section->playVocals = true;
        bool failed = false;
        // next is read first because the node may be removed from the list.
        for (auto* node = section->overriddenPages.head; node;)
        {
            auto* next = node->next;
            const ClsPointer<ClsPage> page = node->value;
            if (states.Contains(page->idState))
            {
                if (!page->Remove()) failed = true;
                section->overriddenPages.Remove(page);
            }
            node = next;
        }
        if (!section->Update()) failed = true;
        if (failed && section->id != 0) ClsMessageView::Show("Error", "Failed to update Arrangement Section.");
        return !failed;
    };
    // The result is not used: on failure Save has put the rows back, and the rebuild shows what is
    // held.
    Save(section->overriddenPages, store);
    // The name row survives rebuilds, so its text must be reset here.
    nameRow->Edit().SetText(section->name);
    SetTitle(ShownName());
    BuildRows();
    // Set even when the store failed.
    modified = true;
}

bool ClsSectionView::OnPageClosed(ClsPointer<ClsView> page)
{
    // Only the lyric editor's closing stores anything.
    if (page.IsEmpty() || page.Object() != lyricEditor.Object()) return true;
    StoreEditedLyrics(lyricEditor->Edit().GetText());
    // Released before the rebuild so a later StoreEdits does not store this text again.
    lyricEditor = {};
    BuildRows();
    return true;
}

bool ClsSectionView::StoreLyrics(const ClsLyricsRow& row, const ClsString& edited)
{
    ClsState& state = *row.state;
    const bool userOwned = UserOwned();
    // The edited text is chord-encoded and split into parts. The parts are then placed against the
    // state's pages and duration, which sets their offsets.
    std::vector<ClsLyricPart> parts = SplitLyricParts(EncodeBracketedChords(edited));
    PlaceLyricParts(parts, state.pages, state.duration);
    ClsPageList& target = userOwned ? section->overriddenPages : state.pages;
    const auto store = [&]
    {
        bool failed = false;
        uint64_t index = 0;
        // This state's pages take the parts in list order. For example, 3 pages and 2 parts update
        // two and remove the third; 1 page and 3 parts update one and insert two.
        for (auto* node = target.head; node;)
        {
            auto* next = node->next;
            const ClsPointer<ClsPage> page = node->value;
            if (page->idState == state.id)
            {
                if (index < parts.size())
                {
                    page->lyrics = parts[index].lyrics;
                    page->offset = parts[index].offset;
                    if (!page->Update()) failed = true;
                    ++index;
                }
                else
                {
                    if (!page->Remove()) failed = true;
                    target.Remove(page);
                }
            }
            node = next;
        }
        for (; index < parts.size(); ++index)
        {
            auto page = ClsPointer<ClsPage>::FromObject(new ClsPage());
            page->idState = state.id;
            // A state's own page belongs to no arrangement section, so it gets 0.
            page->idArrangementSection = userOwned ? section->id : 0;
            page->lyrics = parts[index].lyrics;
            page->offset = parts[index].offset;
            if (!page->Insert()) failed = true;
            target.Add(page);
        }
        // One message covers any failed update, removal or insertion; every step is still tried.
        if (failed) ClsMessageView::Show("Error", "Failed to save the lyrics.");
        return !failed;
    };
    return Save(target, store);
}
