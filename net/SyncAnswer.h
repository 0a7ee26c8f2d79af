#pragma once
#include "foundation/String.h"

#include <cstdint>

// Whether this program is older than a server's version text (numbers
// separated by dots): compared number by number as far as both go.
bool IsProgramOlderThan(const ClsString& serverVersion);

// Whether a reply text is a JSON object (after leading white space), the
// form of one record or of an error.
bool IsJsonObjectText(const ClsString& text);

// Reads a table answer into records (a set or a list). An object stands for
// one record only when it yields one: an error object that carries an id of
// 0 would otherwise read as an empty table, which signs the user out or
// deletes every stored row of a replacing merge.
template <typename Records> [[nodiscard]] bool ReadAnswer(Records& records, const ClsString& body)
{
    if (!records.LoadFromJson(body)) return false;
    uint64_t count = 0;
    if constexpr (requires { records.Count(); })
        count = records.Count();
    else
        count = records.count;
    if (count == 0 && IsJsonObjectText(body))
    {
        records.error = ClsString::FromText("Reply holds no records");
        return false;
    }
    return true;
}
