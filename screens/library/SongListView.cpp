/*
 * Shows downloaded default arrangements, or in arrangementsMode the user's arrangements, either as
 * a flat list filtered by a search field or, when Grouped() holds, as one row per key or theme
 * that opens a sub-list. The table keeps three sections whose order the handlers rely on: 0 for
 * the search controls (left empty in a sub-list), 1 for the rows, 2 for a blank trailer. Typing
 * and segment changes go through searchDelay and posted messages, so filtering happens after a
 * pause and rebuilds happen outside the row callback. A chosen arrangement goes to pickerTarget;
 * the info icon pushes a song page onto the same stack.
 */
#include "screens/library/SongListView.h"

#include "foundation/TextLiteral.h"
#include "library/SongSimple.h"
#include "screens/library/SongInfoView.h"
#include "screens/operator/InternalView.h"
#include "toolkit/IconView.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableControlRowView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <vector>

namespace
{

// The pressed segment's index is stored as searchField, so this order must match the field values
// that SearchKind and AddGroupRows test.
constexpr const char* segmentCaptions[] = {"Title", "Lyrics", "Key", "Theme"};

ClsColour SegmentColour()
{
    ClsColour colour;
    colour.hue = Theme().accent.hue;
    colour.saturation = 0.1f;
    colour.value = 0.5f;
    colour.ApplyHsv(0);
    return colour;
}

ClsStackView* HoldingStack(const ClsView& page)
{
    return dynamic_cast<ClsStackView*>(page.parent.Object());
}

} // namespace

ClsSongListView::~ClsSongListView()
{
    // The delay is stopped before detaching, so that it no longer posts to this page.
    searchDelay.Stop();
    Detach();
}

int32_t ClsSongListView::SearchKind() const
{
    switch (searchField)
    {
    case FieldLyrics: return ClsSongSimple::SearchLyrics;
    case FieldKey: return ClsSongSimple::SearchKey;
    case FieldTheme: return ClsSongSimple::SearchThemes;
    default: return ClsSongSimple::SearchTitle;
    }
}

void ClsSongListView::BuildRows()
{
    // What the operator is doing survives the rebuild: the text typed but
    // not yet reported (the row's field reports nothing once it is out of
    // the table) and the place scrolled to.
    const int32_t keptOffset = Scroll().ScrollOffset();
    // The search row is kept across rebuilds and re-added by AddSearchSection, so it is taken out
    // of its old parent first.
    if (!searchRow.IsEmpty())
    {
        searchText = searchRow->Edit().GetText();
        if (!searchRow->parent.IsEmpty()) searchRow->Parent()->RemoveChild(searchRow);
    }
    BeginUpdateAndClear();
    ClsArrangementSimpleList loaded;
    // Defaults are limited to downloaded songs, while user arrangements are listed whatever their
    // download state, which MakeSongRow marks in grey.
    loaded.defaults = !arrangementsMode;
    loaded.user = arrangementsMode;
    const bool read = loaded.LoadWithSongs(ClsString(), arrangementsMode ? ClsString() : Text("downloaded=1"),
                                           Text("Songs.title, name"));
    if (!read) ClsMessageView::Show("Error", "Failed to read the songs: %s", loaded.error.Text().CStr());
    // With nothing loaded a single selectable message row replaces all sections, and OnRowSelected
    // then sends any press to ChooseMessageRow.
    showsMessage = loaded.count == 0;
    if (showsMessage)
    {
        auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
        row->SetText(Text(arrangementsMode ? "Please first create an arrangement in the arrangements view..."
                                           : "Please first download songs from the songs view..."));
        row->selectable = true;
        AddRow(row);
    }
    else
    {
        // A sub-list still gets an empty section 0 so that its rows sit in section 1 like the main
        // list's.
        if (subList)
            NewSection();
        else
            AddSearchSection();
        NewSection();
        if (Grouped())
            AddGroupRows(loaded);
        else
            AddSongRows(loaded);
        // The blank trailer header closes the list with a gap after the last row.
        NewSection();
        auto trailer = ClsPointer<ClsTableHeaderButtonView>::FromObject(
            new ClsTableHeaderButtonView(false, ClsString()));
        trailer->SetText(Text(" "));
        SetSectionHeader(trailer);
    }
    Relayout();
    Scroll().RestoreScrollOffset(keptOffset);
    EndUpdate();
}

void ClsSongListView::AddSearchSection()
{
    auto toggle = ClsPointer<ClsTableToggleRowView>::FromObject(new ClsTableToggleRowView());
    toggle->SetTitle(Text("Search by"));
    toggle->SetToggleWidth(toggleWidth);
    const ClsColour segment = SegmentColour();
    // All four segments share one colour, a faint tint of the theme's accent hue.
    for (int64_t index = 0; index < 4; ++index)
        toggle->SetSegment(index, Text(segmentCaptions[index]), segment);
    toggle->SetSelected(searchField);
    AddRow(toggle);
    // Grouped lists have no text field; pressing a group row filters the sub-list instead.
    if (!Grouped())
    {
        // The field is created once and keeps its text; searchText seeds it only then.
        if (searchRow.IsEmpty())
        {
            searchRow = ClsPointer<ClsTableEditRowView>::FromObject(new ClsTableEditRowView());
            searchRow->Edit().SetChangeDelay(editDelayMs);
            searchRow->Edit().SetText(searchText);
        }
        AddRow(searchRow);
    }
    SetSectionFooter(ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(false, false)));
}

ClsPointer<ClsTableRowView> ClsSongListView::MakeSongRow(const ClsPointer<ClsArrangementSimple>& arrangement)
{
    auto row = ClsPointer<ClsSongListRowView>::FromObject(new ClsSongListRowView());
    row->arrangement = arrangement;
    const ClsSongSimple& song = *arrangement->song;
    row->SetText(song.title);
    // The arrangement's name wins over the song's subtitle, so user arrangements show their own
    // name.
    row->SetDetailText(arrangement->name.IsEmpty() ? song.subtitle : arrangement->name);
    if (!song.downloaded)
    {
        ClsColour grey;
        grey.FromRgb(notDownloadedGrey, notDownloadedGrey, notDownloadedGrey);
        row->SetTextColour(grey);
    }
    auto icon = ClsPointer<ClsIconView>::FromObject(new ClsIconView());
    icon->SetFontFile(Text("material_icons.ttf"));
    icon->SetGlyph(infoGlyph);
    icon->showBackground = false;
    // The glyph is drawn in the background colour while the background itself is hidden.
    icon->glyphColour = icon->backgroundColour;
    icon->SetSize(infoIconSize, infoIconSize, 0, 0, 0);
    // The icon's callback targets the list, and ShowSongInfo finds the row as the icon's parent.
    icon->callback.target = ClsPointer<ClsView>::FromUnowned(this);
    icon->callback.function = ShowSongInfo;
    row->SetRightView(icon);
    row->selectable = true;
    return row;
}

void ClsSongListView::AddSongRows(const ClsDataObjectList<ClsArrangementSimple>& loaded)
{
    for (auto* node = loaded.head; node; node = node->next)
    {
        const ClsPointer<ClsArrangementSimple>& arrangement = node->value;
        // Every row is added and non-matching ones are only hidden, so ApplySearch can show them
        // again without reloading.
        AddRow(MakeSongRow(arrangement), arrangement->song->MatchesSearch(searchText, SearchKind()));
    }
}

void ClsSongListView::AddGroupRows(const ClsDataObjectList<ClsArrangementSimple>& loaded)
{
    ClsMap<ClsString, ClsString> seen;
    for (auto* node = loaded.head; node; node = node->next)
    {
        const ClsSongSimple& song = *node->value->song;
        // The map keys remove duplicates: keys G, D and G give two rows, D then G after the sort.
        // Keys are taken as they are, themes only when non-empty.
        if (searchField == FieldKey)
            seen.Insert(song.key, song.key);
        else
            for (auto* theme = song.themes.head; theme; theme = theme->next)
                if (!theme->value.IsEmpty()) seen.Insert(theme->value, theme->value);
    }
    std::vector<ClsString> texts;
    for (const auto* entry = seen.First(); entry; entry = seen.Next(entry))
        texts.push_back(entry->key);
    std::sort(texts.begin(), texts.end(), [](const ClsString& a, const ClsString& b) { return a.Less(b); });
    for (const ClsString& text : texts)
    {
        auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
        row->SetText(text);
        row->SetAccessory(ClsTableTextRowView::accessoryForward);
        row->selectable = true;
        AddRow(row);
    }
}

void ClsSongListView::ApplySearch()
{
    BeginUpdate();
    // Only rows in section 1 are filtered; group rows are not song rows and are skipped by the
    // cast.
    if (sections.count > 1)
    {
        const ClsTableSection& list = sections.items[1];
        for (uint64_t index = 0; index < list.rows.count; ++index)
        {
            const auto* row = dynamic_cast<const ClsSongListRowView*>(list.rows.items[index].Object());
            if (row == nullptr || row->arrangement->song.IsEmpty()) continue;
            SetRowVisible(list.rows.items[index], row->arrangement->song->MatchesSearch(searchText, SearchKind()));
        }
    }
    Relayout();
    EndUpdate();
}

bool ClsSongListView::OnRowChanged(int64_t section, int64_t row, int64_t)
{
    // Only the main list's search section reacts; a sub-list has no controls.
    if (section != 0 || subList) return true;
    ClsPointer<ClsTableRowView> changed;
    if (!GetRow(section, row, changed)) return true;
    if (auto* toggle = dynamic_cast<ClsTableToggleRowView*>(changed.Object()))
    {
        const int32_t old = searchField;
        searchField = static_cast<int32_t>(toggle->Toggle().Selected());
        // Switching between title and lyrics only refilters after the delay; any change involving
        // key or theme changes the section layout, so a rebuild is posted instead of running
        // inside this callback.
        if (old <= FieldLyrics && searchField <= FieldLyrics)
            searchDelay.Restart(this, searchMessage, searchDelayMs);
        else if (old != searchField)
        {
            searchDelay.Stop();
            ClsSearchDelay::Post(this, rebuildMessage);
        }
    }
    else if (changed.Object() == searchRow.Object())
    {
        searchText = searchRow->Edit().GetText();
        searchDelay.Restart(this, searchMessage, searchDelayMs);
    }
    return true;
}

bool ClsSongListView::OnMessage(int32_t message, uint64_t)
{
    // A search message is acted on only when searchDelay reports it due; otherwise it is dropped.
    if (message == rebuildMessage)
        BuildRows();
    else if (message == searchMessage && searchDelay.TakeDue())
        ApplySearch();
    return true;
}

void ClsSongListView::ChooseMessageRow()
{
    // The mode is read and the page is held by a local pointer before the pop, which may release
    // the page from the stack.
    const bool toArrangements = arrangementsMode;
    const ClsPointer<ClsView> self = Self();
    if (ClsStackView* stack = HoldingStack(*this)) stack->Pop(self);
    if (ClsInternalView* main = ClsInternalView::Instance())
        main->dataView.tabView.SelectTab(toArrangements ? ClsDataView::arrangementsTab
                                                        : ClsDataView::songsTab);
}

bool ClsSongListView::OpenSubList(const ClsString& text)
{
    ClsStackView* stack = HoldingStack(*this);
    if (stack == nullptr) return true;
    auto list = ClsPointer<ClsSongListView>::FromObject(new ClsSongListView());
    // The sub-list inherits mode, field and picker; the group text becomes both its title and the
    // search that filters its rows.
    list->subList = true;
    list->arrangementsMode = arrangementsMode;
    list->searchField = searchField;
    list->searchText = text;
    list->SetTitle(text);
    list->pickerTarget = pickerTarget;
    list->BuildRows();
    list->Init();
    return stack->Push(list, ClsPointer<ClsStackableView>::FromUnowned(this));
}

bool ClsSongListView::OnRowSelected(int64_t section, int64_t row, int64_t)
{
    if (showsMessage)
    {
        ChooseMessageRow();
        return true;
    }
    if (section != 1) return true;
    ClsPointer<ClsTableRowView> pressed;
    if (!GetRow(section, row, pressed)) return true;
    // The arrangement comes with the row pressed, never from a count of rows.
    if (const auto* songRow = dynamic_cast<const ClsSongListRowView*>(pressed.Object()))
    {
        const ClsPointer<ClsArrangementSimple> chosen = songRow->arrangement;
        // A sub-list pops itself before handing the choice over, so the picker sees the stack
        // without it.
        if (subList)
        {
            const ClsPointer<ClsView> self = Self();
            if (ClsStackView* stack = HoldingStack(*this)) stack->Pop(self);
        }
        if (pickerTarget != nullptr) pickerTarget->OnSongChosen(chosen);
        return true;
    }
    const auto* textRow = dynamic_cast<const ClsTableTextRowView*>(pressed.Object());
    if (textRow == nullptr) return true;
    return OpenSubList(textRow->MainText().Text());
}

bool ClsSongListView::ShowSongInfo(ClsView* target, const ClsPointer<ClsView>& sender)
{
    auto* list = dynamic_cast<ClsSongListView*>(target);
    const ClsPointer<ClsView> parent = sender->Parent();
    const auto* row = dynamic_cast<const ClsSongListRowView*>(parent.Object());
    if (list == nullptr) return true;
    ClsStackView* stack = HoldingStack(*list);
    if (stack == nullptr) return true;
    auto info = ClsPointer<ClsSongInfoView>::FromObject(new ClsSongInfoView());
    // When the sender is not in a song row the page opens blank.
    info->SetArrangement(row == nullptr ? ClsPointer<ClsArrangement>() : LoadArrangementForScreen(row->arrangement->id));
    return stack->Push(info, ClsPointer<ClsStackableView>::FromUnowned(list));
}

// Closing a pushed page rebuilds, since the info or sub-list page may have come back after data
// changed.
bool ClsSongListView::OnPageClosed(ClsPointer<ClsView>)
{
    BuildRows();
    return true;
}

void ClsSongListView::OnDownloadFinished(ClsArrangement&)
{
    BuildRows();
}

void ClsSongListView::OnDataChanged()
{
    BuildRows();
}
