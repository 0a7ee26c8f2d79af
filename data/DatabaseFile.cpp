#include "data/DatabaseFile.h"

#include "foundation/File.h"
#include "foundation/Log.h"
#include "platform/FileSystem.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <string>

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

bool HasCompanion(const ClsString& path)
{
    for (const char* suffix : companionSuffixes)
        if (FileExists(ClsString::ConcatText(path, suffix))) return true;
    return false;
}

ClsString CleanEndPath(const ClsString& folder)
{
    return ClsString::ConcatText(DatabasePath(folder), ".clean");
}

// The file as a clean end leaves it: its size, its modification time and the
// change counter that SQLite raises in its header at every commit. Empty when
// any of them cannot be read.
std::string FileMark(const ClsString& path)
{
    int64_t size = 0;
    int64_t modifiedNs = 0;
    unsigned char header[28] = {};
    ClsFile file;
    if (!PathSizeAndTime(path.CStr(), size, modifiedNs) || !file.Open(path, false, false) ||
        file.Read(header, sizeof header) != sizeof header)
        return std::string();
    const uint32_t counter = static_cast<uint32_t>(header[24]) << 24 |
                             static_cast<uint32_t>(header[25]) << 16 |
                             static_cast<uint32_t>(header[26]) << 8 | header[27];
    char mark[80];
    std::snprintf(mark, sizeof mark, "%" PRId64 " %" PRId64 " %" PRIu32 "\n", size, modifiedNs, counter);
    return mark;
}
} // namespace

ClsString DatabasePath(const ClsString& folder)
{
    return ClsString::ConcatText(folder, "client.db");
}

ClsString DatabaseAsidePath(const ClsString& folder, const ClsDateTime& when)
{
    return ClsString::Concat(folder, when.Format("client_%Y_%m_%d_%H_%M_%S.db"));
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
    asidePath = DatabaseAsidePath(folder, when);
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

bool KeepDatabaseAside(const ClsString& folder, const ClsString& asidePath)
{
    const ClsString path = DatabasePath(folder);
    if (HasCompanion(path)) return false;
    const std::string identity = PathFileIdentity(path.CStr());
    if (!identity.empty() && identity == PathFileIdentity(asidePath.CStr())) return true;
    std::string error;
    // A file system without second names gets a copy, on disk before the
    // new file takes the old one's place.
    if (PathLinkFile(path.CStr(), asidePath.CStr()) || PathCopyNewFile(path.CStr(), asidePath.CStr(), error))
        return true;
    ClsLog::Printf("Could not keep %s as %s: %s\n", path.CStr(), asidePath.CStr(), error.c_str());
    return false;
}

bool ReplaceDatabase(const ClsString& folder, const ClsString& rebuiltPath)
{
    const ClsString path = DatabasePath(folder);
    return !HasCompanion(path) && PathReplaceFile(rebuiltPath.CStr(), path.CStr());
}

bool WriteFileWhole(const ClsString& path, const std::string& text)
{
    const ClsString written = ClsString::ConcatText(path, "-new");
    ClsFile file;
    const bool ok = file.Open(written, true, false) && file.Write(text.data(), text.size()) == text.size() &&
                    file.Close() && PathReplaceFile(written.CStr(), path.CStr());
    if (!ok && FileExists(written) && !FileDelete(written))
        ClsLog::Printf("Could not remove %s\n", written.CStr());
    return ok;
}

bool MarkCleanEnd(const ClsString& folder)
{
    const std::string mark = FileMark(DatabasePath(folder));
    if (mark.empty()) return false;
    // A mark cut short by a crash would not match, but one half-written
    // should never be read at all.
    return WriteFileWhole(CleanEndPath(folder), mark);
}

bool TakeCleanEnd(const ClsString& folder)
{
    const ClsString path = CleanEndPath(folder);
    if (!FileExists(path)) return false;
    std::string stored(80, '\0');
    ClsFile file;
    const bool read = file.Open(path, false, false);
    stored.resize(read ? file.Read(stored.data(), stored.size()) : 0);
    if (!file.Close() || !FileDelete(path))
    {
        // A mark that stays would vouch for this run's file after an unclean end.
        ClsLog::Printf("Could not remove %s\n", path.CStr());
        return false;
    }
    const ClsString database = DatabasePath(folder);
    return !stored.empty() && stored == FileMark(database) && !HasCompanion(database);
}
