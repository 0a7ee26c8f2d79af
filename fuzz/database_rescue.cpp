// A client.db as a disk or a crash may leave it: the start-up check and the
// rescue read whatever bytes the file holds (its pages, their cells) without
// a crash or a read past them, and either mend the file or leave it for the
// caller to set aside.
#include "data/Database.h"
#include "data/DatabaseFile.h"
#include "data/DatabaseRepair.h"
#include "foundation/DateTime.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// A folder of this process's own, emptied before each input and removed at exit.
struct FuzzFolder
{
    FuzzFolder()
        : path(std::filesystem::temp_directory_path() /
               ("lumivox-fuzz-" + std::to_string(getpid()) + "-database_rescue"))
    {
    }
    ~FuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    std::filesystem::remove_all(folder.path);
    std::filesystem::create_directories(folder.path);
    {
        std::ofstream file(folder.path / "client.db", std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file.flush()) __builtin_trap();
    }
    const ClsString folderText = ClsString::FromText((folder.path.string() + "/").c_str());
    ClsDatabase database;
    // A file that lacks pages at its end does not open, and is rescued.
    if (!database.Open(DatabasePath(folderText), 0) || !database.CheckIntegrity())
    {
        ClsDatabaseRescue rescue;
        if (MendDatabase(database, folderText, ClsDateTime::FromParts(2024, 3, 5, 6, 7, 8), 0, rescue) &&
            !database.CheckIntegrity())
            __builtin_trap(); // a mended file is sound
    }
    if (!database.Close()) __builtin_trap();
    return 0;
}
