#pragma once

#include "foundation/Array.h"
#include "foundation/Map.h"
#include "foundation/String.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

class ClsDate;
class ClsDateTime;
class ClsDayNumber;

// A JSON value: a type and the payload it selects. Changing the type clears
// the old payload; reading another type's payload gives an empty one. Copies
// are deep. Readers of missing members and elements get the shared null,
// which is never written.
class ClsJson
{
public:
    enum : int32_t
    {
        typeString = 0,
        typeInteger = 1,
        typeReal = 2,
        typeObject = 3,
        typeArray = 4,
        typeBoolean = 5,
        typeNull = 6
    };
    // Containers nested deeper are refused by the reader and written as null
    // by the writers, so no walk over a value can exhaust the stack.
    static constexpr int32_t maxDepth = 512;

    ClsJson() {}
    ClsJson(const ClsJson& other) { Assign(other); }
    ClsJson(ClsJson&& other) noexcept { Swap(other); }
    ClsJson& operator=(const ClsJson& other)
    {
        Assign(other);
        return *this;
    }
    ClsJson& operator=(ClsJson&& other) noexcept;
    // Inline for the values without nested ones, which are most of them.
    ~ClsJson()
    {
        if (type == typeString)
            string.~ClsString();
        else if (type == typeObject || type == typeArray)
            DestroyContainer();
    }

    static ClsJson FromString(ClsString text);
    static ClsJson FromText(const char* text);
    static ClsJson FromStringRef(const ClsString& text) { return FromString(text); }
    static ClsJson FromInt64(int64_t value);
    static ClsJson FromInt32(int32_t value) { return FromInt64(value); }
    static ClsJson FromReal(double value);
    static ClsJson FromDouble(double value) { return FromReal(value); }
    static ClsJson FromBool(bool value);
    static ClsJson FromByteFlag(uint8_t flag) { return FromBool(flag != 0); }
    // Record ids: 0 (none) is null.
    static ClsJson FromId(int64_t id);
    static ClsJson FromDayNumber(const ClsDayNumber& day);
    static ClsJson FromDate(const ClsDate& date);
    static ClsJson FromDateTime(const ClsDateTime& dateTime);

    void Assign(const ClsJson& other);
    // The payload's bytes and the type, never the padding after them: inside
    // a map node that holds the node's bucket index. Inline, as values are
    // moved by the million.
    void Swap(ClsJson& other) noexcept
    {
        constexpr size_t payload = sizeof(ClsString);
        static_assert(sizeof(ClsMap<ClsString, ClsJson>) == payload && sizeof(ClsElements) <= payload);
        alignas(ClsString) unsigned char bytes[payload];
        std::memcpy(bytes, static_cast<void*>(this), payload);
        std::memcpy(static_cast<void*>(this), static_cast<void*>(&other), payload);
        std::memcpy(static_cast<void*>(&other), bytes, payload);
        std::swap(type, other.type);
    }

    int32_t GetType() const { return type; }
    bool IsNull() const { return type == typeNull; }
    void SetType(int32_t newType);
    void SetNull() { SetType(typeNull); }

    const ClsString& GetString() const;
    int64_t GetInteger() const { return type == typeInteger ? integer : 0; }
    double GetReal() const { return type == typeReal ? real : 0; }
    bool GetBoolean() const { return type == typeBoolean && boolean; }
    const ClsMap<ClsString, ClsJson>& GetObject() const;
    const ClsArray<ClsJson>& GetArray() const;

    // Makes this an object and returns the member, inserted as null when absent.
    ClsJson& Member(const ClsString& key);
    ClsJson& Member(ClsString&& key);
    // Swaps the value into the member; the argument keeps the member's old content.
    void SetMember(const ClsString& key, ClsJson& value);
    void SetMember(const ClsString& key, ClsJson&& value) { SetMember(key, value); }
    // Makes this an array grown with nulls to hold the index.
    ClsJson& Element(uint64_t index);
    // Makes this an array of n nulls (or of its first n elements); false, with
    // the array as it was, when memory cannot hold n.
    [[nodiscard]] bool SetArraySize(uint64_t n);
    ClsMap<ClsString, ClsJson>& AsObject();

    const ClsJson& MemberOrNull(const ClsString& key) const;
    const ClsJson& ElementOrNull(uint64_t index) const;
    // Array elements; 0 for every other type.
    uint64_t Count() const;

    // Same type and equal payloads; an integer never equals a real.
    bool Equals(const ClsJson& other) const;
    bool NotEquals(const ClsJson& other) const { return !Equals(other); }

    int64_t ToInt64() const;
    double ToReal() const;
    // Compact JSON text; a string not nested gives its own raw text.
    ClsString ToText(bool nested = false) const;

    static const ClsJson& SharedNull();

private:
    // The reader writes payloads in place, without a temporary value per element.
    friend class ClsJsonReader;

    void DestroyContainer();
    void ReleaseNested();
    // An empty array, for the reader to append to.
    void StartArray();
    // Cuts the block to exactly the count once the reader has it: a reply
    // holds many arrays. Where the allocator will not, the block keeps its class.
    void FitArray();
    // Gives a fitted array the block of its count's class, which growing
    // needs; false, with the array as it is, when the allocator fails.
    [[nodiscard]] bool Unfit();
    void DestroyPayload();
    bool HasNested() const;
    // The type whose payload the caller writes next. Inline: the reader's
    // values are null (only a repeated member is read again into an old
    // value), and it sets millions of them.
    void BecomeScalar(int32_t newType)
    {
        if (type != typeNull)
            DestroyPayload();
        type = newType;
    }
    void BecomeString(ClsString&& text)
    {
        BecomeScalar(typeString);
        new (&string) ClsString(std::move(text));
    }

    // An array's block holds the class of its count, as ClsArray keeps it,
    // or exactly its count while `fitted`.
    struct ClsElements
    {
        ClsArray<ClsJson> array;
        bool fitted = false;
    };

    // One payload at a time: values are many (a reply holds millions), and
    // every payload type moves as bytes, so Swap exchanges the raw bytes. The
    // type comes last, so the padding after it is at the end, where a map
    // node keeps its bucket index; nothing may write all 32 bytes of a value.
    union
    {
        ClsString string;
        int64_t integer;
        double real;
        ClsMap<ClsString, ClsJson> object;
        ClsElements elements;
        bool boolean;
    };
    int32_t type = typeNull;
};

LUMIVOX_RELOCATABLE(ClsJson);
// A parsed reply holds millions of values, as array elements and in map nodes.
static_assert(sizeof(ClsJson) == 32, "a JSON value is a type and a 24-byte payload");
static_assert(sizeof(ClsMap<ClsString, ClsJson>::Node) == 64, "a member's bucket index shares its value's padding");

// The members that a reader keeps of a record object (ClsJsonReader::ParseRows).
// A name maps to null when its value is kept whole, or to the members of the
// records its value holds: an array of objects, each kept as a record is, up
// to the first element that is not one. A record refuses such an element and
// reads no further, so nothing after it is held, and a nested array in its
// place is held empty.
struct ClsJsonRecordMembers
{
    ClsMap<ClsString, const ClsJsonRecordMembers*> names;
};

// Parses one JSON value; whatever follows it is not looked at. Lenient: single
// quotes, a comma before "}", a leading FE FF pair.
class ClsJsonReader
{
public:
    [[nodiscard]] bool Parse(const ClsString& text, ClsJson& value, ClsString& error, int64_t start = 0);
    // Parses as Parse does, but hands each element of a top-level array to
    // row as soon as it is read and drops it (the array is left empty), so
    // that a reply of millions of small values is never held whole. An
    // element cut short by a failure is not handed over.
    // With recordMembers, the top-level value holds records as a member
    // that recordMembers names does: the top-level object is one, the
    // top-level array's elements are rows of them. A record keeps only the
    // members it names: the others are read through, so that a fault in them
    // still refuses the text, but nothing of them is held. A record reads a
    // few members; a member it never reads may hold millions of small values.
    [[nodiscard]] bool ParseRows(const ClsString& text, ClsJson& value,
                                 const std::function<void(const ClsJson&)>& row, ClsString& error,
                                 const ClsJsonRecordMembers* recordMembers = nullptr);

private:
    void SkipByteOrderMark();
    // records: the value holds records with those members (null: kept whole).
    void ParseValue(ClsJson& value, int32_t depth, const ClsJsonRecordMembers* records = nullptr);
    // A member read but not yet in its object; position and line are where
    // its value begins, records what it holds.
    struct ClsPendingMember
    {
        ClsPendingMember(ClsString&& key, uint64_t hash, int64_t position, int32_t line,
                         const ClsJsonRecordMembers* records)
            : key(std::move(key)), hash(hash), position(position), line(line), records(records)
        {
        }

        ClsString key;
        ClsJson value;
        uint64_t hash;
        int64_t position;
        int32_t line;
        const ClsJsonRecordMembers* records;
    };

    // record: the members the object keeps (null: all).
    void ParseObject(ClsJson& value, int32_t depth, const ClsJsonRecordMembers* record);
    // Reads the value of a member kept by the object being read onto the stack.
    void ParseMember(ClsString&& key, uint64_t hash, int32_t depth, const ClsJsonRecordMembers* records);
    void StoreMembers(ClsJson& value, size_t first, int32_t depth);
    void ParseAgain(ClsJson& value, const ClsPendingMember& member, int32_t depth);
    // Reads a value as ParseValue does and drops it, nested values and all,
    // as it goes.
    void ReadThrough(int32_t depth);
    // records: the elements are records with those members (null: any values).
    void ParseArray(ClsJson& value, int32_t depth, const ClsJsonRecordMembers* records);
    // Reads an element of an array of records into element; false once that
    // element is no record, which ends what the array keeps.
    bool ParseRecordElement(ClsJson& element, int32_t depth, const ClsJsonRecordMembers& records);
    void ParseDoubleQuoted(ClsJson& value);
    void ParseSingleQuoted(ClsJson& value);
    void ParseLiteral(ClsJson& value);
    void ParseNumber(ClsJson& value);
    bool ReadKey(ClsString& key, uint64_t& hash, int32_t& slot);
    bool ScanKey(ClsString& key, uint64_t& hash, int32_t& slot);
    bool FindClosingQuote(bool& escaped);
    int64_t NextSpecialByte(int64_t at) const;
    ClsString Unescaped(int64_t begin, int64_t end, bool escaped) const;
    // JsonUnescape of bytes in place, without copying them into a string first.
    static ClsString UnescapedBytes(const char* bytes, uint64_t count);
    bool ReadMantissa(uint64_t& mantissa, bool& overflow);
    bool SkipDigits();
    void SkipWhitespace();
    bool At(char c) const;
    bool Expect(char c);
    void FailInvalid();
    void FailNoMemory();
    void FailKeyUnclosed(char quote);
    void Fail(const char* message);

    const char* text = nullptr;
    int64_t length = 0;
    int64_t position = 0;
    bool failed = false;
    char error[1024] = {};
    int32_t line = 1;
    // The name-cache slot of the first name of the object read last (-1: none).
    int32_t firstNameSlot = -1;
    // The members of every object being read, innermost last.
    std::vector<ClsPendingMember> pending;
    // Where the elements of a top-level array go instead of into it.
    const std::function<void(const ClsJson&)>* rowSink = nullptr;
    const ClsJsonRecordMembers* recordMembers = nullptr;
    // Values being read through, outermost first: while any is, no array or
    // object keeps what it holds.
    int32_t throughDepth = 0;
};

// The request-body writer: compact, reals without trailing zeros.
class ClsJsonWriter
{
public:
    void Write(const ClsJson& value, ClsString& text);
};

ClsString JsonEscape(const ClsString& text);
ClsString JsonUnescape(const ClsString& text);

// Field readers: each takes a member read with MemberOrNull and never fails.
void JsonGetBool(bool& out, const ClsJson& value);
void JsonGetInt32(int32_t& out, const ClsJson& value);
void JsonGetInt64(int64_t& out, const ClsJson& value);
void JsonGetReal(double& out, const ClsJson& value);
void JsonGetString(ClsString& out, const ClsJson& value);
void JsonGetDate(ClsDate& out, const ClsJson& value);
void JsonGetDateTime(ClsDateTime& out, const ClsJson& value);
void JsonGetDayNumber(ClsDayNumber& out, const ClsJson& value);
// True when the value is null or a JSON integer, which JsonGetInt64 reads
// exactly. A real (1.5, 1e300) or an integer past the range (2^63, read as a
// real) would be read as another number, and a text ("12") is no number.
[[nodiscard]] bool JsonHoldsInt64(const ClsJson& value);
// True when the value is no array and no object: what the field readers read.
[[nodiscard]] bool JsonHoldsPlain(const ClsJson& value);
