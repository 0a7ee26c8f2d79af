/*
 * Edits an arrangement's section order on a working copy. BuildRows lists the copy's included
 * entries above every section of the song. RowDragStarted records where a drag began, and
 * CreateDragRow makes a fresh entry for an offered section. MoveDraggedRow checks each hover
 * against the copy's playability rules. RowDropped then rebuilds the copy's entries from the
 * included rows, in row order, and sets modified only when that order differs from the stored
 * arrangement's.
 */
#include "screens/library/SectionListEditView.h"

#include "foundation/TextLiteral.h"
#include "library/ChordNotation.h"
#include "toolkit/TableHeaderFooterView.h"

namespace
{

// Table section indexes, in the order BuildRows creates the sections.
constexpr int64_t includedSection = 0;
constexpr int64_t availableSection = 1;

// The first line of the entry's first lyrics, as plain words.
ClsString FirstLine(const ClsArrangementSection& entry)
{
    ClsString words = StripChords(entry.GetFirstLyrics());
    // Cut at the first newline. With no newline, the whole stripped text stays.
    const int64_t lineEnd = words.FindText("\n", false);
    if (lineEnd >= 0) words = ClsString::FromBytes(words.CStr(), static_cast<uint64_t>(lineEnd));
    words.Trim(false);
    return words;
}

} // namespace

bool ClsSectionRowView::GetCursor(int32_t x, int32_t, int32_t* kind)
{
    // The cursor depends only on x against the row's final width; y is ignored.
    return ClsTableEditView::HandleCursor(x, FinalWidth(), kind);
}

ClsSectionListEditView::~ClsSectionListEditView()
{
    // Empties the table inside an update before the members the rows point at (workingCopy among
    // them) are destroyed.
    BeginUpdateAndClear();
    EndUpdate();
}

void ClsSectionListEditView::Prepare(const ClsPointer<ClsArrangement>& stored)
{
    arrangement = stored;
    // From here on, drags change only workingCopy; the stored arrangement stays as it was until
    // the owner writes the copy.
    workingCopy = *arrangement;
    modified = false;
    SetTitle(Text("Sections"));
    BuildRows();
    Init();
}

ClsPointer<ClsSectionRowView> ClsSectionListEditView::MakeSectionRow(const ClsPointer<ClsArrangementSection>& entry) const
{
    auto row = ClsPointer<ClsSectionRowView>::FromObject(new ClsSectionRowView());
    row->section = entry;
    // The entry's own name wins, then the song section's name. With neither, the row has no text.
    if (!entry->name.IsEmpty())
        row->SetText(entry->name);
    else if (!entry->section.IsEmpty())
        row->SetText(entry->section->name);
    const ClsString detail = FirstLine(*entry);
    if (!detail.IsEmpty()) row->SetDetailText(detail);
    row->SetAccessory(ClsTableTextRowView::accessoryLarge);
    return row;
}

ClsPointer<ClsSectionRowView> ClsSectionListEditView::MakeAvailableRow(const ClsPointer<ClsSection>& songSection)
{
    auto entry = ClsPointer<ClsArrangementSection>::FromObject(new ClsArrangementSection());
    // A fresh entry with no id, tied to the working copy, so offering a section never touches a
    // stored entry.
    entry->idArrangement = workingCopy.id;
    entry->idSection = songSection->id;
    entry->section = songSection;
    entry->arrangement = &workingCopy;
    return MakeSectionRow(entry);
}

void ClsSectionListEditView::BuildRows()
{
    BeginUpdateAndClear();
    SetSectionHeader(ClsTableHeaderFooterView::Labelled(true, Text("Included...")));
    for (auto* node = workingCopy.sections.head; node; node = node->next) AddRow(MakeSectionRow(node->value));
    SetSectionFooter(ClsTableHeaderFooterView::Labelled(
        false, Text("(Drag rows up to add sections. Drag rows down to delete sections.)")));
    // Starts availableSection; includedSection and availableSection depend on this order.
    NewSection();
    SetSectionHeader(ClsTableHeaderFooterView::Labelled(true, Text("Available...")));
    if (!workingCopy.song.IsEmpty())
        for (auto* node = workingCopy.song->sections.head; node; node = node->next)
            AddRow(MakeAvailableRow(node->value));
    EndUpdate();
}

bool ClsSectionListEditView::CanDragRow(int64_t section, int64_t, bool& copy)
{
    // Included rows move themselves. Available rows always travel as copies, so the offer stays in
    // its place.
    copy = section != includedSection;
    return true;
}

ClsPointer<ClsTableRowView> ClsSectionListEditView::CreateDragRow(int64_t, int64_t row)
{
    // row counts through the song's section list, the same order BuildRows added the available
    // rows. A row out of range yields no drag row.
    if (workingCopy.song.IsEmpty() || row < 0) return {};
    auto* node = workingCopy.song->sections.head;
    for (int64_t index = 0; node && index < row; ++index) node = node->next;
    if (node == nullptr) return {};
    ClsPointer<ClsSectionRowView> copy = MakeAvailableRow(node->value);
    // Kept so MoveDraggedRow can ask whether this very entry fits where it hovers.
    newSection = copy->section;
    return copy;
}

bool ClsSectionListEditView::RowDragStarted(int64_t section, int64_t row, bool)
{
    dragSection = section;
    dragRow = row;
    return true;
}

bool ClsSectionListEditView::MoveDraggedRow(int64_t section, int64_t index, bool& remove)
{
    // RowDragStarted stored the start row; a negative one means the drag carries a copy.
    const bool carriesCopy = dragRow < 0;
    // Over the available part the row goes away on drop. A copy always may; an included row may
    // only when the copy stays playable without it.
    if (section == availableSection)
    {
        remove = true;
        return carriesCopy || workingCopy.CanRemoveSection(static_cast<uint64_t>(dragRow));
    }
    // A negative index is no place in the included part, so the hover is refused.
    if (index < 0) return false;
    // For example, a copy hovering at index 2 asks whether newSection may stand at position 2.
    if (carriesCopy) return workingCopy.CanInsertSection(newSection, static_cast<uint64_t>(index));
    // Hovering over its own place is always accepted; any other place must keep the order
    // playable.
    if (index != dragRow &&
        !workingCopy.CanMoveSection(static_cast<uint64_t>(dragRow), static_cast<uint64_t>(index)))
        return false;
    remove = false;
    return true;
}

bool ClsSectionListEditView::RowDropped(int64_t, int64_t, int64_t)
{
    workingCopy.sections.Clear();
    // Unchanged rows at unchanged places are no change, whatever numbering
    // the stored entries' sequence uses.
    const ClsArrangementSectionList* stored = arrangement.IsEmpty() ? nullptr : &arrangement->sections;
    auto* storedNode = stored ? stored->head : nullptr;
    // A changed count already means a change. For example, 4 stored entries and 5 rows after a
    // copy is dropped.
    bool differs = stored == nullptr || stored->count != GetRowCount(includedSection);
    for (uint64_t position = 0; position < GetRowCount(includedSection); ++position)
    {
        ClsPointer<ClsTableRowView> row;
        if (!GetRow(includedSection, static_cast<int64_t>(position), row)) continue;
        auto* shown = dynamic_cast<ClsSectionRowView*>(row.Object());
        if (shown == nullptr || shown->section.IsEmpty()) continue;
        const ClsArrangementSection& source = *shown->section;
        // Compares object identity, place by place. For example, stored A,B against rows B,A
        // differs at the first row; a dropped copy's fresh entry never matches a stored one.
        if (storedNode == nullptr || storedNode->value.Object() != &source) differs = true;
        if (storedNode) storedNode = storedNode->next;
        // New entries carry each row's fields but take their sequence from the row's place.
        auto entry = ClsPointer<ClsArrangementSection>::FromObject(new ClsArrangementSection());
        entry->id = source.id;
        entry->idArrangement = source.idArrangement;
        entry->idSection = source.idSection;
        entry->name = source.name;
        entry->playVocals = source.playVocals;
        entry->section = source.section;
        // The owner keeps these entries in the stored arrangement when it
        // saves: they must not point at this page's copy, which lets go of
        // its entries when it is taken afresh.
        entry->arrangement = arrangement.IsEmpty() ? source.arrangement : arrangement.Get();
        entry->overriddenPages.Assign(source.overriddenPages);
        // Numbers the included entries 0, 1, 2... in row order.
        entry->sequence = static_cast<int32_t>(position);
        workingCopy.sections.Add(entry);
    }
    // Only ever set here; an unchanged order leaves an earlier mark as it is.
    if (differs) modified = true;
    return true;
}
