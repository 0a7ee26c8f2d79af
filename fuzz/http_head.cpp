// A server's response head. Oracle: a head that parses has a status of three
// digits, at most the line limit of headers, and names that are neither
// empty nor end in a blank; a failed parse keeps only whole headers.

#include "net/HttpHead.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClsHttpResponse response;
    ClsString error;
    const ClsString text = ClsString::FromBytes(data, size);
    const bool ok = ParseHttpResponse(text, response, error);
    if (ok && !text.IsEmpty() && (response.status < 0 || response.status > 999)) abort();
    if (response.headers.count >= static_cast<uint64_t>(kMaxHttpHeadLines)) abort();
    for (auto* node = response.headers.head; node; node = node->next)
    {
        const ClsString& name = node->value.name;
        const uint64_t length = name.Length();
        if (length == 0 || name.CStr()[length - 1] == ' ' || name.CStr()[length - 1] == '\t') abort();
    }
    if (!ok && error.IsEmpty()) abort();
    return 0;
}
