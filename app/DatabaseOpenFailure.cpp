/*
 * Turns a failed open of the database into advice the operator can act on. The path's length is
 * tested first, then the file's access is probed. A path too long, a folder where the file
 * belongs, or denied access yields text and true; every other outcome returns false, leaving the
 * caller to judge the file itself.
 */
#include "app/DatabaseOpenFailure.h"

#include "app/NoticePath.h"
#include "data/DatabaseFile.h"
#include "foundation/Product.h"
#include "platform/FileSystem.h"

bool DescribeDatabaseOpenFailure(const ClsString& path, ClsString& text)
{
    const ClsString shown = NoticePath(path);
    // Checked first: SQLite does not even look for a file at such a path.
    if (path.Length() > LongestDatabasePath())
    {
        text.Format("The path of the database is too long: %llu bytes, where at most %zu can be "
                    "used.\n\n%s\n\nGive %s a data folder with a shorter path (XDG_DATA_HOME), then start %s "
                    "again.",
                    static_cast<unsigned long long>(path.Length()), LongestDatabasePath(), shown.CStr(),
                    ProductName, ProductName);
        return true;
    }
    switch (ProbeReadWrite(path.CStr()))
    {
    case FileAccess::Folder:
        text.Format("A folder stands where the database file belongs:\n\n%s\n\nMove or rename that folder, "
                    "then start %s again.",
                    shown.CStr(), ProductName);
        return true;
    case FileAccess::Denied:
        text.Format("%s has no permission to read and write its database:\n\n%s\n\nMake the file readable "
                    "and writable for your user (it may belong to another one), then start %s again.",
                    ProductName, shown.CStr(), ProductName);
        return true;
    case FileAccess::ReadWrite:
    // A file that reads and writes, a missing one, or another failure names no cause the operator
    // can mend here, so false is returned with text untouched.
    case FileAccess::Missing:
    case FileAccess::OtherFailure:
        return false;
    }
    return false;
}
