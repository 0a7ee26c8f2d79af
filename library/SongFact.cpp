/*
 * Lists the columns of the SongFacts table, each with the song fact field that holds it.
 */
#include "library/SongFact.h"

std::span<const ClsColumn<ClsSongFact>> ClsSongFact::Columns()
{
    // Static, so the span returned below stays valid after the call ends.
    static const ClsColumn<ClsSongFact> columns[] = {
        {"idSong", &ClsSongFact::idSong, ColumnNullInJson},
        {"name", &ClsSongFact::name},
        {"value", &ClsSongFact::value},
        {"sequence", &ClsSongFact::sequence},
    };
    return columns;
}
