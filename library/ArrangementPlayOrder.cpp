// The arrangement's play order rule and the texts made from its pages.

#include "foundation/Log.h"
#include "library/Arrangement.h"
#include "library/ChordNotation.h"
#include "library/State.h"

namespace
{
using Order = ClsList<ClsPointer<ClsArrangementSection>>;

// The node index steps from the head, or null past the end.
Order::Node* NodeAt(const Order& order, uint64_t index)
{
    Order::Node* node = order.head;
    for (uint64_t i = 0; i < index && node; i++)
        node = node->next;
    return node;
}

// Puts entry before the node at index, or at the tail past the end.
void InsertAt(Order& order, uint64_t index, const ClsPointer<ClsArrangementSection>& entry)
{
    Order::Node* before = NodeAt(order, index);
    if (before)
        order.InsertAfter(before->prev, entry);
    else
        order.Append(entry);
}

// The order without its entry at index (which exists).
Order Without(const Order& order, uint64_t index)
{
    Order rest;
    uint64_t position = 0;
    for (const Order::Node* node = order.head; node; node = node->next)
        if (position++ != index) rest.Append(node->value);
    return rest;
}

void JoinBlankLines(ClsString& text)
{
    while (text.FindText("\n\n", false) >= 0)
        text.ReplaceAll("\n\n", "\n");
}

bool HasText(const ClsString& text)
{
    return !text.IsEmpty() && !text.EqualsText("\n");
}

// The lines of entry's pages for state, each page trimmed and without empty
// lines; the entry's overriding pages for the state replace the state's own.
ClsString EntryText(const ClsArrangementSection& entry, const ClsState& state, bool withChords,
                    bool useSharps)
{
    const ClsPageList* pages = &state.pages;
    for (const auto* node = entry.overriddenPages.head; node; node = node->next)
        if (node->value->idState == state.id) pages = &entry.overriddenPages;
    ClsString lines;
    for (const auto* node = pages->head; node; node = node->next)
    {
        const ClsPage& page = *node->value;
        if (pages == &entry.overriddenPages && page.idState != state.id) continue;
        ClsString text =
            withChords ? DecodeBracketedChords(page.lyrics, useSharps) : StripChords(page.lyrics);
        text.Trim(true);
        JoinBlankLines(text);
        if (!HasText(text)) continue;
        lines.Append(text);
        lines.AppendText("\n");
    }
    JoinBlankLines(lines);
    return lines;
}
} // namespace

bool ClsArrangement::IsPlayableSectionOrder(const ClsList<ClsPointer<ClsArrangementSection>>& order) const
{
    if (song.IsEmpty()) return false;
    ClsPointer<ClsState> state = song->GetFirstState();
    if (state.IsEmpty()) return false;
    for (const Order::Node* node = order.head; node; node = node->next)
    {
        if (node->value.IsEmpty()) return false;
        const ClsState::Path* path = state->GetTransitionTo(node->value->section);
        if (!path || path->count == 0) return false;
        state = path->tail->value;
    }
    // The song ends only in a state that leads nowhere.
    return state->transitionMap.Count() == 0;
}

bool ClsArrangement::CanInsertSection(const ClsPointer<ClsArrangementSection>& section, uint64_t index) const
{
    Order changed = sections;
    InsertAt(changed, index, section);
    return IsPlayableSectionOrder(changed);
}

bool ClsArrangement::CanMoveSection(uint64_t from, uint64_t to) const
{
    const Order::Node* moved = NodeAt(sections, from);
    if (!moved) return false;
    Order changed = Without(sections, from);
    InsertAt(changed, to, moved->value);
    return IsPlayableSectionOrder(changed);
}

bool ClsArrangement::CanRemoveSection(uint64_t index) const
{
    if (!NodeAt(sections, index)) return false;
    return IsPlayableSectionOrder(Without(sections, index));
}

const ClsList<ClsString>& ClsArrangement::GetPageTexts()
{
    if (pageTexts.count > 0) return pageTexts;
    for (const auto* node = sections.head; node; node = node->next)
    {
        const ClsArrangementSection& entry = *node->value;
        // An entry read from JSON knows no song section to collect states of.
        if (entry.section.IsEmpty()) continue;
        ClsMap<int64_t, ClsPointer<ClsState>> states;
        entry.section->CollectStates(states);
        for (const auto* state = std::as_const(states).First(); state;
             state = std::as_const(states).Next(state))
        {
            bool overridden = false;
            for (const auto* page = entry.overriddenPages.head; page; page = page->next)
                if (page->value->idState == state->key)
                {
                    pageTexts.Append(page->value->lyrics);
                    overridden = true;
                }
            if (overridden) continue;
            for (const auto* page = state->value->pages.head; page; page = page->next)
                pageTexts.Append(page->value->lyrics);
        }
    }
    return pageTexts;
}

ClsString& ClsArrangement::GetLyricsText(ClsString& out, bool withChords) const
{
    out = ClsString();
    if (song.IsEmpty()) return out;
    ClsPointer<ClsState> state = song->GetFirstState();
    if (state.IsEmpty()) return out;
    const bool useSharps = KeyUsesSharps(song->key);
    for (const auto* node = sections.head; node; node = node->next)
    {
        const ClsArrangementSection& entry = *node->value;
        const ClsState::Path* path = state->GetTransitionTo(entry.section);
        if (path && path->count > 0)
            state = path->tail->value;
        else
            ClsLog::Printf("Get lyrics failed: %s %s\n", song->title.CStr(), state->name.CStr());
        // Without its song section an entry has no heading to stand under.
        if (entry.section.IsEmpty()) continue;
        const ClsString text = EntryText(entry, *state, withChords, useSharps);
        if (!HasText(text)) continue;
        out.AppendText("(");
        out.Append(entry.section->name);
        out.AppendText(")\n");
        out.Append(text);
        out.AppendText("\n");
    }
    return out;
}
