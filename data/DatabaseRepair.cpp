#include "data/DatabaseRepair.h"

#include "data/DatabaseFile.h"
#include "data/NameList.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "platform/FileSystem.h"

#include <sqlite3.h>

#include <sstream>
#include <string>

namespace
{
ClsString RescuePath(const ClsString& folder)
{
    return ClsString::ConcatText(DatabasePath(folder), ".rescue");
}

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

// The note of a rescue: the damaged file's identity (which the new file put
// in its place does not share), the name it is kept under, in the folder,
// and what the rescue found.
std::string RescueNote(const std::string& damagedFile, const std::string& asideName,
                       const ClsDatabaseRescue& rescue)
{
    std::ostringstream note;
    note << "file " << damagedFile << "\naside " << asideName << "\nlost " << rescue.findings.rowsMayBeLost
         << "\nunknown " << rescue.findings.someTablesUnknown << "\norphans " << rescue.orphans.rows << "\n";
    for (const std::string& table : rescue.findings.tables)
        note << "table " << table << "\n";
    for (const std::string& table : rescue.orphans.missingFrom)
        note << "missing " << table << "\n";
    return note.str();
}

// False when no note is there or it cannot be read whole.
bool ReadRescueNote(const ClsString& folder, std::string& damagedFile, ClsDatabaseRescue& rescue)
{
    const ClsString path = RescuePath(folder);
    if (!FileExists(path)) return false;
    ClsFile file;
    std::string text;
    char block[4096];
    if (!file.Open(path, false, false)) return false;
    for (size_t got = 0; (got = file.Read(block, sizeof block)) > 0;)
        text.append(block, got);
    if (!file.Close()) return false;
    rescue = ClsDatabaseRescue();
    rescue.mend = ClsDatabaseMend::RowsCarried;
    std::istringstream lines(text);
    std::string key, value, asideName;
    while (lines >> key && std::getline(lines >> std::ws, value))
    {
        if (key == "file")
            damagedFile = value;
        else if (key == "aside")
            asideName = value;
        else if (key == "lost")
            rescue.findings.rowsMayBeLost = value == "1";
        else if (key == "unknown")
            rescue.findings.someTablesUnknown = value == "1";
        else if (key == "orphans")
            rescue.orphans.rows = std::stoll(value);
        else if (key == "table")
            rescue.findings.tables.push_back(value);
        else if (key == "missing")
            rescue.orphans.missingFrom.push_back(value);
    }
    rescue.findings.rowsRead = true;
    rescue.asidePath = ClsString::ConcatText(folder, asideName.c_str());
    return !damagedFile.empty() && !asideName.empty() && asideName.find('/') == std::string::npos;
}

// The name the damaged file is kept under: the one an earlier rescue of
// this very file noted, so that a rescue begun again keeps one copy, or a
// new one.
ClsString AsideName(const ClsString& folder, const ClsDateTime& when, const std::string& damagedFile)
{
    std::string noted;
    ClsDatabaseRescue earlier;
    if (!ReadRescueNote(folder, noted, earlier) || noted != damagedFile)
        return DatabaseAsidePath(folder, when);
    // Under that name: a second name of the damaged file, or a copy of it
    // that the end may have cut short, made again.
    const std::string aside = earlier.asidePath.CStr();
    if (FileExists(earlier.asidePath) && PathFileIdentity(aside.c_str()) != damagedFile &&
        !FileDelete(earlier.asidePath))
        ClsLog::Printf("Could not remove %s\n", aside.c_str());
    return earlier.asidePath;
}

// The damaged file keeps its name until the new file has all its rows and
// is on disk; the note says, until the operator is told, what was done and
// under which name the damaged file is kept.
bool CarryRows(ClsDatabase& database, const ClsString& folder, const ClsDateTime& when, int32_t busyTimeoutMs,
               ClsDatabaseRescue& rescue)
{
    const ClsString path = DatabasePath(folder);
    const ClsString rebuilt = ClsString::ConcatText(path, ".rebuilt");
    if (!RemoveRebuilt(rebuilt)) return FailToMove(database, "The old copy of the rebuilt database stays");
    const std::string damagedFile = PathFileIdentity(path.CStr());
    if (damagedFile.empty()) return FailToMove(database, "The damaged database cannot be found");
    rescue.asidePath = AsideName(folder, when, damagedFile);
    const std::string asideName = rescue.asidePath.MidFrom(folder.Length()).CStr();
    if (!WriteFileWhole(RescuePath(folder), RescueNote(damagedFile, asideName, rescue)) ||
        !KeepDatabaseAside(folder, rescue.asidePath))
    {
        if (FileExists(RescuePath(folder)) && !ForgetRescue(folder))
            ClsLog::Printf("Could not remove %s\n", RescuePath(folder).CStr());
        return FailToMove(database, "The damaged database could not be kept aside");
    }
    const bool carried = database.CarryRowsInto(rebuilt, rescue.orphans);
    // The orphans are known only now: the note tells them too.
    if (carried && database.Close() &&
        WriteFileWhole(RescuePath(folder), RescueNote(damagedFile, asideName, rescue)) &&
        ReplaceDatabase(folder, rebuilt))
        return database.Open(path, busyTimeoutMs);
    // The copy's failure is the one reported. What is left of it goes, and
    // so do the note and the damaged file's other name, the file staying
    // where it was.
    RemoveRebuilt(rebuilt);
    if (PathFileIdentity(path.CStr()) == damagedFile && FileExists(rescue.asidePath) &&
        !FileDelete(rescue.asidePath))
        ClsLog::Printf("Could not remove %s\n", rescue.asidePath.CStr());
    if (!ForgetRescue(folder)) ClsLog::Printf("Could not remove %s\n", RescuePath(folder).CStr());
    return carried ? FailToMove(database, "The rebuilt database could not take the damaged one's place")
                   : false;
}

// The rows are judged, and then carried, from the copy of the file whose
// cut pages hold their whole cells alone: judged whole, the database is left
// open on it, its name gone, so that no end of the program leaves the copy
// behind; else the database is closed.
bool JudgeUncut(ClsDatabase& database, const ClsString& uncutPath, const ClsUncutPages& uncut,
                int32_t busyTimeoutMs, ClsDamageFindings& findings)
{
    const bool opened = database.Close() && database.Open(uncutPath, busyTimeoutMs);
    // The copy is the rescue's own: its indexes are built again, whatever
    // the check then finds, so that none keeps a page that the mend emptied.
    if (opened && database.Execute(ClsString::FromText("REINDEX")) && database.CheckIntegrity())
        findings.rowsRead = true;
    else if (opened && !database.LastFailureWasTransient())
        findings = database.JudgeDamage(uncut.subtreesLost ? uncut.tables : std::vector<std::string>());
    // A row's overflow in a page the file lost would read with the zeros
    // laid there: such rows are not whole.
    bool overflowLost = false;
    if (findings.rowsRead && (!database.HasOverflowFrom(uncut.firstLost, overflowLost) || overflowLost))
    {
        if (overflowLost)
            database.NoteFailure(SQLITE_CORRUPT, ClsString::FromText("A row's overflow was cut"));
        findings = ClsDamageFindings();
    }
    const bool removed = RemoveRebuilt(uncutPath);
    if (findings.rowsRead && removed)
    {
        findings.rowsMayBeLost = findings.rowsMayBeLost || !uncut.tables.empty();
        for (const std::string& table : uncut.tables)
            AddOnce(findings.tables, table);
        return true;
    }
    if (!database.Close()) ClsLog::Printf("Could not close %s\n", uncutPath.CStr());
    // Rows that do not read are the failure told, for the file to be set aside.
    return findings.rowsRead && FailToMove(database, "The copy of the cut database stays");
}
} // namespace

bool MendDatabase(ClsDatabase& database, const ClsString& folder, const ClsDateTime& when,
                  int32_t busyTimeoutMs, ClsDatabaseRescue& rescue)
{
    rescue = ClsDatabaseRescue();
    if (!database.IsOpen())
    {
        // Refused by the Open: only a file that lacks pages at its end is
        // read here, through a copy.
        if (!database.OpenLackingPages(DatabasePath(folder))) return false;
    }
    else if (database.RepairIndexes())
        return true;
    // The check after the indexes were rebuilt tells what damage is left.
    else if (database.LastFailureWasTransient())
        return false;
    const ClsString uncutPath = ClsString::ConcatText(DatabasePath(folder), ".uncut");
    ClsUncutPages uncut;
    bool written = false;
    if (!RemoveRebuilt(uncutPath)) return FailToMove(database, "The old copy of the cut database stays");
    if (!database.WriteUncut(uncutPath, uncut, written))
    {
        RemoveRebuilt(uncutPath);
        return false;
    }
    if (!written)
        rescue.findings = database.JudgeDamage();
    else if (!JudgeUncut(database, uncutPath, uncut, busyTimeoutMs, rescue.findings))
        return false;
    if (!rescue.findings.rowsRead) return false;
    rescue.mend = ClsDatabaseMend::RowsCarried;
    return CarryRows(database, folder, when, busyTimeoutMs, rescue);
}

bool ReadFinishedRescue(const ClsString& folder, ClsDatabaseRescue& rescue)
{
    std::string damagedFile;
    return ReadRescueNote(folder, damagedFile, rescue) &&
           PathFileIdentity(DatabasePath(folder).CStr()) != damagedFile;
}

bool ForgetRescue(const ClsString& folder)
{
    const ClsString path = RescuePath(folder);
    return !FileExists(path) || FileDelete(path);
}
