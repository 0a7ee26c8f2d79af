// Reads arbitrary bytes as JSON; whatever reads must write and read back to
// the same value through both writers, and a read row by row must accept or
// refuse it alike and hand over the top-level array's elements in order,
// with only the members named where records keep only those, nested records
// included. Texts that are not UTF-8 are written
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

// Records keep id and a whole, and r as records of their own kind.
const ClsJsonRecordMembers& RecordMembers()
{
    static ClsJsonRecordMembers members;
    if (members.names.Count() == 0)
    {
        members.names.Insert(ClsString::FromText("id"), nullptr);
        members.names.Insert(ClsString::FromText("a"), nullptr);
        members.names.Insert(ClsString::FromText("r"), &members);
    }
    return members;
}

ClsJson KeptOf(const ClsJson& whole, const ClsJsonRecordMembers* members);

// An element of an array of records as it is kept: a record, an empty array
// in place of an array, any other value whole.
ClsJson KeptElement(const ClsJson& whole, const ClsJsonRecordMembers& members)
{
    if (whole.GetType() == ClsJson::typeObject) return KeptOf(whole, &members);
    if (whole.GetType() != ClsJson::typeArray) return whole;
    ClsJson empty;
    empty.SetType(ClsJson::typeArray);
    return empty;
}

// What a value read whole keeps when it holds records with members (null:
// all): an object only the members named, each as it holds; an array its
// elements up to the first that is no record.
ClsJson KeptOf(const ClsJson& whole, const ClsJsonRecordMembers* members)
{
    if (members == nullptr) return whole;
    ClsJson kept;
    if (whole.GetType() == ClsJson::typeObject)
    {
        kept.SetType(ClsJson::typeObject);
        for (const auto* node = whole.GetObject().First(); node; node = whole.GetObject().Next(node))
        {
            const ClsMap<ClsString, const ClsJsonRecordMembers*>::Node* named = nullptr;
            if (members->names.Find(node->key, named)) kept.SetMember(node->key, KeptOf(node->value, named->value));
        }
        return kept;
    }
    if (whole.GetType() != ClsJson::typeArray) return whole;
    kept.SetType(ClsJson::typeArray);
    for (uint64_t i = 0; i < whole.Count(); i++)
    {
        const ClsJson& element = whole.ElementOrNull(i);
        kept.Element(i) = KeptElement(element, *members);
        if (element.GetType() != ClsJson::typeObject) break;
    }
    return kept;
}

// Alike member by member (a copied object may walk its members in another
// order), and as text below.
bool SameTree(const ClsJson& a, const ClsJson& b)
{
    if (a.GetType() != b.GetType()) return false;
    if (a.GetType() == ClsJson::typeArray)
    {
        for (uint64_t i = 0; i < a.Count(); i++)
            if (!SameTree(a.ElementOrNull(i), b.ElementOrNull(i))) return false;
        return a.Count() == b.Count();
    }
    if (a.GetType() != ClsJson::typeObject) return SameText(a, b);
    for (const auto* node = a.GetObject().First(); node; node = a.GetObject().Next(node))
    {
        const ClsMap<ClsString, ClsJson>::Node* match = nullptr;
        if (!b.GetObject().Find(node->key, match) || !SameTree(node->value, match->value)) return false;
    }
    return a.GetObject().Count() == b.GetObject().Count();
}

// A row or the top-level value as read whole against the one read row by
// row (records: keeping only RecordMembers).
bool SameRecord(const ClsJson& whole, const ClsJson& read, bool record, bool row)
{
    if (!record) return SameText(whole, read);
    return SameTree(row ? KeptElement(whole, RecordMembers()) : KeptOf(whole, &RecordMembers()), read);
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
               SameRecord(whole.ElementOrNull(index++), element, records, true);
    };
    const bool rows = reader.ParseRows(text, value, row, error, records ? &RecordMembers() : nullptr);
    if (rows != read) std::abort();
    if (!read) return;
    const bool array = whole.GetType() == ClsJson::typeArray;
    if (!same || (array ? value.Count() != 0 || index != whole.Count() : !SameRecord(whole, value, records, false)))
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
