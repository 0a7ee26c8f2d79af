#include "foundation/Json.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
// Member names repeat in every record of a reply, so each distinct name of
// up to lastingNameMax bytes is kept once for the rest of the program (up to
// lastingNameLimit of them, since a reply may hold any names) and members
// read it as a lasting string instead of holding a copy each. Readers run on
// any thread: the table is locked, and each thread remembers the names it met
// last in a small cache of its own, which needs no lock.
constexpr uint64_t lastingNameMax = 64;
constexpr size_t lastingNameLimit = 4096;

constexpr int32_t noSlot = -1;

// A name in the cache, and the name that followed it in its object when it
// was last read: the records of a reply list their members in one order, so
// the next name is mostly known before its text is scanned.
struct ClsCachedName
{
    const char* text = nullptr;
    uint64_t count = 0;
    uint64_t hash = 0;
    // Without a quote, backslash or line feed: where the text holds these
    // bytes and then a quote, the member's name is this one.
    bool plain = false;
    int32_t next = noSlot;
};
// Room for the names of every table of a library reply without two sharing a slot.
constexpr uint64_t cachedNameCount = 256;
thread_local ClsCachedName cachedNames[cachedNameCount];

const char* LastingNameInTable(std::string_view name)
{
    struct ClsNames
    {
        std::mutex lock;
        std::unordered_set<std::string_view> texts;
    };
    // Never destroyed: strings made from its texts may outlive every destructor.
    static ClsNames* const names = new ClsNames;
    std::lock_guard<std::mutex> guard(names->lock);
    const auto found = names->texts.find(name);
    if (found != names->texts.end()) return found->data();
    if (names->texts.size() >= lastingNameLimit) return nullptr;
    char* text = static_cast<char*>(std::malloc(name.size() + 1));
    if (!text) return nullptr;
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = 0;
    names->texts.insert(std::string_view(text, name.size()));
    return text;
}

template <typename T> T Load(const char* bytes)
{
    T word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

// Whether count bytes at a and b agree. Names are short: compared inline, a
// word at a time with the last word overlapping, instead of calling memcmp.
bool SameName(const char* a, const char* b, uint64_t count)
{
    if (count >= 8)
    {
        for (uint64_t i = 0; i + 8 < count; i += 8)
            if (Load<uint64_t>(a + i) != Load<uint64_t>(b + i))
                return false;
        return Load<uint64_t>(a + count - 8) == Load<uint64_t>(b + count - 8);
    }
    if (count >= 4)
        return Load<uint32_t>(a) == Load<uint32_t>(b) &&
               Load<uint32_t>(a + count - 4) == Load<uint32_t>(b + count - 4);
    for (uint64_t i = 0; i < count; i++)
        if (a[i] != b[i])
            return false;
    return true;
}

// The name and its hash, kept with it: the map would hash it again for
// every member. slot is the name's place in the cache, or noSlot for a name
// of its own.
ClsString MemberName(const char* bytes, uint64_t count, uint64_t& hash, int32_t& slot)
{
    slot = noSlot;
    auto ownCopy = [&]
    {
        ClsString name = ClsString::FromBytes(bytes, count);
        hash = name.Hash();
        return name;
    };
    if (count > lastingNameMax) return ownCopy();
    const unsigned char first = count ? static_cast<unsigned char>(bytes[0]) : 0;
    const unsigned char last = count ? static_cast<unsigned char>(bytes[count - 1]) : 0;
    const uint64_t index = (count * 31 + first * 7 + last) % cachedNameCount;
    ClsCachedName& cached = cachedNames[index];
    if (!cached.text || cached.count != count || !SameName(cached.text, bytes, count))
    {
        const char* text = LastingNameInTable(std::string_view(bytes, count));
        if (!text) return ownCopy();
        const bool plain = std::string_view(text, count).find_first_of("\"\\\n") == std::string_view::npos;
        cached = {text, count, ClsString::FromLasting(text, count).Hash(), plain, noSlot};
    }
    slot = static_cast<int32_t>(index);
    hash = cached.hash;
    return ClsString::FromLasting(cached.text, count);
}

ClsString MemberName(const ClsString& name, uint64_t& hash, int32_t& slot)
{
    if (name.Length() <= lastingNameMax) return MemberName(name.CStr(), name.Length(), hash, slot);
    slot = noSlot;
    hash = name.Hash();
    return name;
}
} // namespace

bool ClsJsonReader::Parse(const ClsString& input, ClsJson& value, ClsString& errorText, int64_t start)
{
    failed = false;
    error[0] = 0;
    errorText = ClsString();
    text = input.CStr();
    // The text ends at its first NUL, whatever length the string caches. The
    // position never passes that NUL, so the byte at it is read without a
    // check against the length: the NUL is none of the bytes looked for.
    length = static_cast<int64_t>(std::strlen(text));
    if (length == 0)
    {
        value.SetNull();
        return true;
    }
    position = start;
    line = 1;
    if (start < 0 || start > length)
    {
        std::snprintf(error, sizeof(error), "Error: start offset %lld is outside the text", static_cast<long long>(start));
        errorText = ClsString::FromText(error);
        return false;
    }
    SkipByteOrderMark();
    ParseValue(value, 1, recordMembers);
    if (failed)
        errorText = ClsString::FromText(error);
    return !failed;
}

bool ClsJsonReader::ParseRows(const ClsString& input, ClsJson& value,
                              const std::function<void(const ClsJson&)>& row, ClsString& errorText,
                              const ClsJsonRecordMembers* members)
{
    rowSink = &row;
    recordMembers = members;
    const bool parsed = Parse(input, value, errorText);
    rowSink = nullptr;
    recordMembers = nullptr;
    return parsed;
}

void ClsJsonReader::SkipByteOrderMark()
{
    static const char* const marks[] = {"\xFE\xFF", "\xEF\xBB\xBF"};
    for (const char* mark : marks)
    {
        int64_t n = static_cast<int64_t>(std::strlen(mark));
        if (length - position >= n && std::memcmp(text + position, mark, n) == 0)
            position += n;
    }
}

void ClsJsonReader::Fail(const char* message)
{
    if (failed)
        return;
    failed = true;
    std::snprintf(error, sizeof(error), "%s", message);
}

void ClsJsonReader::FailInvalid()
{
    if (position >= length)
    {
        Fail("End of statement reached");
        return;
    }
    char message[64];
    std::snprintf(message, sizeof(message), "Error: invalid Json (line %d)", line);
    Fail(message);
}

void ClsJsonReader::FailNoMemory()
{
    char message[64];
    std::snprintf(message, sizeof(message), "Error: no memory for the Json (line %d)", line);
    Fail(message);
}

void ClsJsonReader::SkipWhitespace()
{
    for (;; position++)
    {
        const char c = text[position];
        if (static_cast<unsigned char>(c) > ' ')
            return;
        if (c == '\n')
            line++;
        else if (c != ' ' && c != '\t' && c != '\r')
            return;
    }
}

bool ClsJsonReader::At(char c) const
{
    return text[position] == c;
}

bool ClsJsonReader::Expect(char c)
{
    if (!At(c))
    {
        FailInvalid();
        return false;
    }
    position++;
    return true;
}

void ClsJsonReader::ParseValue(ClsJson& value, int32_t depth, const ClsJsonRecordMembers* records)
{
    SkipWhitespace();
    if (failed)
        return;
    const char c = text[position];
    if ((c == '{' || c == '[') && depth > ClsJson::maxDepth)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Error: Json nested too deeply (line %d)", line);
        Fail(message);
        return;
    }
    if (c == '{')
        ParseObject(value, depth, records);
    else if (c == '[')
        ParseArray(value, depth, records);
    else if (c == '"')
        ParseDoubleQuoted(value);
    else if (c == '\'')
        ParseSingleQuoted(value);
    else if (c == '-' || (c >= '0' && c <= '9'))
        ParseNumber(value);
    else
        ParseLiteral(value);
    SkipWhitespace();
}

// Members are read onto the reader's stack first and moved into the map at
// the closing brace, so the map allocates its nodes once, as many as there
// are members. A repeated key is read again into the member it repeats, as
// a reader writing each member in place would (a nested object then keeps
// the bucket array of the one it replaces).
void ClsJsonReader::ParseObject(ClsJson& value, int32_t depth, const ClsJsonRecordMembers* record)
{
    position++;
    const size_t first = pending.size();
    int32_t slot = noSlot;
    while (!failed)
    {
        SkipWhitespace();
        if (At('}'))
        {
            position++;
            break;
        }
        ClsString key;
        uint64_t hash = 0;
        if (!ReadKey(key, hash, slot))
            break;
        SkipWhitespace();
        if (!Expect(':'))
            break;
        const ClsMap<ClsString, const ClsJsonRecordMembers*>::Node* kept = nullptr;
        if (throughDepth > 0 || (record != nullptr && !record->names.Find(key, kept)))
            ReadThrough(depth + 1);
        else
            ParseMember(std::move(key), hash, depth, kept != nullptr ? kept->value : nullptr);
        if (At(','))
            position++;
        else
        {
            Expect('}');
            break;
        }
    }
    StoreMembers(value, first, depth);
}

void ClsJsonReader::ParseMember(ClsString&& key, uint64_t hash, int32_t depth, const ClsJsonRecordMembers* records)
{
    const size_t index = pending.size();
    pending.emplace_back(std::move(key), hash, position, line, records);
    SkipWhitespace();
    if (At('{') || At('['))
    {
        // Its members may move the stack: read into a value of its own.
        ClsJson nested;
        ParseValue(nested, depth + 1, records);
        pending[index].value.Swap(nested);
    }
    else
        ParseValue(pending[index].value, depth + 1);
}

void ClsJsonReader::ReadThrough(int32_t depth)
{
    ClsJson dropped;
    throughDepth++;
    ParseValue(dropped, depth);
    throughDepth--;
}

void ClsJsonReader::StoreMembers(ClsJson& value, size_t first, int32_t depth)
{
    ClsMap<ClsString, ClsJson>& members = value.AsObject();
    members.Clear(); // a repeated key's later object replaces the earlier
    // Members read again push and pop nested ones above the end.
    const size_t end = pending.size();
    members.Reserve(end - first);
    for (size_t i = first; i < end; i++)
    {
        const uint64_t before = members.Count();
        ClsJson& member = *members.Slot(std::move(pending[i].key), pending[i].hash);
        if (members.Count() > before || failed)
            member.Swap(pending[i].value);
        else
            ParseAgain(member, pending[i], depth + 1);
    }
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
}

void ClsJsonReader::ParseAgain(ClsJson& value, const ClsPendingMember& member, int32_t depth)
{
    const int64_t resumePosition = position;
    const int32_t resumeLine = line;
    position = member.position;
    line = member.line;
    ParseValue(value, depth, member.records);
    position = resumePosition;
    line = resumeLine;
}

// Elements are read straight into the array, whose block doubles as they
// come (realloc remaps a large block's pages instead of copying them) and is
// cut to their count at the closing bracket: nothing is held beside what the
// value keeps.
void ClsJsonReader::ParseArray(ClsJson& value, int32_t depth, const ClsJsonRecordMembers* records)
{
    position++;
    value.StartArray();
    ClsArray<ClsJson>& elements = value.elements.array;
    SkipWhitespace();
    if (At(']'))
    {
        position++;
        return;
    }
    ClsJson row;
    const bool toSink = depth == 1 && rowSink != nullptr;
    const bool dropped = toSink || throughDepth > 0;
    bool keeping = true;
    while (!failed)
    {
        if (dropped)
        {
            if (records != nullptr)
                ParseRecordElement(row, depth + 1, *records);
            else
                ParseValue(row, depth + 1);
            if (toSink && !failed)
                (*rowSink)(row);
            row.SetNull();
        }
        else if (!keeping)
            ReadThrough(depth + 1);
        else if (!elements.Resize(elements.count + 1))
        {
            FailNoMemory();
            break;
        }
        else if (records != nullptr)
            keeping = ParseRecordElement(elements.items[elements.count - 1], depth + 1, *records);
        else
            ParseValue(elements.items[elements.count - 1], depth + 1);
        if (At(']'))
        {
            position++;
            break;
        }
        if (!Expect(','))
            break;
        SkipWhitespace();
        if (At(']'))
        {
            FailInvalid();
            break;
        }
    }
    value.FitArray();
}

bool ClsJsonReader::ParseRecordElement(ClsJson& element, int32_t depth, const ClsJsonRecordMembers& records)
{
    SkipWhitespace();
    if (At('{'))
    {
        ParseValue(element, depth, &records);
        return true;
    }
    if (At('['))
    {
        ReadThrough(depth);
        element.SetType(ClsJson::typeArray);
    }
    else
        ParseValue(element, depth);
    return false;
}

// slot: the cache slot of the object's previous name (noSlot before its
// first), then of this one.
// The name that followed the previous one last time is taken when the text
// at the position holds it quoted: the text then reads as ScanKey reads it.
bool ClsJsonReader::ReadKey(ClsString& key, uint64_t& hash, int32_t& slot)
{
    int32_t& following = slot == noSlot ? firstNameSlot : cachedNames[slot].next;
    if (following != noSlot)
    {
        const ClsCachedName& name = cachedNames[following];
        const int64_t closing = position + 1 + static_cast<int64_t>(name.count);
        if (name.plain && text[position] == '"' && closing < length && text[closing] == '"' &&
            SameName(name.text, text + position + 1, name.count))
        {
            key = ClsString::FromLasting(name.text, name.count);
            hash = name.hash;
            position = closing + 1;
            slot = following;
            return true;
        }
    }
    if (!ScanKey(key, hash, slot))
        return false;
    following = slot;
    return true;
}

// Keys run to the next equal quote without escapes when single-quoted, and
// are unescaped like any string when double-quoted.
bool ClsJsonReader::ScanKey(ClsString& key, uint64_t& hash, int32_t& slot)
{
    const char quote = text[position];
    if (quote == '"')
    {
        int64_t begin = position + 1;
        bool escaped = false;
        if (!FindClosingQuote(escaped))
        {
            FailKeyUnclosed(quote);
            return false;
        }
        key = escaped ? MemberName(Unescaped(begin, position - 1, true), hash, slot)
                      : MemberName(text + begin, static_cast<uint64_t>(position - 1 - begin), hash, slot);
        return true;
    }
    if (quote != '\'')
    {
        FailInvalid();
        return false;
    }
    const char* end = static_cast<const char*>(std::memchr(text + position + 1, quote, length - position - 1));
    if (!end)
    {
        FailKeyUnclosed(quote);
        return false;
    }
    key = MemberName(text + position + 1, static_cast<uint64_t>(end - text - position - 1), hash, slot);
    position = end - text + 1;
    return true;
}

// A high bit in each byte of the word that is zero; exact for the lowest
// such byte (a borrow can only mark bytes above a zero one).
static uint64_t ZeroBytes(uint64_t word)
{
    constexpr uint64_t ones = 0x0101010101010101u;
    return (word - ones) & ~word & (ones << 7);
}

static bool EndsPlainText(char c)
{
    return c == '"' || c == '\\' || c == '\n';
}

// The position of the first quote, backslash or line feed from at, or the
// end: plain text is stepped over eight bytes at a time, which matters for
// lyrics, the bulk of a songs reply.
int64_t ClsJsonReader::NextSpecialByte(int64_t at) const
{
    constexpr uint64_t ones = 0x0101010101010101u;
    for (; at + 8 <= length; at += 8)
    {
        uint64_t word;
        std::memcpy(&word, text + at, sizeof(word));
        uint64_t found = ZeroBytes(word ^ (ones * '"')) | ZeroBytes(word ^ (ones * '\\')) |
                         ZeroBytes(word ^ (ones * '\n'));
        if (found)
            return at + std::countr_zero(found) / 8;
    }
    while (at < length && !EndsPlainText(text[at]))
        at++;
    return at;
}

// From an opening double quote to just past its closing one: a quote after
// an odd number of backslashes is escaped. escaped tells whether a backslash
// was met, so text without one is copied without looking at it again.
bool ClsJsonReader::FindClosingQuote(bool& escaped)
{
    int64_t at = position + 1;
    int32_t lines = 0;
    bool closed = false;
    while (at < length)
    {
        at = NextSpecialByte(at);
        if (at >= length)
            break;
        char c = text[at++];
        if (c == '"')
        {
            closed = true;
            break;
        }
        if (c == '\\')
        {
            escaped = true;
            // The escaped byte is skipped, a line feed among them counted.
            if (at == length)
                break;
            if (text[at++] == '\n')
                lines++;
        }
        else
            lines++;
    }
    position = at;
    line += lines;
    return closed;
}

void ClsJsonReader::FailKeyUnclosed(char quote)
{
    char message[64];
    std::snprintf(message, sizeof(message), "Error on line %d, %s '%c'", line, "Could not find", quote);
    Fail(message);
}

ClsString ClsJsonReader::Unescaped(int64_t begin, int64_t end, bool escaped) const
{
    const char* raw = text + begin;
    size_t n = static_cast<size_t>(end - begin);
    if (!escaped)
        return ClsString::FromBytes(raw, n);
    return UnescapedBytes(raw, n);
}

void ClsJsonReader::ParseDoubleQuoted(ClsJson& value)
{
    int64_t begin = position + 1;
    bool escaped = false;
    if (!FindClosingQuote(escaped))
    {
        Fail("End of statement reached");
        return;
    }
    value.BecomeString(Unescaped(begin, position - 1, escaped));
}

void ClsJsonReader::ParseSingleQuoted(ClsJson& value)
{
    int64_t begin = ++position;
    for (; position < length; position++)
    {
        char c = text[position];
        if (c == '\n')
            line++;
        if (c == '\'' && text[position - 1] != '\\')
        {
            value.BecomeString(ClsString::FromBytes(text + begin, position - begin));
            position++;
            return;
        }
    }
    Fail("End of statement reached");
}

void ClsJsonReader::ParseLiteral(ClsJson& value)
{
    static const struct
    {
        const char* word;
        int kind;
    } literals[] = {{"true", 1}, {"false", 0}, {"null", -1}};
    for (const auto& literal : literals)
    {
        int64_t n = static_cast<int64_t>(std::strlen(literal.word));
        if (length - position >= n && std::memcmp(text + position, literal.word, n) == 0)
        {
            position += n;
            if (literal.kind < 0)
                value.SetNull();
            else
            {
                value.BecomeScalar(ClsJson::typeBoolean);
                value.boolean = literal.kind == 1;
            }
            return;
        }
    }
    FailInvalid();
}

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The digits at the position; false when there is none.
bool ClsJsonReader::SkipDigits()
{
    const int64_t begin = position;
    while (IsDigit(text[position]))
        position++;
    if (position == begin)
        FailInvalid();
    return position > begin;
}

// The integer digits at the position as a number; overflow when it does not
// fit 64 bits. 19 digits always fit, so only the digits past them are checked.
bool ClsJsonReader::ReadMantissa(uint64_t& mantissa, bool& overflow)
{
    const int64_t begin = position;
    for (; IsDigit(text[position]) && position - begin < 19; position++)
        mantissa = mantissa * 10 + static_cast<uint64_t>(text[position] - '0');
    for (; IsDigit(text[position]); position++)
        overflow = overflow || __builtin_mul_overflow(mantissa, 10u, &mantissa) ||
                   __builtin_add_overflow(mantissa, static_cast<uint64_t>(text[position] - '0'), &mantissa);
    if (position == begin)
        FailInvalid();
    return position > begin;
}

// mantissa × 10^exponent when that is an integer that fits, written to value.
static bool ExactInteger(uint64_t mantissa, bool negative, int64_t exponent, int64_t& value)
{
    for (; exponent > 0 && mantissa != 0; exponent--)
        if (__builtin_mul_overflow(mantissa, 10u, &mantissa))
            return false;
    for (; exponent < 0 && mantissa != 0; exponent++)
    {
        if (mantissa % 10 != 0)
            return false;
        mantissa /= 10;
    }
    constexpr uint64_t limit = uint64_t(1) << 63;
    if (mantissa > (negative ? limit : limit - 1))
        return false;
    value = negative ? static_cast<int64_t>(0 - mantissa) : static_cast<int64_t>(mantissa);
    return true;
}

// Correctly rounded, whatever the length of the text; out of range gives
// zero or infinity with the number's sign.
static double ReadReal(const char* begin, const char* end)
{
    double value = 0;
    if (std::from_chars(begin, end, value).ec == std::errc())
        return value;
    return std::strtod(std::string(begin, end).c_str(), nullptr);
}

// An integer stays an integer when it fits; with an exponent only when the
// value is integral and fits (5e2 is 500, 15e-1 is the real 1.5). A point
// always makes a real.
void ClsJsonReader::ParseNumber(ClsJson& value)
{
    int64_t begin = position;
    bool negative = At('-');
    if (negative)
        position++;
    uint64_t mantissa = 0;
    bool overflow = false;
    if (!ReadMantissa(mantissa, overflow))
        return;
    bool point = At('.');
    if (point && (++position, !SkipDigits()))
        return;
    int64_t exponent = 0;
    if (At('e') || At('E'))
    {
        position++;
        bool negativeExponent = At('-');
        if (negativeExponent || At('+'))
            position++;
        int64_t exponentBegin = position;
        if (!SkipDigits())
            return;
        for (int64_t i = exponentBegin; i < position && exponent < 100000; i++)
            exponent = exponent * 10 + (text[i] - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    int64_t integer = 0;
    if (!point && !overflow && ExactInteger(mantissa, negative, exponent, integer))
    {
        value.BecomeScalar(ClsJson::typeInteger);
        value.integer = integer;
    }
    else
    {
        value.BecomeScalar(ClsJson::typeReal);
        value.real = ReadReal(text + begin, text + position);
    }
}
