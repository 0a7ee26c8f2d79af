/*
 * Wraps one C stream in ClsFile and hands file and folder queries to the platform layer. Open
 * first closes any earlier stream; when writing, it makes the parent folders and then opens in a
 * binary mode. Close clears the member before calling fclose, so a failed close still leaves the
 * object closed, and the destructor closes whatever is still open. Reads, writes and position
 * calls go straight to the stream and give 0 or -1 once it is closed.
 */
#include "foundation/File.h"

#include "foundation/Log.h"
#include "platform/ContentFolder.h"
#include "platform/FileSystem.h"

#include <string>

namespace
{
// Owner reads, writes and enters; group and others read and enter.
constexpr unsigned sharedFolderMode = 0755;
// Only the owner has any access.
constexpr unsigned privateFolderMode = 0700;

bool CloseStream(std::FILE* stream)
{
    const int result = std::fclose(stream);
    if (result == 0) return true;
    ClsLog::Printf("Error: Close failed %d", result);
    return false;
}
} // namespace

ClsFile::~ClsFile()
{
    // A failed close here is only logged, since a destructor has no way to report it.
    if (stream != nullptr) CloseStream(stream);
}

bool ClsFile::Open(const ClsString& path, bool write, bool append)
{
    if (!Close()) return false;
    writeMode = write;
    if (write)
    {
        // A folder that cannot be made shows up as the open's own failure.
        (void)CreateParentFolders(path);
        stream = std::fopen(path.CStr(), append ? "a+b" : "wb");
    }
    else
        stream = std::fopen(path.CStr(), "rb");
    return stream != nullptr;
}

bool ClsFile::Close()
{
    if (stream == nullptr) return true;
    // The member is cleared before fclose, so a later Open never sees a stream that failed to
    // close.
    std::FILE* closing = stream;
    stream = nullptr;
    return CloseStream(closing);
}

size_t ClsFile::Read(void* buffer, size_t n)
{
    return stream != nullptr ? std::fread(buffer, 1, n, stream) : 0;
}

size_t ClsFile::Write(const void* buffer, size_t n)
{
    return stream != nullptr ? std::fwrite(buffer, 1, n, stream) : 0;
}

size_t ClsFile::WriteString(const ClsString& text)
{
    return Write(text.CStr(), text.Length());
}

int64_t ClsFile::Size() const
{
    if (stream == nullptr) return 0;
    // Flushing first makes bytes still held in the stream's buffer count toward the size.
    std::fflush(stream);
    const int64_t size = StreamFileSize(stream);
    // A negative result, meaning an error, reads as an empty file.
    return size < 0 ? 0 : size;
}

bool ClsFile::Seek(int64_t offset, int origin)
{
    return stream != nullptr && std::fseek(stream, offset, origin) == 0;
}

int64_t ClsFile::Tell() const
{
    return stream != nullptr ? std::ftell(stream) : -1;
}

bool CreateParentFolders(const ClsString& path, bool privateFolders)
{
    const std::string text = path.CStr();
    // A leading "/" names the root, not a folder to create.
    const size_t lastSlash = text.rfind('/');
    // A bare name such as "f.txt" has no folder to make; "/data/x/f.txt" makes "/data/x".
    if (lastSlash == std::string::npos || lastSlash == 0) return true;
    // The platform's error text is dropped; callers see only the boolean.
    std::string error;
    return MakeFolders(text.substr(0, lastSlash), privateFolders ? privateFolderMode : sharedFolderMode,
                       error);
}

bool FileExists(const ClsString& path)
{
    return PathIsFile(path.CStr());
}

bool FileDelete(const ClsString& path)
{
    return PathRemoveFile(path.CStr());
}

bool FileMove(const ClsString& from, const ClsString& to)
{
    return PathMoveFile(from.CStr(), to.CStr());
}

ClsString ContentFolder()
{
    return ClsString::FromText(GetContentFolder().c_str());
}
