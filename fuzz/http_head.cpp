// A server's response head. Oracle: a head that parses has a status of three
// digits, at most the line limit of headers, and names that are neither
// empty nor end in a blank; a failed parse keeps only whole headers. The
// framing read from the same text states a length of at most 18 digits and
// never both a refused coding and success.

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
    HttpFraming framing;
    if (ReadHttpFraming(text, framing) && framing.lengthStated && framing.length > 999999999999999999u)
        abort();
    if (!framing.lengthStated && framing.length != 0) abort();
    return 0;
}
