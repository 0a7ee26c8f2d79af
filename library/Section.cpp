/*
 * Gives a section its stored columns and answers two queries about the song states tied to it.
 * Both queries walk the owning song's states and look this section's id up in each state's
 * transitionMap; the path found there ends in a state of this section. A section whose song
 * pointer is null answers with nothing, because it has no states to walk.
 */
#include "library/Section.h"

#include "library/Song.h"
#include "library/State.h"

#include <utility>

std::span<const ClsColumn<ClsSection>> ClsSection::Columns()
{
    static const ClsColumn<ClsSection> columns[] = {
        {"idSong", &ClsSection::idSong, ColumnNullInJson},
        {"name", &ClsSection::name},
        {"sequence", &ClsSection::sequence},
    };
    return columns;
}

// Works in two passes: the first gathers the states that end a path into this section, and the
// second walks the paths out of each of them.
void ClsSection::CollectStates(ClsMap<int64_t, ClsPointer<ClsState>>& states) const
{
    if (!song) return;
    // The gathered states are also kept apart from the caller's map, so the second pass walks the
    // exits of this section's own states only, each of them once, even when several paths end in
    // it.
    ClsMap<int64_t, ClsPointer<ClsState>> entries;
    const ClsStateSet& songStates = song->states;
    for (const auto* node = songStates.First(); node; node = songStates.Next(node))
    {
        const ClsState::Path* path = nullptr;
        const ClsMap<int64_t, ClsState::Path>::Node* found = nullptr;
        if (node->value->transitionMap.Find(id, found)) path = &found->value;
        if (!path || path->count == 0) continue;
        const ClsPointer<ClsState>& last = path->tail->value;
        entries.Insert(last->id, last);
        states.Insert(last->id, last);
    }
    for (const auto* entry = std::as_const(entries).First(); entry;
         entry = std::as_const(entries).Next(entry))
    {
        const ClsMap<int64_t, ClsState::Path>& paths = entry->value->transitionMap;
        for (const auto* path = paths.First(); path; path = paths.Next(path))
        {
            // Every state of the way out but the last, which belongs to the next section.
            if (path->value.count == 0) continue;
            // Starting at tail->prev and walking back to the head skips the tail; a path [C, D, E]
            // adds D and C but not E.
            for (const auto* step = path->value.tail->prev; step; step = step->prev)
                states.Insert(step->value->id, step->value);
        }
    }
}

ClsString ClsSection::GetLyricsAt(int32_t index) const
{
    if (!song) return ClsString();
    int32_t counted = 0;
    const ClsStateSet& songStates = song->states;
    for (const auto* node = songStates.First(); node; node = songStates.Next(node))
    {
        const ClsMap<int64_t, ClsState::Path>::Node* found = nullptr;
        if (!node->value->transitionMap.Find(id, found) || found->value.count == 0) continue;
        const ClsPageList& pages = found->value.tail->value->pages;
        // States with no pages, or whose first page is blank, are skipped without being counted.
        if (pages.count == 0 || pages.head->value->lyrics.IsEmpty()) continue;
        // The comparison runs before the increment, so index 0 matches the first qualifying state
        // and index 1 the second.
        if (counted++ == index) return pages.head->value->lyrics;
    }
    return ClsString();
}
