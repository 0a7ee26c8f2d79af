// A song's file list comes from the server and names the files written
// under the content folder and the paths of the requests that fetch them.
// Oracle: every accepted name stays inside the song's folder once joined to
// it, and every accepted URL is a path that makes a request head of one
// request line; reading the list written back gives the same entries.

#include "JsonUtf8.h"
#include "foundation/Json.h"
#include "net/DownloadManager.h"
#include "net/HttpHead.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

void CheckName(const ClsString& name)
{
    const std::filesystem::path folder("audio/song");
    const std::string joined = (folder / std::string(name.CStr(), name.Length())).lexically_normal().string();
    if (joined.rfind("audio/song/", 0) != 0 || joined.size() <= std::string("audio/song/").size()) abort();
    if (!IsSafeContentName(name)) abort();
}

void CheckUrl(const ClsString& url)
{
    ClsHttpRequest request;
    request.method = ClsString::FromText("GET");
    request.url.host = ClsString::FromText("content.example");
    request.version = ClsString::FromText("HTTP/1.1");
    request.url.path = url;
    ClsString head;
    if (url.CStr()[0] != '/' || !WriteHttpRequest(request, head)) abort();
    // One request line, one Host line, the blank line.
    const std::string text(head.CStr(), head.Length());
    if (text.find("\r\n") != text.find(" HTTP/1.1\r\n") + 9) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClsList<ClsSongFileEntry> entries;
    if (!ReadSongFileList(data, size, entries)) return 0;
    ClsJson written;
    if (!written.SetArraySize(entries.count)) std::abort();
    uint64_t index = 0;
    for (const auto* entry = entries.head; entry; entry = entry->next)
    {
        CheckName(entry->value.fileName);
        CheckUrl(entry->value.url);
        ClsJson& element = written.Element(index++);
        element.Member(ClsString::FromText("url")) = ClsJson::FromString(entry->value.url);
        element.Member(ClsString::FromText("filename")) = ClsJson::FromString(entry->value.fileName);
    }
    const ClsString text = written.ToText(false);
    ClsList<ClsSongFileEntry> again;
    if (!ReadSongFileList(reinterpret_cast<const uint8_t*>(text.CStr()), text.Length(), again)) abort();
    if (again.count != entries.count) abort();
    for (auto *a = entries.head, *b = again.head; a && b; a = a->next, b = b->next)
        if (IsUtf8(a->value.url) && IsUtf8(a->value.fileName) &&
            (!(a->value.url == b->value.url) || !(a->value.fileName == b->value.fileName)))
            abort();
    return 0;
}
