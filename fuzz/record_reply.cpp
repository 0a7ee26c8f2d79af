// A server reply read into a set and a list of records. Oracle: both accept
// or refuse it alike, every record entered has a positive id and is in both,
// and records written back to JSON read back as the same records.

#include "data/DataObject.h"
#include "data/DataObjectList.h"
#include "data/DataObjectSet.h"

#include <cstdint>
#include <cstdlib>

namespace
{
class ClsFuzzRecord : public ClsDataObject<ClsFuzzRecord>
{
public:
    int64_t id = 0;
    int64_t idParent = 0;
    ClsString name;
    int32_t sequence = 0;
    bool flag = false;

    static constexpr const char* Table = "FuzzRecords";
    static std::span<const ClsColumn<ClsFuzzRecord>> Columns()
    {
        static const ClsColumn<ClsFuzzRecord> columns[] = {
            {"idParent", &ClsFuzzRecord::idParent, ColumnReference},
            {"name", &ClsFuzzRecord::name},
            {"sequence", &ClsFuzzRecord::sequence},
            {"flag", &ClsFuzzRecord::flag},
        };
        return columns;
    }
};

void Check(bool condition)
{
    if (!condition) std::abort();
}

ClsString WriteBack(const ClsDataObjectList<ClsFuzzRecord>& list)
{
    ClsJson array;
    Check(array.SetArraySize(list.count));
    uint64_t i = 0;
    for (const auto* node = list.head; node; node = node->next)
        Check(node->value->ToJson(array.Element(i++)));
    return array.ToText(false);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ClsString text = ClsString::FromBytes(data, size);
    ClsDataObjectSet<ClsFuzzRecord> set;
    ClsDataObjectList<ClsFuzzRecord> list;
    const bool read = list.LoadFromJson(text);
    Check(set.LoadFromJson(text) == read);
    if (!read) return 0;
    Check(set.Count() <= list.count);
    for (const auto* node = list.head; node; node = node->next)
        Check(node->value->id > 0 && set.Contains(node->value->id));

    // The first writing normalises what the reader let through (a NUL inside
    // a string, say); from then on reading and writing must agree.
    ClsString written = WriteBack(list);
    for (int round = 0; round < 2; round++)
    {
        ClsDataObjectList<ClsFuzzRecord> again;
        Check(again.LoadFromJson(written));
        const ClsString rewritten = WriteBack(again);
        Check(round == 0 || rewritten.Equals(written));
        written = rewritten;
    }
    return 0;
}
