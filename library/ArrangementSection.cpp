/*
 * Stores one arrangement entry as a row of ArrangementSections together with its overriding Page
 * rows, writing, removing and merging both inside one transaction, and reads and writes them as
 * JSON with the pages under one member. The lyric lookups start from a state's own pages and let
 * this entry's overriding pages for that state take over. GetFirstLyrics and GetPageLyrics find
 * that state through EntryState, which needs the entry's arrangement, that arrangement's song and
 * the entry's section to be linked first.
 */
#include "library/ArrangementSection.h"

#include "data/DataObjectMerge.h"
#include "library/Arrangement.h"
#include "library/Section.h"
#include "library/Song.h"
#include "library/State.h"

#include <utility>

namespace
{
const ClsString& PagesKey()
{
    // Built once on first use and shared by AddJsonMembers, FromJson and ToJson, so the three
    // agree on the member's name.
    static const ClsString key = ClsString::FromText("overriddenPages");
    return key;
}
} // namespace

std::span<const ClsColumn<ClsArrangementSection>> ClsArrangementSection::Columns()
{
    static const ClsColumn<ClsArrangementSection> columns[] = {
        {"idArrangement", &ClsArrangementSection::idArrangement, ColumnNullInJson},
        {"idSection", &ClsArrangementSection::idSection, ColumnNullInJson},
        {"sequence", &ClsArrangementSection::sequence},
        {"name", &ClsArrangementSection::name},
        {"playVocals", &ClsArrangementSection::playVocals},
    };
    return columns;
}

bool ClsArrangementSection::Insert()
{
    // The lambda runs after the row is written, so id is the new row's id, and InsertAll stamps it
    // into every page's idArrangementSection.
    return InsertWith([this] { return overriddenPages.InsertAll(&ClsPage::idArrangementSection, id); });
}

bool ClsArrangementSection::Remove()
{
    ClsString pages;
    // id is an integer, so formatting it into the statement needs no quoting; the && removes the
    // row only after the pages are gone.
    pages.Format("DELETE FROM Pages WHERE idArrangementSection = %lld", static_cast<long long>(id));
    return InTransaction([&] { return ClsDatabase::Instance().Execute(pages) && ClsDataObject::Remove(); });
}

void ClsArrangementSection::AddJsonMembers(ClsJsonRecordMembers& members)
{
    members.names.Insert(PagesKey(), &ClsPage::JsonMembers());
}

bool ClsArrangementSection::FromJson(const ClsJson& json)
{
    return ClsDataObject::FromJson(json) && overriddenPages.FromJson(json.MemberOrNull(PagesKey()));
}

bool ClsArrangementSection::ToJson(ClsJson& json) const
{
    ClsJson pages;
    // The pages member is set only when the columns and the pages both wrote.
    if (!ClsDataObject::ToJson(json) || !overriddenPages.ToJson(pages)) return false;
    json.SetMember(PagesKey(), pages);
    return true;
}

bool ClsArrangementSection::Differs(const ClsArrangementSection& other) const
{
    return !SameRow(other) || overriddenPages.Differs(other.overriddenPages);
}

bool ClsArrangementSection::UpdateFrom(ClsArrangementSection& newer)
{
    if (!Differs(newer)) return true;
    // Taken before the transaction, so that a change of pages alone does not rewrite newer's row.
    const bool rowDiffers = !SameRow(newer);
    return InTransaction(
        [&]
        {
            // A page that came without its entry would otherwise be stored as
            // a page of the state, shown in every arrangement of the song.
            for (const auto* node = newer.overriddenPages.head; node; node = node->next)
                node->value->idArrangementSection = id;
            return (!rowDiffers || newer.Update()) && overriddenPages.Apply(newer.overriddenPages, MergeAll);
        });
}

ClsPointer<ClsArrangementSection> ClsArrangementSection::Copy() const
{
    ClsPointer<ClsArrangementSection> copy =
        ClsPointer<ClsArrangementSection>::FromObject(new ClsArrangementSection);
    copy->CopyRow(*this);
    copy->section = section;
    // arrangement is left null, so EntryState of the copy stays empty until its owner sets it.
    copy->overriddenPages.CopyRowsFrom(overriddenPages);
    return copy;
}

ClsString ClsArrangementSection::GetLyricsAtTime(const ClsPointer<ClsState>& state, double seconds,
                                                 bool firstCounts) const
{
    if (state.IsEmpty()) return ClsString();
    const ClsPage* candidate = nullptr;
    bool first = true;
    // Later pages overwrite candidate, so with pages at offsets 0, 10 and 20 and seconds 15, the
    // page at 10 wins; with firstCounts, the first page counts even when it begins after seconds.
    for (const auto* node = state->pages.head; node; node = node->next, first = false)
        if (seconds >= node->value->offset || (first && firstCounts)) candidate = node->value.Get();
    first = true;
    // Only pages naming this state count, and first turns false only after one of them, so
    // firstCounts admits this state's first overriding page; any match replaces the state's own
    // page.
    for (const auto* node = overriddenPages.head; node; node = node->next)
    {
        if (node->value->idState != state->id) continue;
        if (seconds >= node->value->offset || (first && firstCounts)) candidate = node->value.Get();
        first = false;
    }
    return candidate ? candidate->lyrics : ClsString();
}

ClsString ClsArrangementSection::GetLyricsAtPage(const ClsPointer<ClsState>& state, int32_t index) const
{
    if (state.IsEmpty() || index < 0) return ClsString();
    const ClsPage* candidate = nullptr;
    int32_t position = 0;
    for (const auto* node = state->pages.head; node && !candidate; node = node->next)
        if (position++ == index) candidate = node->value.Get();
    position = 0;
    // position counts only this state's overriding pages: with index 1 and overrides for another
    // state, this state and this state, the third node is taken.
    for (const auto* node = overriddenPages.head; node; node = node->next)
        if (node->value->idState == state->id && position++ == index)
        {
            candidate = node->value.Get();
            break;
        }
    return candidate ? candidate->lyrics : ClsString();
}

ClsPointer<ClsState> ClsArrangementSection::EntryState() const
{
    if (!arrangement || arrangement->song.IsEmpty() || section.IsEmpty()) return ClsPointer<ClsState>();
    const ClsStateSet& states = arrangement->song->states;
    // The first state in the set's order whose transitionMap has a non-empty path for the
    // section's id decides, and the path's last element is returned.
    for (const auto* node = states.First(); node; node = states.Next(node))
    {
        const ClsMap<int64_t, ClsState::Path>::Node* path = nullptr;
        if (node->value->transitionMap.Find(section->id, path) && path->value.count > 0)
            return path->value.tail->value;
    }
    return ClsPointer<ClsState>();
}

ClsString ClsArrangementSection::GetFirstLyrics() const
{
    // Time 0 with firstCounts makes the first page show even when its offset is later than 0.
    return GetLyricsAtTime(EntryState(), 0.0, true);
}

ClsString ClsArrangementSection::GetPageLyrics(int32_t index) const
{
    return GetLyricsAtPage(EntryState(), index);
}
