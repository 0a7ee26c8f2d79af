#include "data/Change.h"

#include "data/Recordset.h"
#include "data/Settings.h"
#include "data/TableStep.h"
#include "foundation/Variant.h"

#include <algorithm>
#include <vector>

namespace
{
const char* const cutoffKey = "changeCutoff";
const char* const lastSynchronizationKey = "changeLastSychronization";

// A time never set, or a settings store that could not be read, gives the
// null time: no change counts as before the cutoff, Consolidate deletes
// nothing, and the next synchronisation asks for everything. Each errs
// towards keeping and fetching more, never towards losing a change.
ClsDateTime ReadTimeSetting(const ClsString& key)
{
    ClsString text;
    if (!ClsSettings::Instance().GetString(key, text)) return ClsDateTime();
    ClsDateTime time;
    time.ParseSqlText(text);
    return time;
}

bool WriteTextSetting(const char* key, const ClsString& text)
{
    ClsVariant value = ClsVariant::FromString(text);
    return ClsSettings::Instance().Set(ClsString::FromText(key), value);
}
} // namespace

std::span<const ClsColumn<ClsChange>> ClsChange::Columns()
{
    static const ClsColumn<ClsChange> columns[] = {
        {"idTable", &ClsChange::idTable},
        {"idObject", &ClsChange::idObject, ColumnNullInJson},
        {"idUser", &ClsChange::idUser, ColumnReference},
        {"datetime", &ClsChange::datetime},
        {"change", &ClsChange::change},
        {"object", &ClsChange::object},
        {"uploaded", &ClsChange::uploaded, ColumnNullInTable},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsChange::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"since", "uploaded > %s", QueryLiteral},
        {"upto", "uploaded <= %s", QueryLiteral},
        {"idTable", "idTable = %s", QueryLiteral},
    };
    return keys;
}

bool ClsChange::Record(const ClsDataObjectBase& changed)
{
    error = ClsString();
    if (idUser == 0) return true;
    if (idObject == 0 || idTable == 0) return Fail("the change names no record");
    if (change != ChangeDelete)
    {
        ClsJson state;
        if (!changed.ToJson(state)) return Fail("the edited record could not be written as JSON");
        if (id != 0 && object.Equals(state)) return true;
        object = state;
    }
    if (!WriteRecorded()) return Fail(ClsDatabase::Instance().Error().CStr());
    return true;
}

ClsString ClsChange::FailureCause() const
{
    return error.Text().IsEmpty() ? ClsDatabase::Instance().Error() : error.Text();
}

bool ClsChange::WriteRecorded()
{
    if (id != 0)
    {
        // The row, not this object, knows whether the server has taken it: a
        // synchronisation stores the upload time in the row only. Rewriting a
        // taken row would change a change that other installations already
        // hold, so they would never replay the edit.
        bool pending = false;
        if (!RowIsPending(pending)) return false;
        if (!pending)
        {
            id = 0;
            uploaded.SetNull();
        }
    }
    datetime = ClsDateTime::NowUtc();
    return id != 0 ? Update() : Insert();
}

bool ClsChange::RowIsPending(bool& pending) const
{
    ClsString sql;
    sql.Format("SELECT uploaded FROM Changes WHERE id = %lld", static_cast<long long>(id));
    ClsRecordset recordset;
    if (!recordset.Prepare(sql)) return false;
    pending = recordset.Next(true) && recordset.IsNull(0);
    return !recordset.Failed();
}

bool ClsChange::BeforeCutoff() const
{
    return BeforeCutoff(ClsCutoffScope::held ? *ClsCutoffScope::held : GetCutoff());
}

bool ClsChange::BeforeCutoff(const ClsDateTime& cutoff) const
{
    return !cutoff.IsNull() && datetime.Less(cutoff);
}

bool ClsChange::Insert()
{
    if (BeforeCutoff()) return true;
    ClsDatabase& database = ClsDatabase::Instance();
    if (database.HasClientId() || id > 0) return InsertRow();
    // No range to give an id from yet (the registration of this computer
    // not answered): the edit is stored all the same, so its change is kept
    // under a provisional id, below every other, until GiveProvisionalIds.
    ClsRecordset lowest;
    int64_t below = 0;
    if (!lowest.Prepare(ClsString::FromText("SELECT MIN(id) FROM Changes")) ||
        (lowest.Next(true) && !lowest.GetInt64(0, below, true)) || lowest.Failed())
        return false;
    const int64_t oldId = id;
    id = std::min<int64_t>(below, 0) - 1;
    if (WriteRow()) return true;
    id = oldId;
    return false;
}

bool ClsChange::GiveProvisionalIds(int64_t& given)
{
    given = 0;
    ClsDatabase& database = ClsDatabase::Instance();
    if (!database.HasClientId()) return true;
    std::vector<int64_t> provisional;
    {
        ClsRecordset rows;
        if (!rows.Prepare(ClsString::FromText("SELECT id FROM Changes WHERE id < 0 ORDER BY id DESC")))
            return false;
        while (rows.Next(true))
        {
            int64_t id = 0;
            if (!rows.GetInt64(0, id)) return false;
            provisional.push_back(id);
        }
        if (rows.Failed()) return false;
    }
    if (provisional.empty()) return true;
    // In the order they were made, so that the server replays them so.
    const bool done = database.InTransaction(
        [&]
        {
            ClsPointer<int64_t> counter;
            for (const int64_t old : provisional)
            {
                int64_t id = 0;
                ClsRecordset move;
                move.SetRemap(false);
                if (!database.NextId(Table, id, counter) ||
                    !move.Prepare(ClsString::FromText("UPDATE Changes SET id = ? WHERE id = ?")) ||
                    !move.BindInt64(0, id) || !move.BindInt64(1, old) || !move.Execute(true))
                    return false;
            }
            return true;
        });
    if (done) given = static_cast<int64_t>(provisional.size());
    return done;
}

bool ClsChange::Update()
{
    if (id == 0) return false;
    if (BeforeCutoff()) return true;
    return UpdateRow();
}

ClsDateTime ClsChange::GetCutoff()
{
    // Read by every insert of a change: the key is made once.
    static const ClsString key = ClsString::FromText(cutoffKey);
    return ReadTimeSetting(key);
}

ClsDateTime ClsChange::GetLastSynchronization()
{
    return ReadTimeSetting(ClsString::FromText(lastSynchronizationKey));
}

bool ClsChange::SetLastSynchronization(const ClsDateTime& time)
{
    return WriteTextSetting(lastSynchronizationKey, time.ToSqlText());
}

bool ClsChange::Consolidate()
{
    const ClsDateTime cutoff = GetCutoff();
    if (cutoff.IsNull()) return true;
    ClsString sql;
    sql.Format("DELETE FROM Changes WHERE datetime < '%s'", cutoff.ToSqlText().CStr());
    return ClsDatabase::Instance().Execute(sql);
}

bool ClsChange::UpgradeTable(int32_t from, int32_t to)
{
    if (to != from + 1) return true;
    switch (from)
    {
    case 45:
        return ClsTableStep::Run({"CREATE TABLE Changes (id INTEGER PRIMARY KEY,idTable INTEGER NOT "
                                  "NULL,idObject INTEGER NOT NULL,idUser INTEGER NULL,datetime REAL NOT "
                                  "NULL,change INTEGER NOT NULL,FOREIGN KEY(idUser) REFERENCES Users(id))"});
    case 67:
        if (!MoveSynchronisationTime()) return false;
        if (!ClsTableStep::Run(
                {"DROP TABLE IF EXISTS Synchronisations", "ALTER TABLE Changes ADD object TEXT NULL",
                 "ALTER TABLE Changes ADD uploaded REAL NULL", "UPDATE Changes SET uploaded = datetime"}))
            return false;
        // No cutoff: every change is kept.
        return WriteTextSetting(cutoffKey, ClsString());
    }
    return true;
}

// The time of the last exchange with the server moves from the table that
// this step drops into the setting.
bool ClsChange::MoveSynchronisationTime()
{
    ClsRecordset table;
    if (!table.Prepare(ClsString::FromText(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'Synchronisations'")))
        return false;
    const bool exists = table.Next(true);
    if (table.Failed()) return false;
    if (!exists) return true;
    ClsRecordset received;
    if (!received.Prepare(
            ClsString::FromText("SELECT receivedDateTime FROM Synchronisations WHERE idPeer = 0")))
        return false;
    if (!received.Next(true)) return !received.Failed();
    ClsDateTime time;
    return received.GetDateTime(0, time) && SetLastSynchronization(time);
}
