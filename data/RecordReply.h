#pragma once

#include "foundation/Json.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"

#include <cstdint>
#include <functional>
#include <vector>

// A server reply that should hold records: a JSON array of record objects, or
// one record object. Anything else (text that is not JSON, a truncated body,
// an error object without an id) is refused as a whole, so that no merge ever
// runs on it: a merge that deletes what the reply lacks must never see a
// broken reply as an empty one. A well-formed empty array is a real answer.
class ClsRecordReply
{
public:
    // Makes one T per record object and hands those with an id to enter, in
    // reply order; records with id 0 are dropped. Each record is made as soon
    // as the parser has read its object, which is then dropped, and members
    // that T does not read are never held: a reply of tens of megabytes is
    // never held as JSON whole beside its records. False when the text is
    // refused as a whole (nothing handed over), or, with badRecord set, when
    // a record refuses its JSON or carries a negative id, which only this
    // installation gives out (the records before it are handed over).
    template <typename T, typename Enter> [[nodiscard]] bool Read(const ClsString& text, Enter&& enter);

    ClsString error;
    // A reply of records refused for one of them, not for its form.
    bool badRecord = false;
    // Elements that carry no record with an id: objects whose id is 0 or
    // missing (dropped), and elements that are no object at all (which
    // refuse the reply). The server's table answers are refused with any:
    // read without them, a merge would delete their stored rows.
    uint64_t idlessRows = 0;

private:
    // Parses text, handing row each record object, with only the members
    // named, as it is read (or the one record object); false, with the
    // reason in error, for a text that is no reply of records. Rows are
    // handed over before the whole text is known to be good, so the caller
    // keeps what it makes of them until this says.
    [[nodiscard]] bool ParseRows(const ClsString& text, const ClsJsonRecordMembers& members,
                                 const std::function<void(const ClsJson&)>& row);
    [[nodiscard]] bool Fail(const char* text);
    [[nodiscard]] bool FailRecord(const char* what, uint64_t index);
};

template <typename T, typename Enter> bool ClsRecordReply::Read(const ClsString& text, Enter&& enter)
{
    std::vector<ClsPointer<T>> records;
    uint64_t index = 0;
    // The first record refused and why; the rest are not read, as a reply
    // read whole would stop there.
    const char* refused = nullptr;
    const auto row = [&](const ClsJson& json)
    {
        if (refused != nullptr) return;
        ClsPointer<T> record = ClsPointer<T>::FromObject(new T);
        if (!record->FromJson(json))
            refused = "is unreadable";
        else if (record->id < 0)
            refused = "has a negative id";
        else
        {
            ++index;
            if (record->id != 0)
                records.push_back(std::move(record));
            else
                ++idlessRows;
        }
    };
    if (!ParseRows(text, T::JsonMembers(), row)) return false;
    for (const ClsPointer<T>& record : records)
        enter(record);
    return refused == nullptr || FailRecord(refused, index);
}
