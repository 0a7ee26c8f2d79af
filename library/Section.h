#pragma once

#include "data/DataObject.h"
#include "data/DataObjectList.h"
#include "foundation/Map.h"
#include "foundation/Pointer.h"

#include <cstdint>
#include <span>

class ClsSong;
class ClsState;

// A named part of a song as the operator sees it, the unit that arrangements
// put in order. It owns no audio: its states are those that the song's paths
// lead into it.
class ClsSection : public ClsDataObject<ClsSection>
{
public:
    int32_t sequence = 0;
    int64_t id = 0;
    int64_t idSong = 0;
    ClsString name;
    // The song that holds this section, set by the song's loaders and cleared
    // when the song lets go of it; null for a section read alone.
    ClsSong* song = nullptr;

    static constexpr const char* Table = "Sections";
    static std::span<const ClsColumn<ClsSection>> Columns();

    // The queries below read the song's states; a section without a song
    // answers empty.

    // Adds the states of this section to the map (states already in it stay):
    // those that end a path into it, and the states played on the way out of
    // them, whatever section that way leads to.
    void CollectStates(ClsMap<int64_t, ClsPointer<ClsState>>& states) const;
    // The first page text of the first state that a path into this section
    // ends in and whose first page has text; "" when there is none.
    ClsString GetFirstLyrics() const { return GetLyricsAt(0); }
    // The same for the index-th such path (0-based), a state counting once
    // for every path that ends in it.
    ClsString GetLyricsAt(int32_t index) const;
};

// A song's sections in sequence order.
class ClsSectionList : public ClsDataObjectList<ClsSection>
{
};
