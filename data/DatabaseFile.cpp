#include "data/DatabaseFile.h"

#include "foundation/File.h"
#include "foundation/Log.h"

#include <iterator>
#include <sqlite3.h>

namespace
{
// The files SQLite keeps beside a database while a transaction is unfinished.
constexpr const char* companionSuffixes[] = {"-journal", "-wal"};

// The setting aside fails either way; a file that cannot go back is named in
// the log, since the next start finds no database where it was.
void PutBack(const ClsString& aside, const ClsString& path)
{
    if (!FileMove(aside, path)) ClsLog::Printf("Could not put %s back as %s\n", aside.CStr(), path.CStr());
}
} // namespace

ClsString DatabasePath(const ClsString& folder)
{
    return ClsString::ConcatText(folder, "client.db");
}

size_t LongestDatabasePath()
{
    // SQLite keeps room in its path buffer for the longest suffix of a
    // companion file ("-journal") and refuses a path that would not leave it.
    constexpr size_t journalSuffix = 8;
    const sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
    return static_cast<size_t>(files->mxPathname) - journalSuffix;
}

bool SetDatabaseAside(const ClsString& folder, const ClsDateTime& when, ClsString& asidePath)
{
    const ClsString path = DatabasePath(folder);
    asidePath = ClsString::Concat(folder, when.Format("client_%Y_%m_%d_%H_%M_%S.db"));
    if (!FileMove(path, asidePath)) return false;
    size_t moved = 0;
    for (; moved < std::size(companionSuffixes); ++moved)
    {
        const ClsString companion = ClsString::ConcatText(path, companionSuffixes[moved]);
        if (FileExists(companion) &&
            !FileMove(companion, ClsString::ConcatText(asidePath, companionSuffixes[moved])))
            break;
    }
    if (moved == std::size(companionSuffixes)) return true;
    // A database without its journal is worse than one not set aside: put back what moved.
    while (moved-- > 0)
        PutBack(ClsString::ConcatText(asidePath, companionSuffixes[moved]),
                ClsString::ConcatText(path, companionSuffixes[moved]));
    PutBack(asidePath, path);
    return false;
}
