/*
 * Shows the store's songs as a table of three sections: the control rows, then either song rows or
 * category rows, then a trailer that can hold "Edit...". BuildRows clears and rebuilds everything,
 * and every data, download or page-closed callback leads to it. ApplySearch only shows or hides
 * the rows of the second section. Row changes post messages that OnMessage turns into a rebuild or
 * a search. previewSongId is shared with the row icons' handlers: a rebuild or search that no
 * longer shows the previewed song ends the preview. downloadingRows, filled during a rebuild, lets
 * progress reach the right row without rebuilding.
 */
#include "screens/library/PurchaseListView.h"

#include "foundation/TextLiteral.h"
#include "library/SongSimple.h"
#include "platform/TickClock.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableControlRowView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableTextRowView.h"
#include "toolkit/Theme.h"

#include <algorithm>

namespace
{

// The segment index is also the stored value: SetSelected(filter) shows it, and OnRowChanged
// stores Selected() back into filter.
constexpr const char* filterCaptions[] = {"      All       ", "     Latest    ", "Downloaded"};
// Indexed by searchField in the same way as the filter captions.
constexpr const char* fieldCaptions[] = {"Title", "Lyrics", "Genre", "Key", "Theme"};
// Indexed by searchField - FieldGenre, so only the genre, key and theme fields have a title here.
constexpr const char* categoryTitles[] = {"Genre: ", "Key: ", "Theme: "};
constexpr int32_t barRed = 0;
constexpr int32_t barGreen = 255;
constexpr int32_t barBlue = 0;

// The colour of every segment except "All", which uses the theme accent: the accent's hue with low
// saturation and middle value.
ClsColour SegmentColour()
{
    ClsColour colour;
    colour.hue = Theme().accent.hue;
    colour.saturation = 0.1f;
    colour.value = 0.5f;
    colour.ApplyHsv(0);
    return colour;
}

// The row's text: the title with the subtitle in parentheses unless the
// title holds it already, and "Acoustic Version" shortened.
ClsString RowTitle(const ClsSongSimple& song)
{
    // Examples: "Grace" with subtitle "Live" gives "Grace (Live)"; with subtitle "(Live)" it also
    // gives "Grace (Live)"; the title "Grace (Live)" with subtitle "Live" stays as it is.
    ClsString text = song.title;
    // With no subtitle the text is returned at once, so the "Acoustic Version" shortening below is
    // never applied.
    if (song.subtitle.IsEmpty()) return text;
    if (text.Find(song.subtitle, false) < 0)
    {
        if (song.subtitle.CStr()[0] == '(')
            text = ClsString::Concat(ClsString::ConcatText(text, " "), song.subtitle);
        else
            text = ClsString::ConcatText(ClsString::Concat(ClsString::ConcatText(text, " ("), song.subtitle), ")");
    }
    text.ReplaceAll("Acoustic Version", "Acoustic");
    return text;
}

} // namespace

// Returns -1, 0 or 1, and only a's byLatest picks the order. By latest, the higher id comes first:
// ids 7 and 3 give -1, so 7 sorts before 3. Otherwise titles are compared, and then subtitles.
int32_t ComparePurchaseEntries(const ClsPurchaseListEntry& a, const ClsPurchaseListEntry& b)
{
    const ClsSongSimple& first = *a.catalogue->song;
    const ClsSongSimple& second = *b.catalogue->song;
    if (a.byLatest != 0) return first.id < second.id ? 1 : (first.id > second.id ? -1 : 0);
    if (first.title.Greater(second.title)) return 1;
    if (first.title.Less(second.title)) return -1;
    if (first.subtitle.Greater(second.subtitle)) return 1;
    if (first.subtitle.Less(second.subtitle)) return -1;
    return 0;
}

ClsPurchaseListView::ClsPurchaseListView()
{
    presetArrangements.defaults = true;
    iconFace.Acquire(ThemeFontPath(Text(ClsPurchaseRowView::iconFont)), ClsIconView::defaultSize);
}

ClsPurchaseListView::~ClsPurchaseListView()
{
    // A preview of this list ended when the list was hidden on its way out.
    searchDelay.Stop();
    Detach();
}

// Maps the search field to the song's search kind; FieldTitle and any other value fall to the
// title search.
int32_t ClsPurchaseListView::SearchKind() const
{
    switch (searchField)
    {
    case FieldLyrics: return ClsSongSimple::SearchLyrics;
    case FieldGenre: return ClsSongSimple::SearchGenre;
    case FieldKey: return ClsSongSimple::SearchKey;
    case FieldTheme: return ClsSongSimple::SearchThemes;
    default: return ClsSongSimple::SearchTitle;
    }
}

// Fills the section that is current when called. The filter row appears only on the top list, not
// on a category's sub-list.
void ClsPurchaseListView::AddControls()
{
    const ClsColour segment = SegmentColour();
    if (!IsSubList())
    {
        auto filterRow = ClsPointer<ClsTableToggleRowView>::FromObject(new ClsTableToggleRowView());
        for (int64_t index = 0; index < 3; ++index)
            filterRow->SetSegment(index, Text(filterCaptions[index]), index == FilterAll ? Theme().accent : segment);
        filterRow->SetSelected(filter);
        filterRow->tag = TagFilter;
        AddRow(filterRow);
    }
    auto fieldRow = ClsPointer<ClsTableToggleRowView>::FromObject(new ClsTableToggleRowView());
    for (int64_t index = 0; index < 5; ++index)
        fieldRow->SetSegment(index, Text(fieldCaptions[index]), segment);
    fieldRow->SetSelected(searchField);
    fieldRow->tag = TagSearchField;
    AddRow(fieldRow);
    if (!Grouped())
    {
        // The search row is made once and reused on every rebuild, so it keeps its change delay
        // and text; BuildRows takes it out of its old parent first.
        if (searchRow.IsEmpty())
        {
            searchRow = ClsPointer<ClsTableEditRowView>::FromObject(new ClsTableEditRowView());
            searchRow->Edit().SetChangeDelay(editDelayMs);
            searchRow->Edit().SetText(searchText);
        }
        // Any field other than title gets the lyrics placeholder.
        searchRow->SetPlaceholder(Text(searchField == FieldTitle ? "Search by title" : "Search by lyrics"));
        searchRow->tag = TagSearchText;
        AddRow(searchRow);
    }
    // The controls stand together without lines between them: each row
    // added gave the one before it a line.
    const ClsTableSection& controls = LastSection();
    for (uint64_t index = 0; index < controls.rows.count; ++index)
        controls.rows.items[index]->SetSeparator(false);
}

// Keeps only the source arrangements that are also stored, and takes the downloaded flag from the
// stored song. Fails with a message and adds nothing when the stored songs cannot be read.
bool ClsPurchaseListView::CollectEntries(std::vector<ClsPurchaseListEntry>& entries)
{
    ClsArrangementSimpleSet stored;
    stored.defaults = true;
    if (!stored.LoadWhere(ClsString()))
    {
        ClsMessageView::Show("Error", "Failed to read the stored songs: %s", stored.error.Text().CStr());
        return false;
    }
    // A sub-list searches only the arrangements chosen for it; the top list uses the whole
    // catalogue.
    const ClsArrangementSimpleSet& source =
        IsSubList() ? presetArrangements : ClsDataManager::Instance()->DefaultArrangements();
    for (const auto* node = source.First(); node; node = source.Next(node))
    {
        const ClsArrangementSimpleSet::Node* found = nullptr;
        if (!stored.Find(node->key, found)) continue;
        if (filter == FilterDownloaded && !found->value->song->downloaded) continue;
        // Each entry carries byLatest, the catalogue arrangement and the stored arrangement;
        // ComparePurchaseEntries reads only the first's byLatest, and every entry of one call has
        // the same value.
        entries.push_back({filter == FilterLatest ? 1 : 0, node->value, found->value});
    }
    std::sort(entries.begin(), entries.end(), [](const ClsPurchaseListEntry& a, const ClsPurchaseListEntry& b)
              { return ComparePurchaseEntries(a, b) < 0; });
    return true;
}

// Makes one row for each distinct non-empty genre, key or theme among the entries. The map serves
// only to drop duplicates, and the rows are ordered by Less.
void ClsPurchaseListView::AddCategoryRows(const std::vector<ClsPurchaseListEntry>& entries)
{
    ClsMap<ClsString, ClsString> seen;
    const auto note = [&seen](const ClsString& text)
    {
        if (!text.IsEmpty()) seen.Insert(text, text);
    };
    for (const ClsPurchaseListEntry& entry : entries)
    {
        const ClsSongSimple& song = *entry.catalogue->song;
        if (searchField == FieldGenre)
            note(song.genre);
        else if (searchField == FieldKey)
            note(song.key);
        else
            for (auto* theme = song.themes.head; theme; theme = theme->next)
                note(theme->value);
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
        row->tag = TagCategory;
        AddRow(row);
    }
}

// A downloading row gets only the cancel icon. Otherwise the second icon offers a new download
// when the stored version differs from the catalogue's, which wins over the preview's stop or play
// icon. The right icon opens the song's information once it is downloaded and offers the download
// before that.
void ClsPurchaseListView::SetRowIcons(ClsPurchaseRowView& row, const ClsPurchaseListEntry& entry, bool downloading)
{
    const ClsTheme& theme = Theme();
    const ClsPointer<ClsView> self = ClsPointer<ClsView>::FromUnowned(this);
    const ClsSongSimple& song = *entry.stored->song;
    if (downloading)
    {
        row.SetRightIcon(entry.stored, stopGlyph, theme.listRed, self, CancelDownload);
        return;
    }
    const bool previewing = previewSongId != 0 && previewSongId == song.id;
    if (song.downloaded && entry.catalogue->song->version != song.version)
        row.SetSecondIcon(entry.stored, downloadAgainGlyph, theme.listYellow, self, DownloadSong);
    else if (previewing)
        row.SetSecondIcon(entry.stored, stopGlyph, theme.listRed, self, StopPreview);
    else
        row.SetSecondIcon(entry.stored, playGlyph, theme.listGreen, self, PlayPreview);
    if (song.downloaded)
        row.SetRightIcon(entry.stored, infoGlyph, theme.listAccent, self, ShowSongInfo);
    else
        row.SetRightIcon(entry.stored, downloadGlyph, theme.listAccent, self, DownloadSong);
}

// Returns whether this row shows the song being previewed, which BuildRows uses to decide whether
// the preview goes on.
bool ClsPurchaseListView::AddSongRow(const ClsPurchaseListEntry& entry)
{
    if (entry.catalogue->song.IsEmpty() || entry.stored->song.IsEmpty()) return false;
    const ClsSongSimple& song = *entry.stored->song;
    auto row = ClsPointer<ClsPurchaseRowView>::FromObject(new ClsPurchaseRowView());
    row->barColour.FromRgb(barRed, barGreen, barBlue);
    row->SetText(RowTitle(song));
    if (!song.composer.IsEmpty()) row->SetDetailText(song.composer);
    ClsDownloadManager& downloads = *ClsDownloadManager::Instance();
    const bool downloading = downloads.IsSongDownloading(song.directory);
    if (downloading)
    {
        // Registered so that OnDownloadProgress can reach this row between rebuilds.
        downloadingRows.Insert(song.directory, row);
        ClsDownloadCount progress;
        // For example, 3 of 10 done passes 0.3 and 0.4 to SetProgress.
        if (downloads.SongProgress(song.directory, progress) && progress.total != 0)
            row->SetProgress(static_cast<double>(progress.done) / static_cast<double>(progress.total),
                             progressStepMs,
                             static_cast<double>(progress.done + 1) / static_cast<double>(progress.total));
        // A song being downloaded cannot go on previewing. The clearing of previewSongId also
        // makes the return below false.
        if (previewSongId == song.id) EndPreview();
    }
    SetRowIcons(*row, entry, downloading);
    // Only a downloaded song that is not downloading is selectable, which is what lets PlaySong be
    // reached.
    row->selectable = !downloading && song.downloaded;
    row->tag = TagSong;
    // Rows that do not match the search are still added, so ApplySearch can show them later
    // without a rebuild.
    AddRow(row, entry.catalogue->song->MatchesSearch(searchText, SearchKind()));
    return previewSongId != 0 && previewSongId == entry.catalogue->song->id;
}

void ClsPurchaseListView::BuildRows()
{
    // What the operator is doing survives the rebuild: the text typed but
    // not yet reported (the row's field reports nothing once it is out of
    // the table) and the place scrolled to.
    const int32_t keptOffset = Scroll().ScrollOffset();
    if (!searchRow.IsEmpty())
    {
        searchText = searchRow->Edit().GetText();
        // The row is taken out so AddControls can add it again after the clear.
        if (!searchRow->parent.IsEmpty()) searchRow->Parent()->RemoveChild(searchRow);
    }
    BeginUpdateAndClear();
    downloadingRows.Clear();
    AddControls();
    NewSection();
    SetSectionHeader(ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false)));
    std::vector<ClsPurchaseListEntry> entries;
    bool previewFound = false;
    if (CollectEntries(entries))
    {
        if (Grouped())
            AddCategoryRows(entries);
        else
            for (const ClsPurchaseListEntry& entry : entries)
                previewFound = AddSongRow(entry) || previewFound;
    }
    // The previewed song has no row any more, for example after a filter change, so its preview
    // stops.
    if (!previewFound) EndPreview();
    // Counted before the trailer's section is added, while the songs' section is still the last
    // one.
    const uint64_t listRows = GetRowCount(static_cast<int64_t>(sections.count) - 1);
    NewSection();
    auto trailer = ClsPointer<ClsTableHeaderButtonView>::FromObject(new ClsTableHeaderButtonView(false, ClsString()));
    trailer->SetText(Text(" "));
    if (filter == FilterDownloaded && !Grouped() && listRows != 0)
        trailer->SetButton(Text("Edit..."), ClsPointer<ClsView>::FromUnowned(this), EditSongs);
    SetSectionHeader(trailer);
    Relayout();
    // Restored after Relayout, once the new rows have their heights.
    Scroll().RestoreScrollOffset(keptOffset);
    EndUpdate();
    // The rebuild added rows after the spinner, so it is moved back to the end.
    KeepSpinnerOnTop();
}

// Section 0 holds the controls and section 1 the list; with fewer than two sections nothing has
// been built yet.
void ClsPurchaseListView::ApplySearch()
{
    if (!searchRow.IsEmpty() && !Grouped())
        searchRow->SetPlaceholder(Text(searchField == FieldTitle ? "Search by title" : "Search by lyrics"));
    if (sections.count < 2) return;
    bool previewFound = false;
    BeginUpdate();
    ClsArrangementSimpleSet& catalogue = ClsDataManager::Instance()->DefaultArrangements();
    const ClsTableSection& list = sections.items[1];
    for (uint64_t index = 0; index < list.rows.count; ++index)
    {
        // Category rows are not purchase rows and are skipped, so a grouped list is left
        // unchanged.
        const auto* row = dynamic_cast<const ClsPurchaseRowView*>(list.rows.items[index].Object());
        if (row == nullptr || row->arrangement.IsEmpty()) continue;
        ClsPointer<ClsSongSimple> song = row->arrangement->song;
        const ClsArrangementSimpleSet::Node* found = nullptr;
        // The catalogue's song is matched when it is there, as in AddSongRow; otherwise the stored
        // song is used.
        if (catalogue.Find(row->arrangement->id, found)) song = found->value->song;
        const bool visible = !song.IsEmpty() && song->MatchesSearch(searchText, SearchKind());
        SetRowVisible(list.rows.items[index], visible);
        if (visible && previewSongId != 0 && song->id == previewSongId) previewFound = true;
    }
    Relayout();
    EndUpdate();
    // Hiding the previewed song stops its preview. The rebuild then redraws the icons.
    if (previewSongId != 0 && !previewFound)
    {
        EndPreview();
        BuildRows();
    }
}

// The filter and field changes are posted rather than applied here, which rebuilds the table after
// this handler returns.
bool ClsPurchaseListView::OnRowChanged(int64_t section, int64_t row, int64_t)
{
    ClsPointer<ClsTableRowView> changed;
    if (!GetRow(section, row, changed)) return true;
    switch (changed->tag)
    {
    case TagFilter:
        filter = static_cast<int32_t>(dynamic_cast<ClsTableToggleRowView&>(*changed).Toggle().Selected());
        searchDelay.Stop();
        ClsSearchDelay::Post(this, rebuildMessage);
        break;
    case TagSearchField:
    {
        const int32_t old = searchField;
        searchField = static_cast<int32_t>(dynamic_cast<ClsTableToggleRowView&>(*changed).Toggle().Selected());
        searchDelay.Stop();
        // Switching between title and lyrics keeps the same rows and search row, so filtering is
        // enough. Title to Lyrics filters; Lyrics to Genre rebuilds, since categories replace the
        // songs.
        const bool filterOnly = old <= FieldLyrics && searchField <= FieldLyrics;
        ClsSearchDelay::Post(this, filterOnly ? filterMessage : rebuildMessage);
        break;
    }
    case TagSearchText:
        searchText = searchRow->Edit().GetText();
        // Each keystroke restarts the delay, so only a pause in typing searches.
        searchDelay.Restart(this, searchMessage, searchDelayMs);
        break;
    default: break;
    }
    return true;
}

bool ClsPurchaseListView::OnMessage(int32_t message, uint64_t)
{
    if (message == rebuildMessage)
    {
        // A search still waiting is dropped, since the rebuild already applies searchText.
        searchDelay.Stop();
        BuildRows();
        return true;
    }
    // A search message counts only when TakeDue reports the delay due, so messages from delays
    // since restarted do nothing.
    if (message == filterMessage || (message == searchMessage && searchDelay.TakeDue())) ApplySearch();
    return true;
}

// Pushes a sub-list of the arrangements whose song matches the chosen text by the current kind. A
// sub-list narrows its own presets again. The new list keeps the filter, and its title is, for
// example, "Genre: " followed by the text.
bool ClsPurchaseListView::OpenCategory(const ClsString& text)
{
    auto* stack = dynamic_cast<ClsStackView*>(parent.Object());
    // Nothing opens unless this list sits in a stack view.
    if (stack == nullptr) return true;
    auto list = ClsPointer<ClsPurchaseListView>::FromObject(new ClsPurchaseListView());
    std::vector<ClsPurchaseListEntry> entries;
    const int32_t kind = SearchKind();
    if (IsSubList())
    {
        for (const auto* node = presetArrangements.First(); node; node = presetArrangements.Next(node))
            if (!node->value->song.IsEmpty() && node->value->song->MatchesSearch(text, kind))
                list->presetArrangements.Add(node->value);
    }
    else if (CollectEntries(entries))
    {
        for (const ClsPurchaseListEntry& entry : entries)
            if (entry.catalogue->song->MatchesSearch(text, kind)) list->presetArrangements.Add(entry.catalogue);
    }
    list->filter = filter;
    list->SetTitle(ClsString::TextConcat(categoryTitles[searchField - FieldGenre], text));
    list->BuildRows();
    list->Init();
    return stack->Push(list, ClsPointer<ClsStackableView>::FromUnowned(this));
}

// Song rows play their song; category rows open the category's sub-list; any other row does
// nothing.
bool ClsPurchaseListView::OnRowSelected(int64_t section, int64_t row, int64_t)
{
    ClsPointer<ClsTableRowView> selected;
    if (!GetRow(section, row, selected)) return true;
    if (selected->tag == TagSong) return PlaySong(dynamic_cast<const ClsPurchaseRowView&>(*selected));
    if (selected->tag == TagCategory)
        return OpenCategory(dynamic_cast<const ClsTableTextRowView&>(*selected).MainText().Text());
    return true;
}

bool ClsPurchaseListView::Layout(int32_t newWidth, int32_t newHeight)
{
    // The spinner covers the whole view; the table layout runs next, and the spinner is then
    // raised back to the end.
    spinner.SetSize(newWidth, newHeight, 0, 0, 0);
    ClsTableView::Layout(newWidth, newHeight);
    KeepSpinnerOnTop();
    return true;
}

// Removing and adding again moves the spinner to the end of the child list. It is not added here
// when it is not already showing.
void ClsPurchaseListView::KeepSpinnerOnTop()
{
    const ClsPointer<ClsView> shown = ClsPointer<ClsView>::FromUnowned(&spinner);
    if (spinner.parent.Object() != this) return;
    RemoveChild(shown);
    AddChild(shown);
}

void ClsPurchaseListView::OnSyncStarted()
{
    // A sync that starts while the spinner shows keeps its first start tick.
    if (spinner.parent.Object() == this) return;
    spinner.startTick = TickCountMs();
    spinner.SetSize(FinalWidth(), FinalHeight(), 0, 0, 0);
    AddChild(ClsPointer<ClsView>::FromUnowned(&spinner));
    SetDirty(true);
}

void ClsPurchaseListView::OnDataChanged()
{
    // Data arriving ends the sync's spinner before the rows are built from it.
    if (spinner.parent.Object() == this) RemoveChild(ClsPointer<ClsView>::FromUnowned(&spinner));
    BuildRows();
}

bool ClsPurchaseListView::OnPageClosed(ClsPointer<ClsView>)
{
    BuildRows();
    return true;
}

// A rebuild also renews downloadingRows and the row icons for the changed download.
void ClsPurchaseListView::OnDownloadChanged(ClsArrangement&)
{
    BuildRows();
}

void ClsPurchaseListView::OnDownloadFinished(ClsArrangement&)
{
    // The finished song gets its info icon and becomes selectable through the rebuild.
    BuildRows();
}

void ClsPurchaseListView::OnDownloadFailed(ClsArrangement&)
{
    BuildRows();
}
