#pragma once

#include "foundation/Json.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"

#include <cstdint>

// A server reply that should hold records: a JSON array of record objects, or
// one record object. Anything else (text that is not JSON, a truncated body,
// an error object without an id) is refused as a whole, so that no merge ever
// runs on it: a merge that deletes what the reply lacks must never see a
// broken reply as an empty one. A well-formed empty array is a real answer.
class ClsRecordReply
{
public:
    [[nodiscard]] bool Parse(const ClsString& text);

    // Makes one T per record object and hands those with an id to enter, in
    // reply order; records with id 0 are dropped. False, with badRecord set,
    // when a record refuses its JSON or carries a negative id, which only
    // this installation gives out (records handed over before stay handed
    // over).
    template <typename T, typename Enter> [[nodiscard]] bool ReadRecords(Enter&& enter);

    ClsString error;
    // A reply of records refused for one of them, not for its form.
    bool badRecord = false;

private:
    uint64_t Count() const { return value.GetType() == ClsJson::typeArray ? value.Count() : 1; }
    const ClsJson& Record(uint64_t index) const
    {
        return value.GetType() == ClsJson::typeArray ? value.ElementOrNull(index) : value;
    }
    [[nodiscard]] bool Fail(const char* text);
    [[nodiscard]] bool FailRecord(const char* what, uint64_t index);

    ClsJson value;
};

template <typename T, typename Enter> bool ClsRecordReply::ReadRecords(Enter&& enter)
{
    for (uint64_t i = 0; i < Count(); i++)
    {
        ClsPointer<T> record = ClsPointer<T>::FromObject(new T);
        if (!record->FromJson(Record(i))) return FailRecord("is unreadable", i);
        if (record->id < 0) return FailRecord("has a negative id", i);
        if (record->id != 0) enter(record);
    }
    // The records hold what they need; a reply of tens of megabytes goes now.
    value.SetNull();
    return true;
}
