#pragma once

#include "foundation/Relocatable.h"

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <utility>

template <class T> class ClsList;

// The program's text: UTF-8, NUL-terminated, handled as bytes (lengths,
// positions and substrings count bytes). A string without text reads as "".
// The byte length is cached (0 = not measured yet), the block grows in
// power-of-two classes (a fitted string, FromBytesFitted, starts in a block of
// its exact size and moves into its class at its first growth), and a lower-case copy for case-insensitive compare and
// find is built on demand and dropped at every change. A lasting string
// (FromLasting) reads a text that is never freed instead of a block of its own. Reads write into the
// cache, so a string is used by one thread at a time, even for reading.
class ClsString
{
public:
    ClsString() noexcept = default;
    ClsString(const ClsString& other);
    // Moves and destruction are inline: values are moved into place by the
    // million (JSON members, array elements), mostly without any text to free.
    ClsString(ClsString&& other) noexcept
        : length(other.length), text(other.text), lowerCopy(other.lowerCopy)
    {
        other.length = 0;
        other.text = nullptr;
        other.lowerCopy = nullptr;
    }
    ~ClsString()
    {
        if (text && !IsLasting()) free(text);
        if (lowerCopy) free(lowerCopy);
    }
    ClsString& operator=(const ClsString& other);
    ClsString& operator=(ClsString&& other) noexcept
    {
        if (this != &other)
        {
            ClsString taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }

    // Null and "" give a string without text.
    static ClsString FromText(const char* text);
    // Exactly count bytes and a NUL (count 0 gives the text ""); null gives no text.
    static ClsString FromBytes(const void* bytes, uint64_t count);
    // The same in a block of exactly count + 1 bytes rather than their class,
    // and "" without a block: for texts that are kept far more often than
    // changed (a library's rows), where the class would leave up to half of
    // each block unused.
    static ClsString FromBytesFitted(const void* bytes, uint64_t count);
    // A string over count bytes and a NUL at text that stay as they are for
    // the rest of the program: nothing is allocated or freed for it, its
    // copies read the same text, and its first change writes its own copy.
    // Texts that millions of values repeat (JSON member names) live so.
    // Inline: a reader makes one per JSON member, and a call's result read
    // back from memory stalls on its separate stores.
    static ClsString FromLasting(const char* text, uint64_t count)
    {
        ClsString result;
        if (!text) return result;
        result.text = const_cast<char*>(text);
        result.length = count | lastingBit;
        return result;
    }

    void AssignText(const char* text);
    void Swap(ClsString& other) noexcept
    {
        std::swap(length, other.length);
        std::swap(text, other.text);
        std::swap(lowerCopy, other.lowerCopy);
    }
    // Takes ownership of a malloc'ed, NUL-terminated block.
    void Adopt(char* block);
    // Hands the malloc'ed text (null when there is none) to the caller, who frees it.
    [[nodiscard]] char* Detach();
    // Room for count bytes and a NUL; the text ends at the first NUL the caller
    // writes. Null, and the string left without text, when the allocator fails.
    char* GetBuffer(uint64_t count);

    const char* CStr() const { return text ? text : ""; }
    uint64_t Length() const;
    bool IsEmpty() const { return !text || !*text; }
    // djb2 over the bytes taken as signed values.
    uint64_t Hash() const;
    // The process's keyed hash of the bytes (KeyedHash.h).
    uint64_t KeyedHash() const;
    // The code point at index, advancing index past it; 0 at the end of the text
    // and at a lead byte of 0xF8 or above. A sequence cut short by the end reads
    // as U+FFFD and leaves index at the NUL.
    uint32_t NextCodePoint(uint64_t& index) const;

    bool Equals(const ClsString& other) const { return EqualsText(other.text); }
    bool EqualsText(const char* other) const;
    bool NotEquals(const ClsString& other) const { return !Equals(other); }
    bool NotEqualsText(const char* other) const { return !EqualsText(other); }
    bool operator==(const ClsString& other) const { return Equals(other); }
    // -1, 0 or 1 over unsigned bytes; with ignoreCase both lower-case copies are compared.
    int Compare(const ClsString& other, bool ignoreCase) const;
    // With ignoreCase this string's lower-case copy meets other as given (write it in lower case).
    int CompareText(const char* other, bool ignoreCase) const;
    // Signed-byte order; a string without text sorts before every string with text, "" included.
    bool Less(const ClsString& other) const;
    bool Greater(const ClsString& other) const { return other.Less(*this); }
    int64_t Find(const ClsString& needle, bool ignoreCase) const;
    int64_t FindText(const char* needle, bool ignoreCase) const;
    int64_t FindTextFrom(uint64_t start, const char* needle) const;
    // Fields Split would give; 0 for a string without text.
    uint64_t CountFields(const char* separator) const;

    ClsString Left(uint64_t count) const;
    ClsString Right(uint64_t count) const;
    // Clamped to the end of the text.
    ClsString Mid(uint64_t position, uint64_t count) const;
    ClsString MidFrom(uint64_t position) const;
    static ClsString Concat(const ClsString& a, const ClsString& b);
    static ClsString ConcatText(const ClsString& a, const char* b);
    static ClsString TextConcat(const char* a, const ClsString& b);
    ClsString ToUpper() const;

    void Append(const ClsString& other);
    void AppendText(const char* other);
    // Nothing for 0, surrogates and code points above U+10FFFF.
    void AppendCodePoint(uint32_t cp);
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatArgs(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // Non-overlapping, left to right; search must not be empty.
    void ReplaceAll(const char* search, const char* replacement);
    // Appends every field, empty ones included, at the list's tail; separator must not be empty.
    void Split(const char* separator, ClsList<ClsString>& fields) const;
    // Removes spaces and tabs at both ends of the text, or with perLine of every
    // line (CR and LF stay); every other byte is kept as it is.
    void Trim(bool perLine);

private:
    // The top bit of length marks a lasting text, the next a fitted block;
    // the rest is the length.
    static constexpr uint64_t lastingBit = uint64_t{1} << 63;
    static constexpr uint64_t fittedBit = uint64_t{1} << 62;
    bool IsLasting() const { return (length & lastingBit) != 0; }
    bool IsFitted() const { return (length & fittedBit) != 0; }
    // A lasting text becomes a block of its own, to be written.
    [[nodiscard]] bool OwnText();
    void AppendBytes(const char* bytes, uint64_t count);
    template <class F> void WalkFields(const char* separator, F&& onField) const;
    [[nodiscard]] bool Reclass(uint64_t newLength);
    void MakeEmpty();
    void DropLowerCopy() const;
    const char* LowerCopy() const;
    bool Owns(const char* pointer) const;

    mutable uint64_t length = 0;
    char* text = nullptr;
    mutable char* lowerCopy = nullptr;
};

LUMIVOX_RELOCATABLE(ClsString);

// Writes cp as UTF-8 at cursor and advances it; for 0, surrogates and code
// points above U+10FFFF writes one NUL without advancing and returns false.
bool EncodeUtf8CodePoint(uint32_t cp, char*& cursor);

// The length (1 to 4) of the well-formed UTF-8 sequence that starts text, of
// the length bytes there; 0 when the bytes there start none (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, a code
// point above U+10FFFF).
uint64_t Utf8SequenceLength(const char* text, uint64_t length);

// Re-sizes a malloc'ed block of elements to elementSize times the smallest
// power of two at least newCount (0 for 0 elements: the block is freed and
// null returned). The block is returned untouched while that class does not
// change, which keeps repeated appends inline and away from the allocator.
// Null when the size overflows or the allocator fails; the old block is then
// still valid and owned by the caller.
[[nodiscard]] inline void* ReallocPowerOfTwo(void* block, uint64_t oldCount, uint64_t newCount,
                                             uint64_t elementSize)
{
    // n and m share a class when n - 1 and m - 1 have the same bit width.
    if (block && oldCount != 0 && newCount != 0 &&
        std::bit_width(oldCount - 1) == std::bit_width(newCount - 1))
        return block;
    constexpr uint64_t kLargestClass = uint64_t{1} << 63;
    if (newCount > kLargestClass) return nullptr;
    const uint64_t newClass = newCount == 0 ? 0 : std::bit_ceil(newCount);
    if (elementSize != 0 && newClass > SIZE_MAX / elementSize) return nullptr;
    if (newClass * elementSize == 0)
    {
        free(block);
        return nullptr;
    }
    return realloc(block, newClass * elementSize);
}
