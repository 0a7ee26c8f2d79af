/*
 * Implements the byte-oriented UTF-8 string declared in String.h, plus free helpers that encode a
 * code point and measure a well-formed sequence. Appends and GetBuffer grow the text through
 * Reclass, which first gives a lasting text a block of its own (OwnText) and then resizes in
 * power-of-two classes with ReallocPowerOfTwo. FormatArgs and ReplaceAll instead build a fresh
 * block and swap it in through MakeEmpty. A failed allocation leaves the string without text.
 * Editing paths drop the lower-case copy that LowerCopy caches for case-insensitive compare and
 * find; the length field carries the lasting and fitted marks in its top two bits, which Length
 * masks off.
 */
#include "foundation/String.h"

#include "foundation/CaseMap.h"
#include "foundation/KeyedHash.h"
#include "foundation/List.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

namespace
{

// Size of the stack buffer for FormatArgs' first pass; results of up to 1023 bytes need no second
// pass.
constexpr int kFirstFormatPass = 1024;

// One extra byte for the NUL, in a block of the count's power-of-two class, which Reclass later
// assumes.
char* AllocateText(uint64_t length)
{
    return static_cast<char*>(ReallocPowerOfTwo(nullptr, 0, length + 1, 1));
}

// A part of a text as a new string; an empty part has no text.
ClsString Piece(const char* bytes, uint64_t count)
{
    return count == 0 ? ClsString() : ClsString::FromBytes(bytes, count);
}

// Folds any strcmp result to -1, 0 or 1; for example, 5 gives 1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

bool EncodeUtf8CodePoint(uint32_t cp, char*& cursor)
{
    // On rejection the cursor does not move, so a caller measuring end - start sees 0 bytes.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    {
        *cursor = 0;
        return false;
    }
    // Worked example, U+00E9 has count 2. The loop writes 0x80 | 0x29 = 0xA9 into byte 1 and
    // shifts cp down to 3, then byte 0 becomes 0xC0 | 3 = 0xC3. kLead[1] is 0, so ASCII is written
    // unchanged.
    const int count = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    static const uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int i = count - 1; i > 0; --i, cp >>= 6)
        cursor[i] = static_cast<char>(0x80 | (cp & 0x3F));
    cursor[0] = static_cast<char>(kLead[count] | cp);
    cursor += count;
    return true;
}

uint64_t Utf8SequenceLength(const char* text, uint64_t length)
{
    if (length == 0) return 0;
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) return 1;
    // Leads 0xC0 and 0xC1 (always overlong) and 0xF5 and above (past U+10FFFF) give 0 here.
    const uint64_t count = lead >= 0xC2 && lead <= 0xDF   ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                          : 0;
    if (count == 0 || count > length) return 0;
    const auto second = static_cast<uint8_t>(text[1]);
    // The second byte's range rules out overlong forms, surrogates and
    // code points past U+10FFFF.
    const uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    // For example, ED A0 80 would encode the surrogate U+D800; its second byte 0xA0 exceeds 0x9F,
    // so the result is 0.
    const uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return 0;
    for (uint64_t i = 2; i < count; ++i)
        if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) return 0;
    return count;
}

ClsString::ClsString(const ClsString& other)
{
    // A lasting copy shares the text, and its length keeps the lasting mark. Any other text is
    // copied into a class-sized block, so a fitted source yields an unfitted copy. The lower-case
    // copy is never shared.
    if (other.IsLasting())
    {
        text = other.text;
        length = other.length;
    }
    else if (other.text)
        *this = FromBytes(other.text, other.Length());
}

ClsString& ClsString::operator=(const ClsString& other)
{
    if (this != &other)
    {
        // Copy-and-swap: the old text leaves with copy when it is destroyed.
        ClsString copy(other);
        Swap(copy);
    }
    return *this;
}

ClsString ClsString::FromText(const char* text)
{
    return text ? Piece(text, strlen(text)) : ClsString();
}

ClsString ClsString::FromBytes(const void* bytes, uint64_t count)
{
    ClsString result;
    // Count 0 still allocates a one-byte block holding "", so the result has text but IsEmpty is
    // true.
    if (!bytes || !(result.text = AllocateText(count))) return result;
    memcpy(result.text, bytes, count);
    result.text[count] = 0;
    result.length = count;
    return result;
}

ClsString ClsString::FromBytesFitted(const void* bytes, uint64_t count)
{
    // "" becomes a lasting empty text, so nothing is allocated.
    if (bytes && count == 0) return FromLasting("", 0);
    ClsString result;
    // A count reaching fittedBit is refused because it would collide with the mark bits kept in
    // length.
    if (!bytes || count >= fittedBit || !(result.text = static_cast<char*>(malloc(count + 1)))) return result;
    memcpy(result.text, bytes, count);
    result.text[count] = 0;
    result.length = count | fittedBit;
    return result;
}

bool ClsString::OwnText()
{
    // A string without text counts as owned, so this returns true with text still null.
    if (!IsLasting()) return true;
    const uint64_t count = Length();
    char* block = AllocateText(count);
    if (!block)
    {
        MakeEmpty();
        return false;
    }
    // count + 1 also copies the NUL. The plain length that follows drops the lasting mark.
    memcpy(block, text, count + 1);
    text = block;
    length = count;
    return true;
}

void ClsString::AssignText(const char* other)
{
    *this = FromText(other);
}

void ClsString::Adopt(char* block)
{
    MakeEmpty();
    if (!block) return;
    text = block;
    length = strlen(block);
    // Keeps the block as it came when shrinking it fails: it still holds the text.
    if (char* fitted = static_cast<char*>(ReallocPowerOfTwo(block, 0, length + 1, 1))) text = fitted;
}

char* ClsString::Detach()
{
    // OwnText makes sure a lasting text is copied into a block the caller may free.
    if (!OwnText()) return nullptr;
    char* detached = std::exchange(text, nullptr);
    length = 0;
    DropLowerCopy();
    return detached;
}

char* ClsString::GetBuffer(uint64_t count)
{
    DropLowerCopy();
    if (!Reclass(count)) return nullptr;
    text[0] = 0;
    // The terminator at count holds even if the caller writes none. Length 0 makes the next Length
    // measure up to the caller's first NUL.
    text[count] = 0;
    length = 0;
    return text;
}

uint64_t ClsString::Length() const
{
    // Mark bits make a lasting or fitted length nonzero, so only unmeasured plain strings call
    // strlen here. The result is cached through the mutable field.
    if (length == 0 && text) length = strlen(text);
    return length & ~(lastingBit | fittedBit);
}

uint64_t ClsString::Hash() const
{
    uint64_t hash = 5381;
    for (const char* p = CStr(); *p; ++p)
        hash = hash * 33 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*p)));
    return hash;
}

uint64_t ClsString::KeyedHash() const
{
    return ::KeyedHash(CStr(), Length());
}

uint32_t ClsString::NextCodePoint(uint64_t& index) const
{
    if (!text) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text) + index;
    if (p[0] < 0x80)
    {
        // The NUL does not advance index, so repeated calls at the end keep returning 0.
        index += p[0] != 0;
        return p[0];
    }
    if (p[0] >= 0xF8) return 0;
    // Every lead from 0x80 to 0xDF is read as two bytes. The mask 0x7F >> count keeps 5, 4 or 3
    // payload bits; for example, C3 A9 gives (3 << 6) | 0x29 = U+00E9.
    const int count = p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
    uint32_t cp = p[0] & (0x7F >> count);
    for (int i = 1; i < count; ++i)
    {
        if (p[i] == 0)
        {
            // Cut short by the end of the text: stop at the NUL, never past it.
            index += i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    index += count;
    return cp;
}

bool ClsString::EqualsText(const char* other) const
{
    return strcmp(CStr(), other ? other : "") == 0;
}

int ClsString::Compare(const ClsString& other, bool ignoreCase) const
{
    // strcmp compares unsigned bytes, unlike Less.
    if (!ignoreCase) return Sign(strcmp(CStr(), other.CStr()));
    return Sign(strcmp(LowerCopy(), other.LowerCopy()));
}

int ClsString::CompareText(const char* other, bool ignoreCase) const
{
    return Sign(strcmp(ignoreCase ? LowerCopy() : CStr(), other ? other : ""));
}

bool ClsString::Less(const ClsString& other) const
{
    // No text versus no text is false; no text versus any text, "" included, is true.
    if (!text || !other.text) return !text && other.text;
    const auto* a = reinterpret_cast<const signed char*>(text);
    const auto* b = reinterpret_cast<const signed char*>(other.text);
    while (*a && *a == *b)
        ++a, ++b;
    // A shorter prefix sorts first: "a" before "ab". Because bytes are signed, 0xC3 (-61) sorts
    // before 'a'.
    if (!*a || !*b) return !*a && *b;
    return *a < *b;
}

int64_t ClsString::Find(const ClsString& needle, bool ignoreCase) const
{
    return FindText(ignoreCase ? needle.LowerCopy() : needle.CStr(), ignoreCase);
}

int64_t ClsString::FindText(const char* needle, bool ignoreCase) const
{
    if (!text || !needle) return -1;
    // With ignoreCase the position is an offset into the lower-case copy. The needle is used as
    // given, and Find lowers it beforehand.
    const char* haystack = ignoreCase ? LowerCopy() : text;
    const char* found = strstr(haystack, needle);
    return found ? found - haystack : -1;
}

int64_t ClsString::FindTextFrom(uint64_t start, const char* needle) const
{
    // A start at or past the end finds nothing, even an empty needle. A hit is measured from the
    // text's beginning, not from start.
    if (!text || !needle || start >= Length()) return -1;
    const char* found = strstr(text + start, needle);
    return found ? found - text : -1;
}

// Calls onField(position, count) for every field between separators, left to
// right; an empty separator never occurs, so the whole text is one field.
template <class F> void ClsString::WalkFields(const char* separator, F&& onField) const
{
    // For example, "a,,b" with "," gives fields (0,1), (2,0) and (3,1). A trailing separator
    // yields a final empty field.
    const uint64_t total = Length();
    const uint64_t step = separator ? strlen(separator) : 0;
    uint64_t start = 0;
    int64_t found = step ? FindTextFrom(0, separator) : -1;
    while (found >= 0)
    {
        onField(start, static_cast<uint64_t>(found) - start);
        start = static_cast<uint64_t>(found) + step;
        found = FindTextFrom(start, separator);
    }
    onField(start, total - start);
}

uint64_t ClsString::CountFields(const char* separator) const
{
    uint64_t count = 0;
    // "" with text still counts as one field.
    if (text) WalkFields(separator, [&count](uint64_t, uint64_t) { ++count; });
    return count;
}

void ClsString::Split(const char* separator, ClsList<ClsString>& fields) const
{
    if (text)
        WalkFields(separator,
                   [&](uint64_t position, uint64_t count) { fields.Append(Piece(text + position, count)); });
}

ClsString ClsString::Left(uint64_t count) const
{
    return Piece(CStr(), std::min(count, Length()));
}

ClsString ClsString::Right(uint64_t count) const
{
    const uint64_t total = Length();
    // A count equal to the length returns the whole text.
    return count > total ? ClsString() : Piece(CStr() + total - count, count);
}

ClsString ClsString::Mid(uint64_t position, uint64_t count) const
{
    const uint64_t total = Length();
    // Clamping position first keeps total - position from wrapping. For example, "hello".Mid(3,
    // 10) gives "lo".
    position = std::min(position, total);
    return Piece(CStr() + position, std::min(count, total - position));
}

ClsString ClsString::MidFrom(uint64_t position) const
{
    return Mid(position, UINT64_MAX);
}

ClsString ClsString::Concat(const ClsString& a, const ClsString& b)
{
    ClsString result(a);
    result.Append(b);
    return result;
}

ClsString ClsString::ConcatText(const ClsString& a, const char* b)
{
    ClsString result(a);
    result.AppendText(b);
    return result;
}

ClsString ClsString::TextConcat(const char* a, const ClsString& b)
{
    ClsString result = FromText(a);
    result.Append(b);
    return result;
}

ClsString ClsString::ToUpper() const
{
    // Piece gives the result its own block, so the in-place upper-casing leaves this string
    // untouched.
    ClsString result = Piece(CStr(), Length());
    Utf8ToUpperInPlace(result.text);
    return result;
}

void ClsString::Append(const ClsString& other)
{
    AppendBytes(other.CStr(), other.Length());
}

void ClsString::AppendText(const char* other)
{
    AppendBytes(other, other ? strlen(other) : 0);
}

void ClsString::AppendCodePoint(uint32_t cp)
{
    char bytes[4];
    char* end = bytes;
    // A rejected code point leaves end at bytes, so zero bytes are appended.
    EncodeUtf8CodePoint(cp, end);
    AppendBytes(bytes, static_cast<uint64_t>(end - bytes));
}

void ClsString::AppendBytes(const char* bytes, uint64_t count)
{
    // The lower-case copy goes even when nothing is appended.
    if (lowerCopy) DropLowerCopy();
    if (count == 0) return;
    const uint64_t old = Length();
    // The bytes may be this string's own text, which re-classing moves.
    const bool own = Owns(bytes);
    // The offset is taken before Reclass, because realloc may move the block. It lets the copy
    // read from the block's new address, as in s.Append(s).
    const uint64_t offset = own ? static_cast<uint64_t>(bytes - text) : 0;
    if (!Reclass(old + count)) return;
    memcpy(text + old, own ? text + offset : bytes, count);
    text[old + count] = 0;
    length = old + count;
}

void ClsString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatArgs(format, args);
    va_end(args);
}

// Formats before touching the text, so the arguments may be this string's own
// text: a short result goes through a buffer on the stack, a long one is
// formatted a second time into a block of its exact class.
void ClsString::FormatArgs(const char* format, va_list args)
{
    char first[kFirstFormatPass];
    va_list copy;
    // The first vsnprintf consumes its list, so it works on a copy and keeps args for the second
    // pass.
    va_copy(copy, args);
    const int needed = vsnprintf(first, sizeof first, format, copy);
    va_end(copy);
    char* block = needed < 0 ? nullptr : AllocateText(static_cast<uint64_t>(needed));
    if (!block)
    {
        MakeEmpty();
        return;
    }
    // For example, needed 1500 leaves first truncated, and the second pass writes 1501 bytes.
    // needed 1023 fits first with its NUL.
    if (needed < kFirstFormatPass)
        memcpy(block, first, static_cast<size_t>(needed) + 1);
    else
        vsnprintf(block, static_cast<size_t>(needed) + 1, format, args);
    // The old text is freed only now, after both passes have read any arguments pointing into it.
    MakeEmpty();
    text = block;
    length = static_cast<uint64_t>(needed);
}

void ClsString::ReplaceAll(const char* search, const char* replacement)
{
    if (!text || !search || !*search) return;
    replacement = replacement ? replacement : "";
    const uint64_t searchLength = strlen(search);
    const uint64_t replacementLength = strlen(replacement);
    uint64_t matches = 0;
    // Advancing by searchLength keeps matches non-overlapping: "aaa" with "aa" counts 1, so
    // replacing with "X" gives "Xa", of length 3 - 2 + 1 = 2.
    for (const char* p = text; (p = strstr(p, search)); p += searchLength)
        ++matches;
    if (matches == 0) return;
    // The search and the copy end at the first NUL, so the new text does too,
    // whatever length a text with a NUL inside caches.
    const uint64_t newLength = strlen(text) - matches * searchLength + matches * replacementLength;
    char* block = AllocateText(newLength);
    if (!block)
    {
        // When allocation fails, the string ends without text rather than unchanged.
        MakeEmpty();
        return;
    }
    char* out = block;
    const char* from = text;
    for (const char* match; (match = strstr(from, search)); from = match + searchLength)
    {
        memcpy(out, from, static_cast<size_t>(match - from));
        out += match - from;
        memcpy(out, replacement, replacementLength);
        out += replacementLength;
    }
    strcpy(out, from);
    MakeEmpty();
    text = block;
    length = newLength;
}

// Byte by byte, reading ahead of the write position: only spaces and tabs go
// (and, with perLine, CR and LF end a line); every other byte stays as it is.
void ClsString::Trim(bool perLine)
{
    DropLowerCopy();
    // The text is rewritten in place, so a lasting text must first become a block of its own.
    if (!text || !OwnText()) return;
    char* out = text;
    const char* pending = nullptr;
    bool lineStart = true;
    for (const char* p = text; *p; ++p)
    {
        if (*p == ' ' || *p == '\t')
        {
            // pending marks a run of blanks after kept content. The run is copied back only when a
            // kept byte follows, so trailing blanks vanish. Blanks are also skipped at lineStart,
            // so leading ones vanish.
            if (!lineStart && !pending) pending = p;
            continue;
        }
        // With perLine, " a \n b" gives "a\nb". Without it, '\n' is an ordinary byte, so the
        // result is "a \n b".
        const bool lineBreak = perLine && (*p == '\r' || *p == '\n');
        if (pending && !lineBreak)
        {
            // memmove, since out and pending point into the same buffer.
            memmove(out, pending, static_cast<size_t>(p - pending));
            out += p - pending;
        }
        pending = nullptr;
        *out++ = *p;
        lineStart = lineBreak;
    }
    *out = 0;
    // A fitted block stays marked: the class of the shorter text may exceed it.
    length = static_cast<uint64_t>(out - text) | (length & fittedBit);
}

bool ClsString::Reclass(uint64_t newLength)
{
    // A lasting text must never be passed to realloc.
    if (!OwnText()) return false;
    // A fitted block is no class: an old count of 0 makes it move into one.
    char* block = static_cast<char*>(ReallocPowerOfTwo(text, IsFitted() ? 0 : Length() + 1, newLength + 1, 1));
    if (!block)
    {
        // The old block, still valid after a failed resize, is freed here.
        MakeEmpty();
        return false;
    }
    // length is left to the caller, whose plain count also clears the fitted mark.
    text = block;
    return true;
}

void ClsString::MakeEmpty()
{
    char* old = std::exchange(text, nullptr);
    // length still carries the lasting mark here, so it is reset only after this check.
    if (!IsLasting()) free(old);
    length = 0;
    DropLowerCopy();
}

void ClsString::DropLowerCopy() const
{
    free(std::exchange(lowerCopy, nullptr));
}

const char* ClsString::LowerCopy() const
{
    if (!text) return "";
    if (!lowerCopy)
    {
        lowerCopy = static_cast<char*>(malloc(Length() + 1));
        // When allocation fails, the text itself is used, so the comparison falls back to
        // case-sensitive.
        if (!lowerCopy) return text;
        memcpy(lowerCopy, text, Length() + 1);
        Utf8ToLowerInPlace(lowerCopy);
    }
    return lowerCopy;
}

bool ClsString::Owns(const char* pointer) const
{
    // std::less_equal gives a total order over pointers into unrelated blocks. The range includes
    // the NUL position.
    std::less_equal<const char*> notAfter;
    return text && pointer && notAfter(text, pointer) && notAfter(pointer, text + Length());
}
