/*
 * Reads and writes the summary row of Arrangements and loads summaries joined to their songs'
 * summaries in two ways. The set loads songs first, matches each row to its song in memory and
 * caches default summaries. The list runs one query over Arrangements and Songs, so that the
 * caller's order may name song columns. Both drop an arrangement whose song was not loaded, and
 * both add nothing until every row has been read.
 */
#include "library/ArrangementSimple.h"

#include "data/DataObjectQuery.h"
#include "data/Recordset.h"

#include <utility>
#include <vector>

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
    // A function-local static, so every set shares one cache, built on first use.
    static ClsRecordCache<ClsArrangementSimple> cache;
    return cache;
}

bool ClsArrangementSimple::Insert()
{
    // A summary has no child rows, so nothing follows the row.
    return InsertWith([] { return true; });
}

bool ClsArrangementSimpleSet::QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString&)
{
    ReadOptions(parameters);
    return true;
}

bool ClsArrangementSimpleSet::LoadWhere(const ClsString& where)
{
    ClsString condition;
    if (!Condition(where, condition)) return false;
    // What this load finds reaches the set and the cache only once all of
    // it has been read.
    ClsSongSimpleSet songs(useCache);
    ClsDataObjectSet<ClsArrangementSimple> found;
    if (!LoadSongsAndCached(songs, found, condition)) return false;
    std::vector<ClsPointer<ClsArrangementSimple>> read;
    if (!ClsDataObjectQuery<ClsArrangementSimple>::LoadRows(
            condition, ClsString(),
            [&](const ClsPointer<ClsArrangementSimple>& arrangement)
            {
                const ClsSongSimpleSet::Node* song = nullptr;
                // Returning from the lambda skips only this row; the load goes on.
                if (!std::as_const(songs).Find(arrangement->idSong, song)) return;
                arrangement->song = song->value;
                read.push_back(arrangement);
            }))
        return false;
    for (const auto* node = std::as_const(found).First(); node; node = std::as_const(found).Next(node))
        Add(node->value);
    for (const ClsPointer<ClsArrangementSimple>& arrangement : read)
    {
        Add(arrangement);
        // Only rows with a NULL idUser are cached; user-owned ones go into the set alone.
        if (!arrangement->userOwned) ClsArrangementSimple::Cache().Put(arrangement->id, arrangement);
    }
    return true;
}

bool ClsArrangementSimpleList::LoadWithSongs(const ClsString& where, const ClsString& songWhere,
                                             const ClsString& orderBy)
{
    ClsString condition;
    if (!Condition(where, condition)) return false;
    // The song condition in parentheses, so that an OR in it cannot reach
    // past the owner's condition.
    ClsString songClause;
    if (!songWhere.IsEmpty()) songClause.Format("(%s)", songWhere.CStr());
    ClsString songFilter;
    // Only songs that have an arrangement meeting the condition are loaded, so the song set holds
    // no more than the rows can use.
    songFilter.Format("id IN (SELECT idSong FROM Arrangements WHERE %s)", condition.CStr());
    if (!songClause.IsEmpty()) ClsQueryFilter::And(songFilter, songClause);
    ClsSongSimpleSet songs;
    if (!songs.LoadWhere(songFilter)) return false;

    // The condition is read in a query of Arrangements alone, where "id" and
    // every other name it uses can only mean the arrangement's.
    ClsString sql;
    sql.Format(
        "SELECT Arrangements.id, idSong, idUser, name, background, colourFrom, colourTo, capoPosition, "
        "pitchChange, tempoChange FROM Arrangements, Songs WHERE Arrangements.idSong = Songs.id AND "
        "Arrangements.id IN (SELECT id FROM Arrangements WHERE %s)",
        condition.CStr());
    // Appended to the outer query, which also reads Songs, so the clause can use song columns;
    // with songWhere "a OR b", it reads " AND (a OR b)".
    if (!songClause.IsEmpty())
    {
        sql.AppendText(" AND ");
        sql.Append(songClause);
    }
    if (!orderBy.IsEmpty())
    {
        sql.AppendText(" ORDER BY ");
        sql.Append(orderBy);
    }
    ClsRecordset rows;
    if (!rows.Prepare(sql)) return false;
    std::vector<ClsPointer<ClsArrangementSimple>> read;
    while (rows.Next(true))
    {
        ClsPointer<ClsArrangementSimple> arrangement =
            ClsPointer<ClsArrangementSimple>::FromObject(new ClsArrangementSimple);
        if (!ClsArrangementSimple::ReadRow(rows, *arrangement)) return false;
        const ClsSongSimpleSet::Node* song = nullptr;
        // A row whose song is missing from the loaded set is skipped, not treated as a failure.
        if (!std::as_const(songs).Find(arrangement->idSong, song)) continue;
        arrangement->song = song->value;
        read.push_back(arrangement);
    }
    // Checked after the loop, so that a read that stopped on an error is not taken for the end of
    // the rows.
    if (rows.Failed()) return false;
    // Appending only now leaves the list unchanged when any read above fails.
    for (const ClsPointer<ClsArrangementSimple>& arrangement : read)
        Add(arrangement);
    return true;
}
