#pragma once

#include "data/Database.h"
#include "data/Recordset.h"
#include "foundation/String.h"

#include <string>

// What the program's tests read back from a client.db file.
namespace
{

// The first column of the first row of a query on the database file, as
// text; "(cannot open)" or "(no row)" when there is none.
inline std::string QueryText(const std::string& path, const char* sql)
{
    ClsDatabase database;
    if (!database.Open(ClsString::FromText(path.c_str()), 1000)) return "(cannot open)";
    ClsRecordset query(database);
    ClsString value;
    if (!query.Prepare(ClsString::FromText(sql)) || !query.Next(true) || !query.GetText(0, value))
        return "(no row)";
    return value.CStr();
}

inline std::string IntegrityCheck(const std::string& path)
{
    return QueryText(path, "PRAGMA integrity_check");
}

inline std::string StoredVersion(const std::string& path)
{
    return QueryText(path, "SELECT value FROM Settings WHERE key = 'version'");
}

inline bool HasSettingsTable(const std::string& path)
{
    return QueryText(path, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'Settings'") ==
           "Settings";
}

} // namespace
