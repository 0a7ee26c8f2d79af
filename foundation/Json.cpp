/*
 * Implements the JSON value: a tagged union whose payload is built and torn down by hand through
 * SetType, DestroyPayload and Swap, along with its factories, readers, comparisons and the field
 * readers. A type change destroys the old payload and constructs the new one in place, and moves
 * go through Swap, which leaves the source null. The reader may cut an array's block to its exact
 * count (fitted); code that grows or copies into an array first gets the class-sized block back
 * with Unfit. Destroying deep trees switches from recursion to a heap work list once maxDepth
 * nested destructions are open.
 */
#include "foundation/Json.h"

#include "foundation/DateTime.h"
#include "foundation/Number.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

ClsJson& ClsJson::operator=(ClsJson&& other) noexcept
{
    // The source is moved into a temporary, leaving it null; after the swap, this value's old
    // content dies with the temporary. A self-move gets its content back through the swap.
    ClsJson taken(std::move(other));
    Swap(taken);
    return *this;
}

void ClsJson::DestroyContainer()
{
    // Destruction recurses through nested values; below maxDepth levels the
    // rest of a deeper value is flattened first, so the stack stays bounded.
    static thread_local int32_t depth = 0;
    if (depth >= maxDepth)
        ReleaseNested();
    // The thread-local counter counts this thread's open container destructions: frames at depths
    // 0 to 511 recurse, and the frame that finds 512 open flattens whatever lies below it first.
    depth++;
    DestroyPayload();
    depth--;
}

void ClsJson::DestroyPayload()
{
    if (type == typeString)
        string.~ClsString();
    else if (type == typeObject)
        object.~ClsMap();
    else if (type == typeArray)
        elements.~ClsElements();
    // Resetting to null keeps the destructor and SetType from destroying the payload a second
    // time.
    type = typeNull;
}

bool ClsJson::HasNested() const
{
    return (type == typeArray && elements.array.count > 0) || (type == typeObject && object.Count() > 0);
}

// Moves the nested containers out into a work list and destroys them one by
// one, each after its own nested containers have been moved out in turn.
void ClsJson::ReleaseNested()
{
    if (!HasNested())
        return;
    // Only children that hold containers with members are moved; a move swaps with a fresh value,
    // so each leaves a null in its parent, and the parent's own destruction stays shallow.
    auto moveOut = [](ClsJson& value, std::vector<ClsJson>& pending)
    {
        auto take = [&pending](ClsJson& child)
        {
            if (child.HasNested())
                pending.push_back(std::move(child));
        };
        if (value.type == typeArray)
            for (uint64_t i = 0; i < value.elements.array.count; i++)
                take(value.elements.array.items[i]);
        if (value.type == typeObject)
            for (auto* node = value.object.First(); node; node = value.object.Next(node))
                take(node->value);
    };
    std::vector<ClsJson> pending;
    moveOut(*this, pending);
    while (!pending.empty())
    {
        // The popped value is destroyed at the end of the iteration, after its own deep children
        // have been moved onto the list.
        ClsJson last(std::move(pending.back()));
        pending.pop_back();
        moveOut(last, pending);
    }
}

void ClsJson::SetType(int32_t newType)
{
    // Keeping the payload when the type matches lets Member and Element add to an existing object
    // or array instead of emptying it.
    if (newType == type)
        return;
    DestroyPayload();
    if (newType == typeString)
        new (&string) ClsString();
    else if (newType == typeObject)
        new (&object) ClsMap<ClsString, ClsJson>();
    else if (newType == typeArray)
        new (&elements) ClsElements();
    else if (newType == typeReal)
        real = 0;
    else if (newType == typeBoolean)
        boolean = false;
    else
        integer = 0;
    // The null type lands in the last branch too, so its first eight payload bytes start at zero.
    type = newType;
}

const ClsString& ClsJson::GetString() const
{
    // A static empty value keeps the returned reference valid whatever the type is.
    static const ClsString empty;
    return type == typeString ? string : empty;
}

const ClsMap<ClsString, ClsJson>& ClsJson::GetObject() const
{
    static const ClsMap<ClsString, ClsJson> empty;
    return type == typeObject ? object : empty;
}

const ClsArray<ClsJson>& ClsJson::GetArray() const
{
    static const ClsArray<ClsJson> empty;
    return type == typeArray ? elements.array : empty;
}

void ClsJson::Assign(const ClsJson& other)
{
    if (this == &other)
        return;
    SetType(other.type);
    switch (type)
    {
    case typeString:
        string = other.string;
        break;
    case typeObject:
        object.CopyFrom(other.object);
        break;
    case typeArray:
        // CopyFrom may grow the block, which needs the class-sized block a fitted array lacks.
        if (Unfit())
            elements.array.CopyFrom(other.elements.array);
        break;
    case typeInteger:
        integer = other.integer;
        break;
    case typeReal:
        real = other.real;
        break;
    case typeBoolean:
        boolean = other.boolean;
        break;
    }
}

ClsJson ClsJson::FromString(ClsString text)
{
    ClsJson value;
    value.SetType(typeString);
    value.string = std::move(text);
    return value;
}

ClsJson ClsJson::FromText(const char* text)
{
    return FromString(ClsString::FromText(text));
}

ClsJson ClsJson::FromInt64(int64_t number)
{
    ClsJson value;
    value.SetType(typeInteger);
    value.integer = number;
    return value;
}

ClsJson ClsJson::FromReal(double number)
{
    ClsJson value;
    value.SetType(typeReal);
    value.real = number;
    return value;
}

ClsJson ClsJson::FromBool(bool flag)
{
    ClsJson value;
    value.SetType(typeBoolean);
    value.boolean = flag;
    return value;
}

ClsJson ClsJson::FromId(int64_t id)
{
    return id == 0 ? ClsJson() : FromInt64(id);
}

ClsJson ClsJson::FromDayNumber(const ClsDayNumber& day)
{
    return day.IsNull() ? ClsJson() : FromString(day.Format("%Y-%m-%d"));
}

ClsJson ClsJson::FromDate(const ClsDate& date)
{
    return date.IsEmpty() ? ClsJson() : FromString(date.ToText());
}

ClsJson ClsJson::FromDateTime(const ClsDateTime& dateTime)
{
    // Stored time stamps are UTC, hence the "Z": 2000-01-01 at noon gives "2000-01-01T12:00:00Z".
    return dateTime.IsNull() ? ClsJson() : FromString(dateTime.Format("%Y-%m-%dT%H:%M:%SZ"));
}

ClsJson& ClsJson::Member(const ClsString& key)
{
    return *AsObject().Slot(key);
}

ClsJson& ClsJson::Member(ClsString&& key)
{
    return *AsObject().Slot(std::move(key));
}

void ClsJson::SetMember(const ClsString& key, ClsJson& value)
{
    // A swap hands the value over without a deep copy.
    Member(key).Swap(value);
}

ClsJson& ClsJson::Element(uint64_t index)
{
    SetType(typeArray);
    if (index >= elements.array.count && !Unfit())
    {
        // What ClsArray::At gives when memory cannot hold the index.
        thread_local ClsJson scratch;
        // The scratch is reset on every call, so no caller sees what an earlier one wrote into it.
        scratch = ClsJson();
        return scratch;
    }
    return elements.array.At(index);
}

bool ClsJson::SetArraySize(uint64_t n)
{
    SetType(typeArray);
    // Resize runs only once Unfit has given the array a growable block.
    return Unfit() && elements.array.Resize(n);
}

void ClsJson::StartArray()
{
    SetType(typeArray);
    elements.array.Clear();
    // The reader appends next, which needs the block of the count's class.
    elements.fitted = false;
}

void ClsJson::FitArray()
{
    const uint64_t n = elements.array.count;
    // A power-of-two count already fills its class exactly: 8 elements need no cut, while 5 are
    // cut from a block of 8 slots to one of 5.
    if (elements.fitted || n == 0 || std::has_single_bit(n))
        return;
    // A JSON value is relocatable, so its bytes move with the block.
    void* block = std::realloc(static_cast<void*>(elements.array.items), n * sizeof(ClsJson));
    if (!block)
        return;
    elements.array.items = static_cast<ClsJson*>(block);
    elements.fitted = true;
}

bool ClsJson::Unfit()
{
    if (!elements.fitted)
        return true;
    // A JSON value is relocatable, so its bytes move with the block.
    void* block = std::realloc(static_cast<void*>(elements.array.items), std::bit_ceil(elements.array.count) * sizeof(ClsJson));
    if (!block)
        return false;
    elements.array.items = static_cast<ClsJson*>(block);
    elements.fitted = false;
    return true;
}

ClsMap<ClsString, ClsJson>& ClsJson::AsObject()
{
    SetType(typeObject);
    return object;
}

const ClsJson& ClsJson::MemberOrNull(const ClsString& key) const
{
    const ClsMap<ClsString, ClsJson>::Node* node = nullptr;
    if (type == typeObject && object.Find(key, node))
        return node->value;
    return SharedNull();
}

const ClsJson& ClsJson::ElementOrNull(uint64_t index) const
{
    if (type == typeArray && index < elements.array.count)
        return elements.array.items[index];
    return SharedNull();
}

uint64_t ClsJson::Count() const
{
    return type == typeArray ? elements.array.count : 0;
}

bool ClsJson::Equals(const ClsJson& other) const
{
    if (type != other.type)
        return false;
    switch (type)
    {
    case typeString:
        return string.Equals(other.string);
    case typeInteger:
        return integer == other.integer;
    case typeReal:
        // By IEEE rules a NaN never equals itself, so a value holding one is unequal to its own
        // copy.
        return real == other.real;
    case typeObject:
        return object.Equals(other.object);
    case typeArray:
        if (elements.array.count != other.elements.array.count)
            return false;
        for (uint64_t i = 0; i < elements.array.count; i++)
            if (!elements.array.items[i].Equals(other.elements.array.items[i]))
                return false;
        return true;
    case typeBoolean:
        return boolean == other.boolean;
    default:
        // Two nulls are equal.
        return true;
    }
}

int64_t ClsJson::ToInt64() const
{
    switch (type)
    {
    case typeString:
        return TextToInt64(string.CStr());
    case typeInteger:
        return integer;
    case typeReal:
        return RealToInt64(real);
    case typeBoolean:
        return boolean ? 1 : 0;
    default:
        return 0;
    }
}

double ClsJson::ToReal() const
{
    switch (type)
    {
    case typeString:
        return TextToReal(string.CStr());
    case typeInteger:
        return static_cast<double>(integer);
    case typeReal:
        return real;
    case typeBoolean:
        return boolean ? 1 : 0;
    default:
        return 0;
    }
}

const ClsJson& ClsJson::SharedNull()
{
    static const ClsJson null;
    return null;
}

void JsonGetBool(bool& out, const ClsJson& value)
{
    switch (value.GetType())
    {
    case ClsJson::typeString:
        // Text counts as true only when it compares equal to "true"; "1" and "yes" give false.
        out = value.GetString().EqualsText("true");
        break;
    case ClsJson::typeInteger:
        out = value.GetInteger() != 0;
        break;
    case ClsJson::typeReal:
        out = value.GetReal() != 0;
        break;
    case ClsJson::typeBoolean:
        out = value.GetBoolean();
        break;
    default:
        out = false;
        break;
    }
}

void JsonGetInt32(int32_t& out, const ClsJson& value)
{
    // Going through uint32_t keeps the low 32 bits: 4294967297 gives 1, and 2147483648 gives
    // -2147483648.
    out = static_cast<int32_t>(static_cast<uint32_t>(value.ToInt64()));
}

void JsonGetInt64(int64_t& out, const ClsJson& value)
{
    out = value.ToInt64();
}

bool JsonHoldsInt64(const ClsJson& value)
{
    return value.GetType() == ClsJson::typeNull || value.GetType() == ClsJson::typeInteger;
}

bool JsonHoldsPlain(const ClsJson& value)
{
    return value.GetType() != ClsJson::typeArray && value.GetType() != ClsJson::typeObject;
}

void JsonGetReal(double& out, const ClsJson& value)
{
    out = value.ToReal();
}

void JsonGetString(ClsString& out, const ClsJson& value)
{
    // Any other type gives its compact text: 12 gives "12", true gives "true", and a string gives
    // its raw text.
    out = value.IsNull() ? ClsString() : value.ToText(false);
}

void JsonGetDayNumber(ClsDayNumber& out, const ClsJson& value)
{
    // Clearing first leaves a null day when the value is null.
    out.SetNull();
    if (!value.IsNull())
        out.ParseSqlText(value.ToText(false));
}

void JsonGetDate(ClsDate& out, const ClsJson& value)
{
    out = ClsDate();
    if (!value.IsNull())
        out.FromText(value.ToText(false));
}

void JsonGetDateTime(ClsDateTime& out, const ClsJson& value)
{
    if (value.IsNull())
        out.SetNull();
    else if (value.GetType() == ClsJson::typeReal)
        out.SetDays(value.GetReal());
    else
        out.ParseSqlText(value.ToText(false));
}

