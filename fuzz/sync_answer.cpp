// A server's answer as the data manager reads it: a version text, a session
// list and a change list. Oracle: an answer that reads is an array or one
// record with an id; one that holds no record is an array; one refused says
// why; the version
// comparison is a pure function of the text.

#include "accounts/Session.h"
#include "data/ChangeList.h"
#include "net/SyncAnswer.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void Check(bool condition)
{
    if (!condition) std::abort();
}

template <typename Records> void ReadOne(const ClsString& text, uint64_t (*count)(const Records&))
{
    Records records;
    bool badRecord = false;
    if (!ReadAnswer(records, text, badRecord))
    {
        Check(!records.error.IsEmpty());
        return;
    }
    Check(!badRecord);
    Check(count(records) != 0 || !IsJsonObjectText(text));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ClsString text = ClsString::FromBytes(data, size);
    Check(IsProgramOlderThan(text) == IsProgramOlderThan(ClsString::FromBytes(data, size)));
    ReadOne<ClsSessionSet>(text, [](const ClsSessionSet& set) { return set.Count(); });
    ReadOne<ClsChangeList>(text, [](const ClsChangeList& list) { return list.count; });
    return 0;
}
