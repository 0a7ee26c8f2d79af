#pragma once

#include "foundation/Array.h"
#include "foundation/DateTime.h"
#include "foundation/Map.h"
#include "foundation/String.h"

#include <cstdint>

// The loosely typed value of settings and property lists. Every payload is
// present side by side: setting one leaves the others as they were, and
// copies are deep and take all of them. Conversions never fail: unreadable
// text gives 0, false or null.
class ClsVariant
{
public:
    enum : int32_t
    {
        typeNull = 0,
        typeInteger = 1,
        typeReal = 2,
        typeBoolean = 3,
        typeString = 4,
        typeDateTime = 5,
        typeArray = 6,
        typeDictionary = 7
    };

    ClsVariant() = default;
    ClsVariant(const ClsVariant& other) = default;
    ClsVariant(ClsVariant&& other) noexcept;
    ClsVariant& operator=(const ClsVariant& other) = default;
    ClsVariant& operator=(ClsVariant&& other) noexcept;
    ~ClsVariant() = default;

    static ClsVariant FromInt(int32_t value);
    static ClsVariant FromReal(double value);
    static ClsVariant FromString(const ClsString& value);
    static ClsVariant FromText(const char* text) { return FromString(ClsString::FromText(text)); }

    int32_t GetType() const { return type; }
    void SetInt(int32_t value);
    void SetReal(double value);
    void SetBool(bool value);
    void SetString(const ClsString& value);
    void SetDateTime(const ClsDateTime& value);
    // Makes this an array (emptied when it was not one) and appends a copy.
    void Append(const ClsVariant& value);
    // Makes this a dictionary (emptied when it was not one) and sets the entry.
    void SetEntry(const ClsVariant& key, const ClsVariant& value);

    // Structure views never change the type: a null value gives an empty
    // array or dictionary, any other non-container value one holding a copy
    // of itself (in a dictionary under the key true).
    ClsArray<ClsVariant>& AsArray();
    ClsArray<ClsVariant> ArrayView() const;
    ClsVariant& Element(uint64_t index);
    // The element of the array view, or the shared null.
    const ClsVariant& ElementOrNull(uint64_t index) const;
    ClsMap<ClsVariant, ClsVariant>& AsDictionary();
    // The value under an equal key of the dictionary view, or the shared null.
    const ClsVariant& Lookup(const ClsVariant& key) const;

    int32_t ToInt() const;
    double ToReal() const;
    bool ToBool() const;
    ClsDateTime ToDateTime() const;
    // A null value gives the string payload as it was left.
    ClsString ToString() const;

    // Compares by this value's type, converting the other value to it.
    bool NotEquals(const ClsVariant& other) const;
    bool Equals(const ClsVariant& other) const { return !NotEquals(other); }
    // Dictionary keys hash by their integer conversion, except a string that
    // is not the plain decimal text of a number, which hashes by its bytes:
    // words would all convert to 0 and fill one bucket. Such a word then no
    // longer finds a number key that its conversion happens to equal ("abc"
    // and 0, "12abc" and 12).
    uint64_t Hash() const;
    // The same choice of the number or the bytes, under the process's keyed hash.
    uint64_t KeyedHash() const;

    static const ClsVariant& SharedNull();

private:
    bool HashesAsText() const;
    void Swap(ClsVariant& other) noexcept;
    bool ArrayNotEquals(const ClsVariant& other) const;
    bool StringToBool() const;
    ClsDateTime StringToDateTime() const;

    int32_t type = typeNull;
    int32_t integer = 0;
    double real = 0;
    bool boolean = false;
    ClsString string;
    ClsDateTime dateTime;
    ClsArray<ClsVariant> array;
    ClsMap<ClsVariant, ClsVariant> dictionary;
};

LUMIVOX_RELOCATABLE(ClsVariant);
