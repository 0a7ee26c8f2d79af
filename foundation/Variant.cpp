/*
 * Keeps a loosely typed value as a type tag beside one slot per kind: a setter changes the tag and
 * its own slot, and the other slots keep whatever they held. Conversions switch on the tag and
 * turn any kind into the one asked for, while arrays fold their elements by sum, any or latest. In
 * the structure views and lookups a plain value acts as a one-element array or as a dictionary
 * with one entry under the key true. Dictionary keys hash so that numeric text and numbers meet,
 * and moves swap every slot, leaving the source a default null.
 */
#include "foundation/Variant.h"

#include "foundation/KeyedHash.h"
#include "foundation/Number.h"

#include <cstdio>
#include <cstring>
#include <utility>

ClsVariant::ClsVariant(ClsVariant&& other) noexcept
{
    // The members hold their defaults before the body runs, so the swap hands other a default null
    // and gives this the moved value.
    Swap(other);
}

ClsVariant& ClsVariant::operator=(ClsVariant&& other) noexcept
{
    // Taking other into a temporary first leaves other a default null, and this value's old
    // contents are destroyed with taken on return. Moving a value into itself swaps it out and
    // back, so it stays unchanged.
    ClsVariant taken;
    taken.Swap(other);
    Swap(taken);
    return *this;
}

void ClsVariant::Swap(ClsVariant& other) noexcept
{
    // Every slot is swapped, not only the one the type selects, because all slots coexist and
    // copies carry them all.
    std::swap(type, other.type);
    std::swap(integer, other.integer);
    std::swap(real, other.real);
    std::swap(boolean, other.boolean);
    string.Swap(other.string);
    std::swap(dateTime, other.dateTime);
    array.Swap(other.array);
    dictionary.Swap(other.dictionary);
}

ClsVariant ClsVariant::FromInt(int32_t value)
{
    ClsVariant variant;
    variant.SetInt(value);
    return variant;
}

ClsVariant ClsVariant::FromReal(double value)
{
    ClsVariant variant;
    variant.SetReal(value);
    return variant;
}

ClsVariant ClsVariant::FromString(const ClsString& value)
{
    ClsVariant variant;
    variant.SetString(value);
    return variant;
}

void ClsVariant::SetInt(int32_t value)
{
    type = typeInteger;
    integer = value;
}

void ClsVariant::SetReal(double value)
{
    type = typeReal;
    real = value;
}

void ClsVariant::SetBool(bool value)
{
    type = typeBoolean;
    boolean = value;
}

void ClsVariant::SetString(const ClsString& value)
{
    type = typeString;
    string = value;
}

void ClsVariant::SetDateTime(const ClsDateTime& value)
{
    type = typeDateTime;
    dateTime = value;
}

void ClsVariant::Append(const ClsVariant& value)
{
    if (type != typeArray)
    {
        // A value that was not an array may still hold stale elements in its array slot; clearing
        // the slot keeps them from reappearing.
        array.Clear();
        type = typeArray;
    }
    // Writing at index count places the copy after the last element.
    array.At(array.count) = value;
}

void ClsVariant::SetEntry(const ClsVariant& key, const ClsVariant& value)
{
    if (type != typeDictionary)
    {
        dictionary.Clear();
        type = typeDictionary;
    }
    dictionary.Insert(key, value);
}

ClsArray<ClsVariant>& ClsVariant::AsArray()
{
    if (type == typeArray)
        return array;
    // The copy is taken before the clear so that the value can be put into its own array slot; a
    // null copies nothing, so its view is empty. The type stays as it was, so the next call
    // rebuilds the view, and edits made through the returned reference are then lost.
    ClsVariant self = type == typeNull ? ClsVariant() : *this;
    array.Clear();
    if (self.type != typeNull)
        array.At(0) = std::move(self);
    return array;
}

ClsArray<ClsVariant> ClsVariant::ArrayView() const
{
    // Works on a copy so that this const value's array slot is not rebuilt. The array returned is
    // a copy of the copy's view.
    ClsVariant copy = *this;
    return copy.AsArray();
}

ClsVariant& ClsVariant::Element(uint64_t index)
{
    // On a non-array the reference points into the view that AsArray has just rebuilt.
    return AsArray().At(index);
}

const ClsVariant& ClsVariant::ElementOrNull(uint64_t index) const
{
    if (type == typeArray)
        return index < array.count ? array.items[index] : SharedNull();
    // Mirrors AsArray without building anything: a non-null plain value stands at index 0 only, so
    // index 1 gives the shared null.
    return type != typeNull && index == 0 ? *this : SharedNull();
}

ClsMap<ClsVariant, ClsVariant>& ClsVariant::AsDictionary()
{
    if (type == typeDictionary)
        return dictionary;
    ClsVariant self = type == typeNull ? ClsVariant() : *this;
    dictionary.Clear();
    if (self.type != typeNull)
    {
        ClsVariant key;
        // The key true matches Lookup's rule, which answers any truthy key with the plain value
        // itself.
        key.SetBool(true);
        dictionary.Insert(key, self);
    }
    return dictionary;
}

bool ClsVariant::HashesAsText() const
{
    if (type != typeString) return false;
    // The plain decimal text of a number hashes as the number, so that a key
    // "12" and the number 12 still find each other.
    char digits[16];
    // Sixteen bytes fit any int32, the longest being -2147483648 at 11 characters plus the
    // terminator. The printed digits hold only '-' and 0 to 9, so "abc" can never match and hashes
    // by its bytes, while "12" prints back as itself and hashes as 12.
    std::snprintf(digits, sizeof digits, "%d", ToInt());
    return std::strcmp(digits, string.CStr()) != 0;
}

uint64_t ClsVariant::Hash() const
{
    // Casting through int64 sign-extends, so -1 hashes to all ones. Integers, reals, booleans and
    // dates all hash by ToInt, so true and 1 share a hash.
    return HashesAsText() ? string.Hash() : static_cast<uint64_t>(static_cast<int64_t>(ToInt()));
}

uint64_t ClsVariant::KeyedHash() const
{
    return HashesAsText() ? string.KeyedHash() : ::KeyedHash(static_cast<uint64_t>(static_cast<int64_t>(ToInt())));
}

const ClsVariant& ClsVariant::Lookup(const ClsVariant& key) const
{
    if (type == typeDictionary)
    {
        const ClsMap<ClsVariant, ClsVariant>::Node* node = nullptr;
        // Find fills node only when it reports a match.
        return dictionary.Find(key, node) ? node->value : SharedNull();
    }
    // The view of a plain value holds it under the key true.
    return type != typeNull && key.ToBool() ? *this : SharedNull();
}

const ClsVariant& ClsVariant::SharedNull()
{
    // A function-local static, built on first use, shared by every reference handed out for a
    // missing element or key.
    static const ClsVariant null;
    return null;
}

int32_t ClsVariant::ToInt() const
{
    switch (type)
    {
    case typeInteger:
        return integer;
    case typeReal:
        return RealToInt32(real);
    case typeBoolean:
        return boolean ? 1 : 0;
    case typeString:
        return TextToInt32(string.CStr());
    case typeDateTime:
        return RealToInt32(dateTime.ToDays());
    case typeArray:
    {
        // Summing in 64 bits lets the int32 elements add without overflow before SaturateToInt32
        // narrows the total; for example, two elements of 2147483647 sum to 4294967294 first.
        int64_t sum = 0;
        for (uint64_t i = 0; i < array.count; i++)
            sum += array.items[i].ToInt();
        return SaturateToInt32(sum);
    }
    default:
        return 0;
    }
}

double ClsVariant::ToReal() const
{
    switch (type)
    {
    case typeInteger:
        return integer;
    case typeReal:
        return real;
    case typeBoolean:
        return boolean ? 1 : 0;
    case typeString:
        return TextToReal(string.CStr());
    case typeDateTime:
        return dateTime.ToDays();
    case typeArray:
    {
        double sum = 0;
        for (uint64_t i = 0; i < array.count; i++)
            sum += array.items[i].ToReal();
        return sum;
    }
    default:
        return 0;
    }
}

bool ClsVariant::StringToBool() const
{
    // The words are matched ignoring case, so "Yes" and "TRUE" give true and "No" gives false. Any
    // other non-empty text is true, so "0" converts to true while the integer 0 is false.
    for (const char* word : {"true", "yes"})
        if (string.CompareText(word, true) == 0)
            return true;
    for (const char* word : {"false", "no"})
        if (string.CompareText(word, true) == 0)
            return false;
    return !string.IsEmpty();
}

bool ClsVariant::ToBool() const
{
    switch (type)
    {
    case typeInteger:
        return integer != 0;
    case typeReal:
        return real != 0;
    case typeBoolean:
        return boolean;
    case typeString:
        return StringToBool();
    case typeDateTime:
        // Only dates after day zero count as true.
        return dateTime.ToDays() > 0;
    case typeArray:
        // True as soon as one element is true; an empty array is false.
        for (uint64_t i = 0; i < array.count; i++)
            if (array.items[i].ToBool())
                return true;
        return false;
    default:
        return false;
    }
}

// "YYYY-MM-DDThh:mm:ss.fffZ" or any leading part of it; fields not read are 0,
// so a text without a whole date gives null.
ClsDateTime ClsVariant::StringToDateTime() const
{
    int year = 0;
    // Every field starts at 0, so when sscanf stops early the unread fields stay 0. The widths cap
    // each read at 5 or 3 characters.
    unsigned part[5] = {};
    std::sscanf(string.CStr(), "%5d-%3u-%3uT%3u:%3u:%3u", &year, &part[0], &part[1], &part[2], &part[3], &part[4]);
    // This range keeps the int16 cast below exact. Text with no readable year leaves year at 0 and
    // so gives null.
    if (year < 1 || year > 32767)
        return ClsDateTime();
    return ClsDateTime::FromParts(static_cast<int16_t>(year), static_cast<uint16_t>(part[0]),
                                  static_cast<uint16_t>(part[1]), static_cast<uint16_t>(part[2]),
                                  static_cast<uint16_t>(part[3]), static_cast<uint16_t>(part[4]));
}

ClsDateTime ClsVariant::ToDateTime() const
{
    switch (type)
    {
    case typeInteger:
        return ClsDateTime::FromDays(integer);
    case typeReal:
        return ClsDateTime::FromDays(real);
    case typeString:
        return StringToDateTime();
    case typeDateTime:
        return dateTime;
    case typeArray:
    {
        // Starts from null. Each element that is not earlier than the best so far replaces it, so
        // ties take the later element and an empty array gives null.
        ClsDateTime latest;
        for (uint64_t i = 0; i < array.count; i++)
        {
            ClsDateTime element = array.items[i].ToDateTime();
            if (!latest.Greater(element))
                latest = element;
        }
        return latest;
    }
    default:
        return ClsDateTime();
    }
}

ClsString ClsVariant::ToString() const
{
    ClsString text;
    switch (type)
    {
    case typeInteger:
        text.Format("%d", integer);
        return text;
    case typeReal:
    {
        char buffer[realTextSize];
        FormatReal(real, false, buffer);
        return ClsString::FromText(buffer);
    }
    case typeBoolean:
        // Booleans print in upper case; StringToBool reads them back regardless of case.
        return ClsString::FromText(boolean ? "TRUE" : "FALSE");
    case typeDateTime:
        // A value whose Time().Seconds() is 0 prints as day/month/year only; otherwise the time is
        // added.
        return dateTime.Format(dateTime.Time().Seconds() == 0 ? "%d/%m/%Y" : "%d/%m/%Y %H:%M:%S");
    case typeArray:
        for (uint64_t i = 0; i < array.count; i++)
        {
            if (i > 0)
                text.AppendText(",");
            text.Append(array.items[i].ToString());
        }
        return text;
    case typeDictionary:
        // Entries follow the map's First/Next order, each written as key:value and separated by
        // commas.
        for (const auto* node = dictionary.First(); node; node = dictionary.Next(node))
        {
            if (!text.IsEmpty())
                text.AppendText(",");
            text.Append(node->key.ToString());
            text.AppendText(":");
            text.Append(node->value.ToString());
        }
        return text;
    default:
        // A null value and a string both give the string slot.
        return string;
    }
}

// Pairs are compared until either array ends, so a prefix compares equal.
bool ClsVariant::ArrayNotEquals(const ClsVariant& other) const
{
    if (other.type == typeArray)
    {
        // Comparing [1,2] with [1] stops after one pair and finds them equal.
        for (uint64_t i = 0; i < array.count && i < other.array.count; i++)
            if (array.items[i].NotEquals(other.array.items[i]))
                return true;
        return false;
    }
    // Against null, or when this array is empty, the result is equal. Otherwise a plain other is
    // compared with the first element alone, so [5,6] equals 5.
    return other.type != typeNull && array.count > 0 && array.items[0].NotEquals(other);
}

bool ClsVariant::NotEquals(const ClsVariant& other) const
{
    // Because the other value is converted to this one's type, integer 5 against boolean true is
    // unequal (5 against 1), while boolean true against integer 5 is equal (5 converts to true).
    switch (type)
    {
    case typeNull:
        return other.type != typeNull;
    case typeInteger:
        return integer != other.ToInt();
    case typeReal:
        return real != other.ToReal();
    case typeBoolean:
        return boolean != other.ToBool();
    case typeString:
        return string.NotEquals(other.ToString());
    case typeDateTime:
        return dateTime.NotEquals(other.ToDateTime());
    case typeArray:
        return ArrayNotEquals(other);
    // A dictionary compares equal to anything.
    default:
        return false;
    }
}
