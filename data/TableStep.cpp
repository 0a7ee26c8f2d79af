#include "data/TableStep.h"

#include "data/Database.h"
#include "data/Recordset.h"
#include "foundation/DateTime.h"
#include "foundation/String.h"

#include <utility>
#include <vector>

bool ClsTableStep::Run(std::initializer_list<const char*> statements)
{
    ClsDatabase& database = ClsDatabase::Instance();
    for (const char* statement : statements)
        if (!database.Execute(ClsString::FromText(statement))) return false;
    return true;
}

bool ClsTableStep::Rebuild(const char* table, const char* temp, const char* create,
                           std::initializer_list<const char*> copies)
{
    ClsString rename;
    rename.Format("ALTER TABLE %s RENAME TO %s", table, temp);
    if (!Run({"PRAGMA foreign_keys = OFF", rename.CStr(), create})) return false;
    for (const char* copy : copies)
        if (!Run({copy})) return false;
    ClsString drop;
    drop.Format("DROP TABLE %s", temp);
    return Run({drop.CStr(), "PRAGMA foreign_keys = ON"});
}

bool ClsTableStep::AddDateTimeText(const char* table, const char* column, const char* textColumn)
{
    ClsString sql;
    sql.Format("ALTER TABLE %s ADD %s TEXT NOT NULL default ''", table, textColumn);
    if (!Run({sql.CStr()})) return false;
    sql.Format("SELECT id, %s FROM %s", column, table);
    ClsRecordset rows;
    if (!rows.Prepare(sql)) return false;
    // Read first, written after: no row is changed under the running query.
    std::vector<std::pair<int64_t, ClsString>> texts;
    while (rows.Next(true))
    {
        int64_t id = 0;
        ClsDateTime value;
        if (rows.GetInt64(0, id) && rows.GetDateTime(1, value) && !value.IsNull())
            texts.emplace_back(id, value.ToSqlText());
    }
    // A value that is no date-time only keeps its empty text (and marks the
    // recordset failed); a step that failed leaves the statement unfinished,
    // where the end of the rows finalizes it.
    if (rows.HasStatement()) return false;
    ClsDatabase& database = ClsDatabase::Instance();
    for (const auto& [id, text] : texts)
    {
        // The text is digits, dashes, colons and a blank: nothing to quote.
        ClsString update;
        update.Format("UPDATE %s SET %s = '%s' WHERE id = %lld", table, textColumn, text.CStr(),
                      static_cast<long long>(id));
        if (!database.Execute(update)) return false;
    }
    return true;
}

bool ClsTableStep::LowestUserId(int64_t& id)
{
    ClsRecordset first;
    id = 0;
    return first.Prepare(ClsString::FromText("SELECT MIN(id) FROM Users")) && first.Next(true) &&
           first.GetInt64(0, id, true);
}
