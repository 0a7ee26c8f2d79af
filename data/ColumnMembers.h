#pragma once

#include "foundation/Json.h"
#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The member of a record object that each column of T reads: for every key,
// what the object's MemberOrNull(key) gives. A reply of thousands of records
// would otherwise hash every key of every record for a lookup of its own;
// here the object is walked once and each member is matched to a column.
// The records of one reply share one layout, so each place of the walk
// remembers (per thread and record class) the column it met last time, and
// the next object is matched there with one comparison. The matching only
// saves lookups: a column that it does not find (absent, another layout, a
// key that two columns share, beyond the first maxColumns) is looked up, so
// the answer never depends on what was remembered.
template <typename T> class ClsColumnMembers
{
public:
    // keys: each column's JSON key, null for a column that JSON does not carry.
    ClsColumnMembers(const ClsJson& json, std::span<const ClsString* const> keys);

    const ClsJson& operator[](size_t column) const;

private:
    static constexpr size_t maxColumns = 64;
    // A walk's place: the column whose key the member there had (-1: none),
    // and for none, the address of the key's text then, which tells a lasting
    // name met again without comparing texts.
    struct ClsPlace
    {
        int32_t column = -1;
        uintptr_t keyText = 0;
    };
    static inline thread_local ClsPlace places[maxColumns];

    int32_t Search(const ClsString& key) const;

    const ClsJson& json;
    std::span<const ClsString* const> keys;
    const ClsJson* found[maxColumns] = {};
};

template <typename T>
ClsColumnMembers<T>::ClsColumnMembers(const ClsJson& json, std::span<const ClsString* const> keys)
    : json(json), keys(keys)
{
    if (json.GetType() != ClsJson::typeObject) return;
    const ClsMap<ClsString, ClsJson>& object = json.GetObject();
    size_t place = 0;
    // Walked to its end: a walk left halfway would hold back the map's growth.
    for (const auto* node = object.First(); node; node = object.Next(node), place++)
    {
        if (place >= maxColumns) continue;
        ClsPlace& met = places[place];
        const auto keyText = reinterpret_cast<uintptr_t>(node->key.CStr());
        const bool same = met.column >= 0 ? keys[static_cast<size_t>(met.column)]->Equals(node->key)
                                          : met.keyText == keyText;
        if (!same) met = {Search(node->key), keyText};
        if (met.column >= 0) found[met.column] = &node->value;
    }
}

template <typename T> int32_t ClsColumnMembers<T>::Search(const ClsString& key) const
{
    for (size_t column = 0; column < keys.size() && column < maxColumns; column++)
        if (keys[column] && keys[column]->Equals(key)) return static_cast<int32_t>(column);
    return -1;
}

template <typename T> const ClsJson& ClsColumnMembers<T>::operator[](size_t column) const
{
    if (column < maxColumns && found[column]) return *found[column];
    return keys[column] ? json.MemberOrNull(*keys[column]) : ClsJson::SharedNull();
}
