// Reads arbitrary bytes as JSON; whatever reads must write and read back to
// the same value through both writers. Texts that are not UTF-8 are written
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
    if (!reader.Parse(ClsString::FromBytes(data, size), value, error))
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
