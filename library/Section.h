#pragma once

#include "data/DataObject.h"
#include "data/DataObjectList.h"

#include <cstdint>
#include <span>

class ClsSong;

// A named part of a song as the operator sees it, the unit that arrangements
// put in order. It owns no audio: its states are those that the song's paths
// lead into it.
class ClsSection : public ClsDataObject<ClsSection>
{
public:
    int64_t id = 0;
    int64_t idSong = 0;
    ClsString name;
    int32_t sequence = 0;
    // The song that holds this section, set by the song's loaders and cleared
    // when the song lets go of it; null for a section read alone.
    ClsSong* song = nullptr;

    static constexpr const char* Table = "Sections";
    static std::span<const ClsColumn<ClsSection>> Columns();
};

// A song's sections in sequence order.
class ClsSectionList : public ClsDataObjectList<ClsSection>
{
};
