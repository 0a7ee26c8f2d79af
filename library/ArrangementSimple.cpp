#include "library/ArrangementSimple.h"

#include "data/DataObjectQuery.h"
#include "data/Recordset.h"

#include <utility>

std::span<const ClsColumn<ClsArrangementSimple>> ClsArrangementSimple::Columns()
{
    static const ClsColumn<ClsArrangementSimple> columns[] = {
        {"idSong", &ClsArrangementSimple::idSong, ColumnNullInJson},
        {"idUser", &ClsArrangementSimple::idUser, ColumnReference, &ClsArrangementSimple::userOwned},
        {"name", &ClsArrangementSimple::name},
        {"background", &ClsArrangementSimple::background},
        {"colourFrom", &ClsArrangementSimple::colourFrom},
        {"colourTo", &ClsArrangementSimple::colourTo},
        {"capoPosition", &ClsArrangementSimple::capoPosition},
        {"pitchChange", &ClsArrangementSimple::pitchChange},
        {"tempoChange", &ClsArrangementSimple::tempoChange},
    };
    return columns;
}

ClsRecordCache<ClsArrangementSimple>& ClsArrangementSimple::Cache()
{
    static ClsRecordCache<ClsArrangementSimple> cache;
    return cache;
}

bool ClsArrangementSimple::Insert()
{
    return InsertWith([] { return true; });
}

bool ClsArrangementSimpleSet::QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString& where)
{
    (void)where;
    ReadOptions(parameters);
    return true;
}

bool ClsArrangementSimpleSet::LoadWhere(const ClsString& where)
{
    ClsString condition;
    if (!Condition(where, condition)) return false;
    ClsSongSimpleSet songs(useCache);
    ClsString songWhere;
    songWhere.Format("id IN (SELECT idSong FROM Arrangements WHERE %s)", condition.CStr());
    (void)songs.LoadWhere(songWhere);
    if (useCache) TakeCached(*this, songs, condition);
    (void)ClsDataObjectQuery<ClsArrangementSimple>::LoadRows(
        condition, ClsString(),
        [&](const ClsPointer<ClsArrangementSimple>& arrangement)
        {
            const ClsSongSimpleSet::Node* song = nullptr;
            if (!std::as_const(songs).Find(arrangement->idSong, song)) return;
            arrangement->song = song->value;
            Add(arrangement);
            if (!arrangement->userOwned) ClsArrangementSimple::Cache().Put(arrangement->id, arrangement);
        });
    return true;
}

bool ClsArrangementSimpleList::LoadWithSongs(const ClsString& where, const ClsString& songWhere,
                                             const ClsString& orderBy)
{
    ClsString condition;
    if (!Condition(where, condition)) return false;
    ClsString songFilter;
    songFilter.Format("id IN (SELECT idSong FROM Arrangements WHERE %s)", condition.CStr());
    if (!songWhere.IsEmpty()) ClsQueryFilter::And(songFilter, songWhere);
    ClsSongSimpleSet songs;
    (void)songs.LoadWhere(songFilter);

    // The condition is read in a query of Arrangements alone, where "id" and
    // every other name it uses can only mean the arrangement's.
    ClsString sql;
    sql.Format(
        "SELECT Arrangements.id, idSong, idUser, name, background, colourFrom, colourTo, capoPosition, "
        "pitchChange, tempoChange FROM Arrangements, Songs WHERE Arrangements.idSong = Songs.id AND "
        "Arrangements.id IN (SELECT id FROM Arrangements WHERE %s)",
        condition.CStr());
    if (!songWhere.IsEmpty())
    {
        sql.AppendText(" AND ");
        sql.Append(songWhere);
    }
    if (!orderBy.IsEmpty())
    {
        sql.AppendText(" ORDER BY ");
        sql.Append(orderBy);
    }
    ClsRecordset rows;
    if (!rows.Prepare(sql)) return true;
    while (rows.Next(true))
    {
        ClsPointer<ClsArrangementSimple> arrangement =
            ClsPointer<ClsArrangementSimple>::FromObject(new ClsArrangementSimple);
        const ClsSongSimpleSet::Node* song = nullptr;
        if (!ClsArrangementSimple::ReadRow(rows, *arrangement) ||
            !std::as_const(songs).Find(arrangement->idSong, song))
            continue;
        arrangement->song = song->value;
        Add(arrangement);
    }
    return true;
}
