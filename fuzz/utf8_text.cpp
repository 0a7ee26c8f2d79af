// Text from the network and from files goes through the UTF-8 aware string
// operations: none may read past the NUL, lose bytes it should keep, or break
// a round trip.
#include "foundation/CaseMap.h"
#include "foundation/List.h"
#include "foundation/String.h"

#include <cstdlib>
#include <cstring>

namespace
{

void Check(bool condition)
{
    if (!condition) abort();
}

void CheckCaseMappingKeepsLength(const ClsString& text)
{
    // The in-place mappings write into their argument, so they work on a heap copy, and each pass
    // must leave the byte length unchanged.
    char* bytes = strdup(text.CStr());
    const size_t length = strlen(bytes);
    Check(strlen(Utf8ToLowerInPlace(bytes)) == length);
    Check(strlen(Utf8ToUpperInPlace(bytes)) == length);
    free(bytes);
    Check(text.ToUpper().Length() == text.Length());
}

void CheckCodePointsStayInsideTheText(const ClsString& text)
{
    uint64_t index = 0;
    // Each call moves index past one code point, and it must never step beyond the length, not
    // even on a truncated sequence at the end.
    while (text.NextCodePoint(index) != 0)
        Check(index <= text.Length());
    Check(index <= text.Length());
}

void CheckTrimIsStable(const ClsString& text, bool perLine)
{
    ClsString once(text);
    once.Trim(perLine);
    Check(once.Length() <= text.Length());
    ClsString twice(once);
    twice.Trim(perLine);
    Check(twice.Equals(once));
}

void CheckSplitJoinsBack(const ClsString& text, const char* separator)
{
    ClsList<ClsString> fields;
    text.Split(separator, fields);
    // Joining must give the text back, so empty fields count too: "a,,b" splits into "a", "" and
    // "b".
    Check(fields.count == text.CountFields(separator));
    ClsString joined;
    for (auto* node = fields.head; node; node = node->next)
    {
        if (node != fields.head) joined.AppendText(separator);
        joined.Append(node->value);
    }
    Check(joined.Equals(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Rebuilding from the C string keeps only the bytes before the first NUL, so every check below
    // works on text without an embedded NUL.
    const ClsString text = ClsString::FromText(ClsString::FromBytes(data, size).CStr());
    CheckCaseMappingKeepsLength(text);
    CheckCodePointsStayInsideTheText(text);
    CheckTrimIsStable(text, false);
    CheckTrimIsStable(text, true);
    CheckSplitJoinsBack(text, ",");
    CheckSplitJoinsBack(text, "\r\n");
    return 0;
}
