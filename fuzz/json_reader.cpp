// Reads arbitrary bytes as JSON; whatever reads must write and read back to
// the same value through both writers, and a read row by row must accept or
// refuse it alike and hand over the top-level array's elements in order,
// with only the members named where a record keeps only those. Texts that are not UTF-8 are written
// with replacement characters: the writers' text must be UTF-8 throughout,
// and only a value whose texts are all UTF-8 reads back the same.
#include "JsonUtf8.h"
#include "foundation/Json.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
bool IsNumber(const ClsJson& value)
{
    return value.GetType() == ClsJson::typeInteger || value.GetType() == ClsJson::typeReal;
}

bool IsNonFinite(const ClsJson& value)
{
    return value.GetType() == ClsJson::typeReal && !std::isfinite(value.GetReal());
}

// Equal, except that NaN and infinities come back as null and, through the
// request writer (whole reals lose their point), numbers compare by value.
bool SameValue(const ClsJson& read, const ClsJson& back, bool byValue)
{
    if (IsNonFinite(read))
        return back.IsNull();
    if (byValue && IsNumber(read) && IsNumber(back))
        return read.ToReal() == back.ToReal();
    if (read.GetType() != back.GetType())
        return false;
    if (read.GetType() == ClsJson::typeArray)
    {
        if (read.Count() != back.Count())
            return false;
        for (uint64_t i = 0; i < read.Count(); i++)
            if (!SameValue(read.ElementOrNull(i), back.ElementOrNull(i), byValue))
                return false;
        return true;
    }
    if (read.GetType() == ClsJson::typeObject)
    {
        const auto& members = read.GetObject();
        if (members.Count() != back.GetObject().Count())
            return false;
        for (const auto* node = members.First(); node; node = members.Next(node))
        {
            const ClsMap<ClsString, ClsJson>::Node* match = nullptr;
            if (!back.GetObject().Find(node->key, match) || !SameValue(node->value, match->value, byValue))
                return false;
        }
        return true;
    }
    return read.Equals(back);
}

// Alike as text: NaN is no equal of itself.
bool SameText(const ClsJson& a, const ClsJson& b)
{
    return a.ToText(true).Equals(b.ToText(true));
}

const ClsMap<ClsString, bool>& RecordMembers()
{
    static const ClsMap<ClsString, bool> names = []
    {
        ClsMap<ClsString, bool> map;
        map.Insert(ClsString::FromText("id"), true);
        map.Insert(ClsString::FromText("a"), true);
        return map;
    }();
    return names;
}

// A record as read whole (record true: one that keeps only RecordMembers)
// against the one read row by row.
bool SameRecord(const ClsJson& whole, const ClsJson& read, bool record)
{
    if (!record || whole.GetType() != ClsJson::typeObject) return SameText(whole, read);
    uint64_t kept = 0;
    for (const auto* node = whole.GetObject().First(); node; node = whole.GetObject().Next(node))
    {
        const bool named = RecordMembers().Contains(node->key);
        const ClsMap<ClsString, ClsJson>::Node* match = nullptr;
        if (read.GetType() != ClsJson::typeObject || read.GetObject().Find(node->key, match) != named ||
            (named && !SameText(node->value, match->value)))
            return false;
        kept += named ? 1 : 0;
    }
    return read.GetObject().Count() == kept;
}

void CheckRows(const ClsString& text, bool read, const ClsJson& whole, bool records)
{
    ClsJsonReader reader;
    ClsJson value;
    ClsString error;
    uint64_t index = 0;
    bool same = true;
    const auto row = [&](const ClsJson& element)
    {
        same = same && whole.GetType() == ClsJson::typeArray &&
               SameRecord(whole.ElementOrNull(index++), element, records);
    };
    const bool rows = reader.ParseRows(text, value, row, error, records ? &RecordMembers() : nullptr);
    if (rows != read) std::abort();
    if (!read) return;
    const bool array = whole.GetType() == ClsJson::typeArray;
    if (!same || (array ? value.Count() != 0 || index != whole.Count() : !SameRecord(whole, value, records)))
        std::abort();
}

void ReadBack(const ClsJson& read, const ClsString& text, bool byValue)
{
    ClsJsonReader reader;
    ClsJson back;
    ClsString error;
    if (!reader.Parse(text, back, error) || !SameValue(read, back, byValue))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClsJsonReader reader;
    ClsJson value;
    ClsString error;
    const ClsString text = ClsString::FromBytes(data, size);
    const bool read = reader.Parse(text, value, error);
    CheckRows(text, read, value, false);
    CheckRows(text, read, value, true);
    if (!read)
        return 0;
    ClsString compact = value.ToText(true);
    if (value.GetType() == ClsJson::typeString)
        compact = ClsString::Concat(ClsString::Concat(ClsString::FromText("\""), compact),
                                    ClsString::FromText("\""));
    ClsString body;
    ClsJsonWriter().Write(value, body);
    if (!IsUtf8(compact) || !IsUtf8(body)) std::abort();
    if (!AllUtf8(value)) return 0;
    ReadBack(value, compact, false);
    ReadBack(value, body, true);
    return 0;
}
