#pragma once

#include "foundation/Json.h"
#include "foundation/String.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// The member of a record object that each column of T reads: for every key,
// what the object's MemberOrNull(key) gives. A reply of thousands of records
// would otherwise hash every key of every record for a lookup of its own;
// here the object is walked once and each member is matched to a column.
// The records of one reply share one layout, so each place of the walk
// remembers (per thread and record class) the name it met last time and the
// column of that name; the next object's member there has the same name
// when its text is the very text remembered (or, for a name that the reader
// does not keep once, an equal text). A column that the walk does not
// find (absent, a key that two columns share, beyond the first maxColumns)
// is looked up.
template <typename T> class ClsColumnMembers
{
public:
    // keys: each column's JSON key, null for a column that JSON does not carry.
    ClsColumnMembers(const ClsJson& json, std::span<const ClsString* const> keys);

    const ClsJson& operator[](size_t column) const;

private:
    static constexpr size_t maxColumns = 64;
    static constexpr uint64_t maxHeldName = 256;
    // A walk's place: the name met there last and the column with that key
    // (-1: none). The name is held as a copy: a reader's names are lasting
    // texts, which a copy shares, and any other text is copied into a block
    // of the copy's own, so while it is held no other name can have its
    // address, and an equal address means an equal name.
    struct ClsPlace
    {
        ClsString key;
        int32_t column = -1;
    };
    // This thread's places for T.
    static ClsPlace* Places()
    {
        thread_local ClsPlace places[maxColumns];
        return places;
    }

    int32_t Search(const ClsString& key) const;

    const ClsJson& json;
    std::span<const ClsString* const> keys;
    // Set for the first keys.size() columns only: records have a few dozen.
    const ClsJson* found[maxColumns];
};

template <typename T>
ClsColumnMembers<T>::ClsColumnMembers(const ClsJson& json, std::span<const ClsString* const> keys)
    : json(json), keys(keys)
{
    std::fill_n(found, std::min(keys.size(), maxColumns), nullptr);
    if (json.GetType() != ClsJson::typeObject) return;
    const ClsMap<ClsString, ClsJson>& object = json.GetObject();
    ClsPlace* const places = Places();
    size_t place = 0;
    // Walked to its end: a walk left halfway would hold back the map's growth.
    for (const auto* node = object.First(); node; node = object.Next(node), place++)
    {
        if (place >= maxColumns) continue;
        ClsPlace& met = places[place];
        int32_t column = met.column;
        // Names that are not lasting (long ones, or once the reader keeps no
        // more) have texts of their own in every object: compared as texts.
        if (met.key.CStr() != node->key.CStr() && !met.key.Equals(node->key))
        {
            column = Search(node->key);
            // A longer name is not held, which would keep its copy until the
            // next record of T: the place then remembers nothing.
            const bool held = node->key.Length() <= maxHeldName;
            met.key = held ? node->key : ClsString();
            met.column = held ? column : -1;
        }
        if (column >= 0) found[column] = &node->value;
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
