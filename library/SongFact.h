#pragma once

#include "data/DataObject.h"
#include "data/DataObjectList.h"

#include <cstdint>
#include <span>

// One named piece of text about a song ("Theme", "CCLI", "Writer(s)" ...), as
// the server delivers it; readers look facts up by their exact name.
class ClsSongFact : public ClsDataObject<ClsSongFact>
{
public:
    // The server's order; never renumbered here.
    int32_t sequence = 0;
    int64_t id = 0;
    int64_t idSong = 0;
    ClsString name;
    ClsString value;

    static constexpr const char* Table = "SongFacts";
    static std::span<const ClsColumn<ClsSongFact>> Columns();
};

// The facts of a song in sequence order.
class ClsSongFactList : public ClsDataObjectList<ClsSongFact>
{
};
