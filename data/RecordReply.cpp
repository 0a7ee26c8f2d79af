#include "data/RecordReply.h"

bool ClsRecordReply::Parse(const ClsString& text)
{
    ClsJsonReader reader;
    ClsString parseError;
    value.SetNull();
    badRecord = false;
    if (!reader.Parse(text, value, parseError))
    {
        error = parseError;
        return false;
    }
    if (value.GetType() == ClsJson::typeObject)
        return value.GetObject().Contains(ClsString::FromText("id")) || Fail("Reply holds no records");
    if (value.GetType() != ClsJson::typeArray) return Fail("Reply holds no records");
    for (uint64_t i = 0; i < value.Count(); i++)
        if (value.ElementOrNull(i).GetType() != ClsJson::typeObject)
            return Fail("Reply holds something other than records");
    return true;
}

bool ClsRecordReply::Fail(const char* text)
{
    error = ClsString::FromText(text);
    value.SetNull();
    return false;
}

bool ClsRecordReply::FailRecord(const char* what, uint64_t index)
{
    error.Format("Record %llu of the reply %s", static_cast<unsigned long long>(index + 1), what);
    badRecord = true;
    value.SetNull();
    return false;
}
