/*
 * Describes the play record to the shared record code. Columns pairs column names with members,
 * and QueryKeys maps request parameters to where clauses. UpgradeTable creates the Plays table at
 * one schema step, and the set narrows each load to the current user's rows before the shared
 * loader runs.
 */
#include "data/Play.h"

#include "data/CurrentUser.h"
#include "data/TableStep.h"

std::span<const ClsColumn<ClsPlay>> ClsPlay::Columns()
{
    static const ClsColumn<ClsPlay> columns[] = {
        {"idUser", &ClsPlay::idUser, ColumnNullInJson},
        {"idSong", &ClsPlay::idSong, ColumnNullInJson},
        {"datetime", &ClsPlay::datetime},
        {"length", &ClsPlay::length},
        {"externalScreen", &ClsPlay::externalScreen},
        {"subscribed", &ClsPlay::subscribed},
        {"uploaded", &ClsPlay::uploaded},
    };
    return columns;
}

// Each value is quoted as text, so longer=30 gives length > '30' and since=X gives datetime > 'X'.
std::span<const ClsQueryKey> ClsPlay::QueryKeys()
{
    // The date-times are SQL text, compared as text.
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"idSong", "idSong == %s", QueryLiteral},
        {"since", "datetime > %s", QueryLiteral},
        {"upto", "datetime <= %s", QueryLiteral},
        {"longer", "length > %s", QueryLiteral},
        {"shorter", "length <= %s", QueryLiteral},
        {"externalScreen", "externalScreen = %s", QueryLiteral},
        {"subscribed", "subscribed = %s", QueryLiteral},
    };
    return keys;
}

bool ClsPlay::UpgradeTable(int32_t from, int32_t to)
{
    // Only the step from 45 to 46 has work; any other pair succeeds with nothing run.
    if (from == 45 && to == 46)
        return ClsTableStep::Run(
            {"CREATE TABLE Plays (id INTEGER PRIMARY KEY,idUser INTEGER NOT NULL,idSong INTEGER NOT "
             "NULL,datetime "
             "REAL NOT NULL,length REAL NOT NULL,externalScreen INTEGER NOT NULL,subscribed INTEGER NOT "
             "NULL,uploaded REAL NOT NULL,FOREIGN KEY(idUser) REFERENCES Users(id),FOREIGN KEY(idSong) "
             "REFERENCES Songs(id))"});
    return true;
}

bool ClsPlaySet::LoadWhere(const ClsString& where)
{
    ClsString condition = ClsCurrentUser::Condition("idUser");
    // In parentheses, so that an OR in where cannot reach other users' plays.
    if (!where.IsEmpty())
    {
        condition.AppendText(" AND (");
        condition.Append(where);
        condition.AppendText(")");
    }
    // With where empty the load asks only for the current user's rows; for idSong == '5' it asks
    // for the user condition AND (idSong == '5').
    return ClsDataObjectSet<ClsPlay>::LoadWhere(condition);
}
