// Escaping and the two writers.
#include "foundation/Json.h"

#include "foundation/Number.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// A growing C-allocator block that a ClsString adopts at the end, so a long
// text is never copied once more after it is built.
class ClsTextBuffer
{
public:
    ClsTextBuffer() = default;
    // Room for a text known to need at most `most` bytes, in the class the
    // adopting string keeps, instead of the writers' first 256 bytes.
    explicit ClsTextBuffer(size_t most) { Allocate(std::bit_ceil(most + 1)); }
    ClsTextBuffer(const ClsTextBuffer&) = delete;
    ClsTextBuffer& operator=(const ClsTextBuffer&) = delete;
    ~ClsTextBuffer() { std::free(data); }

    void Add(char c)
    {
        if (size + 1 >= capacity)
            Grow(1);
        data[size++] = c;
    }
    void Add(const char* text, size_t n)
    {
        if (size + n >= capacity)
            Grow(n);
        std::memcpy(data + size, text, n);
        size += n;
    }
    template <size_t n> void Add(const char (&word)[n]) { Add(word, n - 1); }
    ClsString Take();

private:
    void Grow(size_t n);
    void Allocate(size_t wanted);

    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

// Capacities are powers of two: the class that the adopting string keeps, so
// the block is never copied again when the string takes it.
void ClsTextBuffer::Grow(size_t n)
{
    Allocate(std::bit_ceil(std::max<size_t>(size + n + 1, 256)));
}

void ClsTextBuffer::Allocate(size_t wanted)
{
    char* grown = static_cast<char*>(std::realloc(data, wanted));
    if (!grown)
        std::abort(); // out of memory: nothing sensible is left to do
    data = grown;
    capacity = wanted;
}

ClsString ClsTextBuffer::Take()
{
    ClsString text;
    if (size == 0)
        return text;
    data[size] = 0;
    text.Adopt(data);
    data = nullptr;
    size = capacity = 0;
    return text;
}
} // namespace

// Encodes every code point up to U+10FFFF; NUL is dropped, since the text
// ends at its first NUL.
static void AppendUtf8(ClsTextBuffer& out, uint32_t cp)
{
    if (cp == 0)
        return;
    if (cp < 0x80)
    {
        out.Add(static_cast<char>(cp));
        return;
    }
    if (cp < 0x800)
    {
        out.Add(static_cast<char>(0xC0 | (cp >> 6)));
    }
    else if (cp < 0x10000)
    {
        out.Add(static_cast<char>(0xE0 | (cp >> 12)));
        out.Add(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    else
    {
        out.Add(static_cast<char>(0xF0 | (cp >> 18)));
        out.Add(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.Add(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.Add(static_cast<char>(0x80 | (cp & 0x3F)));
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads up to four hexadecimal digits at text[i]; -1 when there is none.
static int32_t ReadHex4(const char* text, size_t length, size_t& i)
{
    int32_t value = -1;
    for (size_t end = i + 4; i < end && i < length && HexDigit(text[i]) >= 0; i++)
        value = (value < 0 ? 0 : value * 16) + HexDigit(text[i]);
    return value;
}

static bool IsHighSurrogate(int32_t cp)
{
    return cp >= 0xD800 && cp <= 0xDBFF;
}

static bool IsLowSurrogate(int32_t cp)
{
    return cp >= 0xDC00 && cp <= 0xDFFF;
}

// The code point of a \u escape whose digits start at text[i]; a high
// surrogate followed by an escaped low one combines with it, and any other
// surrogate becomes U+FFFD.
static int32_t ReadUnicodeEscape(const char* text, size_t length, size_t& i)
{
    int32_t cp = ReadHex4(text, length, i);
    if (IsHighSurrogate(cp) && i + 1 < length && text[i] == '\\' && text[i + 1] == 'u')
    {
        size_t next = i + 2;
        int32_t low = ReadHex4(text, length, next);
        if (IsLowSurrogate(low))
        {
            i = next;
            return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    if (IsHighSurrogate(cp) || IsLowSurrogate(cp))
        return 0xFFFD;
    return cp;
}

static void UnescapeInto(const char* text, size_t length, ClsTextBuffer& out)
{
    size_t i = 0;
    while (i < length)
    {
        const char* backslash = static_cast<const char*>(std::memchr(text + i, '\\', length - i));
        size_t plain = backslash ? static_cast<size_t>(backslash - text) : length;
        out.Add(text + i, plain - i);
        i = plain;
        if (i + 1 >= length)
            break; // a lone backslash at the end is dropped
        char c = text[i + 1];
        i += 2;
        switch (c)
        {
        case '"':
        case '/':
        case '\\':
            out.Add(c);
            break;
        case 'b':
            out.Add('\b');
            break;
        case 'f':
            out.Add('\f');
            break;
        case 'n':
            out.Add('\n');
            break;
        case 'r':
            out.Add('\r');
            break;
        case 't':
            out.Add('\t');
            break;
        case 'u':
        {
            int32_t cp = ReadUnicodeEscape(text, length, i);
            if (cp >= 0)
                AppendUtf8(out, static_cast<uint32_t>(cp));
            break;
        }
        default:
            break; // an unknown escape is dropped with its backslash
        }
    }
}

static void AddEscape(unsigned char c, ClsTextBuffer& out)
{
    static const char* const hex = "0123456789ABCDEF";
    const char* shortForm = nullptr;
    switch (c)
    {
    case '"':
        shortForm = "\\\"";
        break;
    case '\\':
        shortForm = "\\\\";
        break;
    case '/':
        shortForm = "\\/";
        break;
    case '\b':
        shortForm = "\\b";
        break;
    case '\f':
        shortForm = "\\f";
        break;
    case '\n':
        shortForm = "\\n";
        break;
    case '\r':
        shortForm = "\\r";
        break;
    case '\t':
        shortForm = "\\t";
        break;
    }
    if (shortForm)
    {
        out.Add(shortForm, 2);
        return;
    }
    const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
    out.Add(code, sizeof(code));
}

// Every byte that needs no escape is copied as it is; a byte that starts no
// well-formed UTF-8 sequence (text read from a file in another encoding)
// becomes U+FFFD, since JSON text must be UTF-8 throughout.
static void EscapeInto(const char* text, size_t length, ClsTextBuffer& out)
{
    static const char kReplacement[] = "\xEF\xBF\xBD";
    size_t plain = 0;
    size_t i = 0;
    while (i < length)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80)
        {
            const uint64_t sequence = Utf8SequenceLength(text + i, length - i);
            if (sequence != 0)
            {
                i += sequence;
                continue;
            }
            out.Add(text + plain, i - plain);
            out.Add(kReplacement, sizeof kReplacement - 1);
            plain = ++i;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/')
        {
            ++i;
            continue;
        }
        out.Add(text + plain, i - plain);
        AddEscape(c, out);
        plain = ++i;
    }
    out.Add(text + plain, length - plain);
}

ClsString JsonEscape(const ClsString& text)
{
    ClsTextBuffer out;
    EscapeInto(text.CStr(), text.Length(), out);
    return out.Take();
}

ClsString JsonUnescape(const ClsString& text)
{
    ClsTextBuffer out;
    UnescapeInto(text.CStr(), text.Length(), out);
    return out.Take();
}

// An escape is never shorter than what it stands for, so the text fits the
// bytes it comes from.
ClsString ClsJsonReader::UnescapedBytes(const char* bytes, uint64_t count)
{
    ClsTextBuffer out(count);
    UnescapeInto(bytes, count, out);
    return out.Take();
}

namespace
{
// Both writers: ToText prints reals with six decimals, the request writer
// trims them; both escape keys and strings, so what they write reads back.
class ClsJsonTextBuilder
{
public:
    explicit ClsJsonTextBuilder(bool trimReals) : trimReals(trimReals) {}

    void Value(const ClsJson& value, int32_t depth);
    ClsTextBuffer out;

private:
    void Quoted(const ClsString& text);
    void Real(double value);

    bool trimReals;
};

void ClsJsonTextBuilder::Quoted(const ClsString& text)
{
    out.Add('"');
    EscapeInto(text.CStr(), text.Length(), out);
    out.Add('"');
}

void ClsJsonTextBuilder::Real(double value)
{
    // NaN and infinities have no JSON form; null keeps the text readable.
    if (!std::isfinite(value))
    {
        out.Add("null");
        return;
    }
    char buffer[realTextSize];
    out.Add(buffer, FormatReal(value, trimReals, buffer));
}

void ClsJsonTextBuilder::Value(const ClsJson& value, int32_t depth)
{
    bool container = value.GetType() == ClsJson::typeObject || value.GetType() == ClsJson::typeArray;
    if (container && depth > ClsJson::maxDepth)
    {
        out.Add("null");
        return;
    }
    switch (value.GetType())
    {
    case ClsJson::typeString:
        Quoted(value.GetString());
        break;
    case ClsJson::typeInteger:
    {
        char digits[24];
        out.Add(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof(digits), value.GetInteger()).ptr - digits));
        break;
    }
    case ClsJson::typeReal:
        Real(value.GetReal());
        break;
    case ClsJson::typeObject:
    {
        out.Add('{');
        const auto& members = value.GetObject();
        bool first = true;
        for (const auto* node = members.First(); node; node = members.Next(node), first = false)
        {
            if (!first)
                out.Add(',');
            Quoted(node->key);
            out.Add(':');
            Value(node->value, depth + 1);
        }
        out.Add('}');
        break;
    }
    case ClsJson::typeArray:
        out.Add('[');
        for (uint64_t i = 0; i < value.Count(); i++)
        {
            if (i > 0)
                out.Add(',');
            Value(value.GetArray().items[i], depth + 1);
        }
        out.Add(']');
        break;
    case ClsJson::typeBoolean:
        if (value.GetBoolean())
            out.Add("true");
        else
            out.Add("false");
        break;
    default:
        out.Add("null");
        break;
    }
}
} // namespace

ClsString ClsJson::ToText(bool nested) const
{
    if (type == typeString && !nested)
        return string;
    ClsJsonTextBuilder builder(false);
    if (type == typeString)
        EscapeInto(string.CStr(), string.Length(), builder.out);
    else
        builder.Value(*this, 1);
    return builder.out.Take();
}

void ClsJsonWriter::Write(const ClsJson& value, ClsString& text)
{
    ClsJsonTextBuilder builder(true);
    builder.Value(value, 1);
    text = builder.out.Take();
}

