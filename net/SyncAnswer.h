#pragma once
#include "data/RecordReply.h"
#include "foundation/Log.h"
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
// deletes every stored row of a replacing merge. For the same reason an
// array with an element that is no record with an id (an object without
// one, or no object) is refused whole. A refused answer is logged with its
// reason; badRecord tells an answer refused for one of its records or
// elements (which the operator is told of) from one that holds no records.
template <typename Records>
[[nodiscard]] bool ReadAnswer(Records& records, const ClsString& body, bool& badRecord)
{
    ClsRecordReply reply;
    badRecord = false;
    bool read = records.LoadFromJson(body, reply);
    uint64_t count = 0;
    if constexpr (requires { records.Count(); })
        count = records.Count();
    else
        count = records.count;
    const bool array = !IsJsonObjectText(body);
    if (read && count == 0 && !array)
    {
        records.error = ClsString::FromText("Reply holds no records");
        read = false;
    }
    if (read && array && reply.idlessRows != 0)
    {
        ClsString reason;
        reason.Format("%llu elements of the reply are no record with an id",
                      static_cast<unsigned long long>(reply.idlessRows));
        records.error = reason;
        read = false;
    }
    if (!read)
    {
        badRecord = reply.badRecord || (array && reply.idlessRows != 0);
        ClsLog::Printf("Data manager: the answer is refused: %s\n", records.error.CStr());
    }
    return read;
}
