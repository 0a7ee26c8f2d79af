/*
 * Checks that a server reply is records while the streaming reader hands each element on; Fail and
 * FailRecord put the reason in error.
 */
#include "data/RecordReply.h"

bool ClsRecordReply::ParseRows(const ClsString& text, const ClsJsonRecordMembers& members,
                               const std::function<void(const ClsJson&)>& row)
{
    ClsJsonReader reader;
    ClsString parseError;
    ClsJson value;
    badRecord = false;
    idlessRows = 0;
    bool onlyObjects = true;
    const auto element = [&](const ClsJson& json)
    {
        if (json.GetType() != ClsJson::typeObject)
        {
            onlyObjects = false;
            ++idlessRows;
        }
        // After the first non-object no further rows are handed on, but each later non-object is
        // still counted.
        if (onlyObjects) row(json);
    };
    if (!reader.ParseRows(text, value, element, parseError, &members))
    {
        error = parseError;
        return false;
    }
    if (value.GetType() == ClsJson::typeObject)
    {
        if (!value.GetObject().Contains(ClsString::FromText("id"))) return Fail("Reply holds no records");
        row(value);
        return true;
    }
    if (value.GetType() != ClsJson::typeArray) return Fail("Reply holds no records");
    return onlyObjects || Fail("Reply holds something other than records");
}

bool ClsRecordReply::Fail(const char* text)
{
    error = ClsString::FromText(text);
    return false;
}

bool ClsRecordReply::FailRecord(const char* what, uint64_t index)
{
    // index counts the records read before the refused one, so after two good records an
    // unreadable third gives Record 3 of the reply is unreadable.
    error.Format("Record %llu of the reply %s", static_cast<unsigned long long>(index + 1), what);
    badRecord = true;
    return false;
}
