#include "data/DatabaseRepair.h"

#include "data/Database.h"
#include "data/DatabaseFile.h"
#include "foundation/File.h"
#include "foundation/Log.h"

#include <sqlite3.h>

namespace
{
// The new file and its journal, left by a mend that ended half-way: the
// copy is written only into a file that is missing or empty.
bool RemoveRebuilt(const ClsString& rebuilt)
{
    for (const ClsString& path : {ClsString::ConcatText(rebuilt, "-journal"), rebuilt})
        if (FileExists(path) && !FileDelete(path))
        {
            ClsLog::Printf("Could not remove %s\n", path.CStr());
            return false;
        }
    return true;
}

// A file that could not be moved says nothing against the rows: the
// failure is one that may pass, and the file is kept.
bool FailToMove(ClsDatabase& database, const char* text)
{
    database.NoteFailure(SQLITE_CANTOPEN, ClsString::FromText(text));
    ClsLog::Printf("Database error: %s\n", text);
    return false;
}

bool CarryRows(ClsDatabase& database, const ClsString& folder, const ClsDateTime& when, int32_t busyTimeoutMs,
               ClsString& asidePath)
{
    const ClsString path = DatabasePath(folder);
    const ClsString rebuilt = ClsString::ConcatText(path, ".rebuilt");
    if (!RemoveRebuilt(rebuilt)) return FailToMove(database, "The old copy of the rebuilt database stays");
    if (!database.CarryRowsInto(rebuilt))
    {
        // The copy's failure is the one reported; a copy left is removed next time.
        RemoveRebuilt(rebuilt);
        return false;
    }
    if (!database.Close()) return false;
    if (!ReplaceDatabaseKeepingAside(folder, rebuilt, when, asidePath))
    {
        RemoveRebuilt(rebuilt);
        return FailToMove(database, "The rebuilt database could not take the damaged one's place");
    }
    return database.Open(path, busyTimeoutMs);
}
} // namespace

bool MendDatabase(ClsDatabase& database, const ClsString& folder, const ClsDateTime& when,
                  int32_t busyTimeoutMs, ClsDatabaseMend& mend, ClsString& asidePath)
{
    asidePath = ClsString();
    mend = ClsDatabaseMend::IndexesRebuilt;
    if (database.RepairIndexes()) return true;
    // The check after the indexes were rebuilt tells what damage is left.
    if (database.LastFailureWasTransient() || !database.DamageLiesOutsideTheRows()) return false;
    mend = ClsDatabaseMend::RowsCarried;
    return CarryRows(database, folder, when, busyTimeoutMs, asidePath);
}
