#pragma once

#include "data/DataObject.h"
#include "data/DataObjectList.h"
#include "data/DataObjectSet.h"
#include "data/HttpParameter.h"
#include "foundation/Pointer.h"
#include "library/Arrangement.h"
#include "library/RecordCache.h"
#include "library/SongSimple.h"

#include <cstdint>
#include <span>

// An arrangement summary: the row of Arrangements with its song's summary,
// without entries and pages, for lists, pickers, the playing queue and
// playlists. It writes the same row as the full arrangement.
class ClsArrangementSimple : public ClsDataObject<ClsArrangementSimple>
{
public:
    int64_t id = 0;
    int64_t idSong = 0;
    int64_t idUser = 0; // the owner; 0 for a default arrangement
    // Whether the row's idUser is not NULL: decides how idUser 0 is written
    // and keeps the record out of the cache. FromJson clears it.
    bool userOwned = false;
    ClsString name;
    ClsString background;
    int32_t colourFrom = 0;
    int32_t colourTo = 0;
    int32_t capoPosition = 0;
    int32_t pitchChange = 0;
    int32_t tempoChange = 0;
    // The song's summary, filled by the loaders; not stored, not compared.
    ClsPointer<ClsSongSimple> song;

    static constexpr const char* Table = "Arrangements";
    static std::span<const ClsColumn<ClsArrangementSimple>> Columns();
    // The full arrangement's request filter.
    [[nodiscard]] static bool BuildQueryFilter(const ClsList<ClsHttpParameter>& parameters, ClsString& where)
    {
        return ClsArrangement::BuildQueryFilter(parameters, where);
    }
    // Default arrangement summaries by id, as the set's loader read them.
    static ClsRecordCache<ClsArrangementSimple>& Cache();

    // The row in a nested transaction of its own.
    [[nodiscard]] bool Insert() override;
};

// Arrangement summaries by id, each with its song's summary; an arrangement
// whose song is not stored is left out.
class ClsArrangementSimpleSet : public ClsDataObjectSet<ClsArrangementSimple>, public ClsArrangementChoice
{
public:
    explicit ClsArrangementSimpleSet(bool useCache = false) { this->useCache = useCache; }

    // The summaries of the choice and the condition (on the columns of
    // Arrangements); false, loading nothing, when the choice takes neither
    // defaults nor the user's. Default ones are cached.
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
    // Reads the choice from the parameters; where is left as it is.
    [[nodiscard]] bool QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString& where) override;
};

// Arrangement summaries in the order a caller asks for, which may be an
// order of their songs. Only `defaults` and `user` of the choice apply.
class ClsArrangementSimpleList : public ClsDataObjectList<ClsArrangementSimple>, public ClsArrangementChoice
{
public:
    // Appends the summaries of the choice and where (on the columns of
    // Arrangements) whose song is stored and meets songWhere (on the columns
    // of Songs; an arrangement column of the same name needs "Songs."),
    // ordered by orderBy, which may name columns of both ("Songs.title,
    // name"). False, loading nothing, when the choice takes neither defaults
    // nor the user's. Nothing is cached.
    [[nodiscard]] bool LoadWithSongs(const ClsString& where, const ClsString& songWhere,
                                     const ClsString& orderBy);
    // LoadWithSongs with no song condition: every load keeps to the choice.
    [[nodiscard]] bool LoadWhere(const ClsString& where, const ClsString& orderBy) override
    {
        return LoadWithSongs(where, ClsString(), orderBy);
    }
};
