#pragma once
#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The owner of one C stream, opened in the untranslated ("b") modes. Opening
// for writing creates the missing folders of the path. Used by one thread at
// a time; not copied.
class ClsFile
{
public:
    ClsFile() = default;
    ~ClsFile();
    ClsFile(const ClsFile&) = delete;
    ClsFile& operator=(const ClsFile&) = delete;

    // Closes an open stream first (and fails if that close fails). Writing
    // opens "wb", or "a+b" with append; reading opens "rb".
    [[nodiscard]] bool Open(const ClsString& path, bool write, bool append);
    // True with nothing open; a failed close is logged, and the stream is
    // forgotten all the same.
    [[nodiscard]] bool Close();
    bool IsOpen() const { return stream != nullptr; }
    bool IsWriteMode() const { return writeMode; }

    // Byte counts; 0 when no stream is open.
    size_t Read(void* buffer, size_t n);
    size_t Write(const void* buffer, size_t n);
    size_t WriteString(const ClsString& text);
    // Size of the open file in bytes; 0 when closed or unreadable.
    int64_t Size() const;
    // Moves the position of the next read or write (origin SEEK_SET,
    // SEEK_CUR or SEEK_END); false when closed or when the system refuses.
    [[nodiscard]] bool Seek(int64_t offset, int origin);
    // Byte position of the next read or write; -1 when closed or unknown.
    int64_t Tell() const;

private:
    std::FILE* stream = nullptr;
    bool writeMode = false;
};

// Creates every missing folder of a "/"-separated path (the part after the
// last "/" is the file name and is not created). New folders are readable
// and writable by the user only when private is set, else also readable by
// others. An existing folder is no error.
[[nodiscard]] bool CreateParentFolders(const ClsString& path, bool privateFolders = false);

// True when the path names an existing file, not a folder.
bool FileExists(const ClsString& path);
// Deletes a file; false when the system refuses (missing, in use, no right).
[[nodiscard]] bool FileDelete(const ClsString& path);
// Renames or moves a file within one file system; never replaces an existing
// file: then, as on any failure, both files stay as they were.
[[nodiscard]] bool FileMove(const ClsString& from, const ClsString& to);

// The content folder (ending in "/"); set at start-up through the platform.
ClsString ContentFolder();
