#include "foundation/Zip.h"

#include "foundation/File.h"

#include <minizip/zip.h>

#include <cstring>
#include <vector>

namespace
{
const char* EntryName(const ClsString& filePath)
{
    const char* path = filePath.CStr();
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* cut = slash > backslash ? slash : backslash;
    return cut != nullptr ? cut + 1 : path;
}

// Streams the input into one entry in chunks and checks that exactly the
// size the file had when it was opened arrived.
bool WriteEntry(zipFile archive, ClsFile& input, const char* name, int64_t size)
{
    // An all-zero date stores DOS date 0x0020 and time 0.
    zip_fileinfo info = {};
    int zip64 = size >= 0xffffffffLL ? 1 : 0;
    if (zipOpenNewFileInZip3_64(archive, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0,
                                -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, zip64) != ZIP_OK)
        return false;
    std::vector<unsigned char> chunk(64 * 1024);
    int64_t total = 0;
    bool ok = true;
    while (ok)
    {
        size_t n = input.Read(chunk.data(), chunk.size());
        if (n == 0) break;
        ok = zipWriteInFileInZip(archive, chunk.data(), static_cast<unsigned>(n)) == ZIP_OK;
        total += static_cast<int64_t>(n);
    }
    ok = zipCloseFileInZip(archive) == ZIP_OK && ok;
    return ok && total == size;
}
} // namespace

bool CompressFileToZip(const ClsString& filePath, const ClsString& zipPath)
{
    ClsFile input;
    if (!input.Open(filePath, false, false)) return false;
    zipFile archive = zipOpen64(zipPath.CStr(), APPEND_STATUS_CREATE);
    if (archive == nullptr) return false;
    bool ok = WriteEntry(archive, input, EntryName(filePath), input.Size());
    ok = zipClose(archive, nullptr) == ZIP_OK && ok;
    // The failure is the result; a part left behind is replaced by the next attempt.
    if (!ok) (void)FileDelete(zipPath);
    return ok;
}
