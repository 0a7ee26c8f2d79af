#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"

#include <cstdint>
#include <span>

// One audio file of a state: the Ogg Vorbis track of one track type, in the
// song's audio folder.
class ClsRegion : public ClsDataObject<ClsRegion>
{
public:
    enum Type : int32_t
    {
        typeMain = 1,
        typeAcoustic = 2,
        typeVocals = 3,
    };

    // Any value is kept; players give unknown types no volume.
    int32_t type = typeMain;
    int64_t id = 0;
    int64_t idState = 0;
    // A plain file name inside the song's folder (see ClsSong::AudioFilePath).
    ClsString filename;
    // Seconds into the state at which the file starts.
    double offset = 0.0;

    static constexpr const char* Table = "Regions";
    static std::span<const ClsColumn<ClsRegion>> Columns();
};

class ClsRegionSet : public ClsDataObjectSet<ClsRegion>
{
};
