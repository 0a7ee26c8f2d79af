#pragma once
// The JSON writers write texts that are not UTF-8 with replacement
// characters: only a value whose texts are all UTF-8 reads back the same.
#include "foundation/Json.h"
#include "foundation/String.h"

#include <cstdint>

inline bool IsUtf8(const ClsString& text)
{
    for (uint64_t at = 0; at < text.Length();)
    {
        const uint64_t sequence = Utf8SequenceLength(text.CStr() + at, text.Length() - at);
        if (sequence == 0) return false;
        at += sequence;
    }
    return true;
}

// Whether every text and key of the value is UTF-8; a value read from UTF-8
// input may hold other bytes (an unknown escape drops only the first byte
// of the character after its backslash).
inline bool AllUtf8(const ClsJson& value)
{
    if (value.GetType() == ClsJson::typeString) return IsUtf8(value.ToText(false));
    if (value.GetType() == ClsJson::typeArray)
    {
        for (uint64_t i = 0; i < value.Count(); i++)
            if (!AllUtf8(value.ElementOrNull(i))) return false;
        return true;
    }
    if (value.GetType() != ClsJson::typeObject) return true;
    const auto& members = value.GetObject();
    for (const auto* node = members.First(); node; node = members.Next(node))
        if (!IsUtf8(node->key) || !AllUtf8(node->value)) return false;
    return true;
}
