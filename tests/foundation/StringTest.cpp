/*
 * Tests ClsString, a byte string that keeps its text in a heap block rounded up to a power-of-two
 * size class. A string can hold no text at all, or a text that happens to be empty, and several
 * tests check where the two differ. Under the ASan test build EXPECT_BLOCK checks each block's
 * exact size, so the tests also pin down when a change keeps a block and when it must move it. The
 * cases also cover hashing, comparing and finding, byte-counted parts, Format, arguments that
 * point into the string itself, UTF-8 code points, Trim, ReplaceAll, Split, ReallocPowerOfTwo,
 * lasting and fitted texts, and texts with a NUL inside.
 */
#include "foundation/String.h"
#include "foundation/List.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace
{

// Checks the bytes of a text block. The test build runs under ASan, whose
// allocator reports the size asked for; other allocators round it up.
#if defined(LUMIVOX_TEST_ASAN)
#define EXPECT_BLOCK(text, size)                                                                             \
    EXPECT_EQ(malloc_usable_size(const_cast<char*>(text)), static_cast<uint64_t>(size))
#else
// Without ASan the macro only evaluates its text argument, so block sizes go unchecked and the
// argument is still used.
#define EXPECT_BLOCK(text, size) (void)(text)
#endif

// Wraps each field in brackets so that empty fields show: "a,,b," gives "[a][][b][]".
std::string Fields(const ClsString& text, const char* separator)
{
    ClsList<ClsString> fields;
    text.Split(separator, fields);
    std::string joined;
    for (auto* node = fields.head; node; node = node->next)
        joined += std::string("[") + node->value.CStr() + "]";
    return joined;
}

TEST(StringTest, EmptyTextAndNoTextDifferOnlyWhereTheyShould)
{
    for (const char* text : {static_cast<const char*>(nullptr), ""})
    {
        // Both a null pointer and "" give a string with no text: CountFields finds 0 fields, where
        // a text gives at least 1.
        const ClsString none = ClsString::FromText(text);
        EXPECT_TRUE(none.IsEmpty());
        EXPECT_TRUE(none.EqualsText(""));
        EXPECT_STREQ(none.CStr(), "");
        EXPECT_EQ(none.CountFields(","), 0u);
        EXPECT_EQ(Fields(none, ","), "");
    }
    // Zero bytes from FromBytes make an empty text that is still a text: one field, and ordered
    // after a string with no text, although Equals treats the two as equal.
    const ClsString blank = ClsString::FromBytes("x", 0);
    const ClsString none;
    EXPECT_EQ(blank.CountFields(","), 1u);
    EXPECT_TRUE(blank.Greater(none));
    EXPECT_TRUE(none.Less(blank));
    EXPECT_FALSE(none.Less(ClsString()));
    EXPECT_TRUE(blank.Equals(none));
}

TEST(StringTest, HashIsDjb2OverSignedBytes)
{
    // With no bytes the hash is the starting value 5381; each byte then multiplies by 33 and adds
    // the byte, so "a" gives 5381 times 33 plus 97, 177670.
    EXPECT_EQ(ClsString().Hash(), 5381u);
    EXPECT_EQ(ClsString::FromText("a").Hash(), 177670u);
    // Bytes count as signed, so "é", stored as 0xC3 and 0xA9, adds -61 and -87: 5381 times 33
    // minus 61 gives 177512, and 177512 times 33 minus 87 gives 5857809.
    EXPECT_EQ(ClsString::FromText("é").Hash(), 5857809u);
}

TEST(StringTest, CompareIsUnsignedWhileLessIsSigned)
{
    const ClsString e = ClsString::FromText("é");
    const ClsString z = ClsString::FromText("z");
    // Compare treats bytes as unsigned, so the first byte of "é", 0xC3, is above "z"; Less treats
    // them as signed, where that byte is -61, so the same text is less.
    EXPECT_EQ(e.Compare(z, false), 1);
    EXPECT_TRUE(e.Less(z));
    EXPECT_EQ(ClsString::FromText("ab").Compare(ClsString::FromText("abc"), false), -1);
    // A proper prefix is less whatever the byte that follows it.
    EXPECT_TRUE(ClsString::FromText("ab").Less(ClsString::FromText("ab\xC3\xA9")));
    EXPECT_FALSE(ClsString::FromText("ab\xC3\xA9").Less(ClsString::FromText("ab")));
    const ClsString chunked = ClsString::FromText("Chunked");
    EXPECT_EQ(chunked.CompareText("chunked", true), 0);
    EXPECT_EQ(chunked.CompareText("Chunked", true), 1);
    // The ignore-case compare also folds the two-byte letters here, not only ASCII.
    EXPECT_EQ(ClsString::FromText("ÄB").Compare(ClsString::FromText("äb"), true), 0);
}

TEST(StringTest, IgnoreCaseFindSeesTheTextAfterAChange)
{
    ClsString text = ClsString::FromText("Hello World");
    // Each change below is followed by an ignore-case find, so whatever a find keeps from an
    // earlier call must follow the new text.
    EXPECT_EQ(text.FindText("world", true), 6);
    text.AppendText(" AGAIN");
    EXPECT_EQ(text.FindText("again", true), 12);
    text.AssignText("Other");
    EXPECT_EQ(text.FindText("world", true), -1);
    EXPECT_EQ(text.Find(ClsString::FromText("OTHER"), true), 0);
    text.Format("%s", "Fresh");
    EXPECT_EQ(text.FindText("other", true), -1);
    EXPECT_EQ(text.FindText("fresh", true), 0);
    text.ReplaceAll("Fresh", "Stale");
    EXPECT_EQ(text.FindText("stale", true), 0);
    text.Trim(false);
    text.AppendCodePoint(0x00C4);
    // Trim leaves "Stale" as it is; the appended letter takes bytes 5 and 6 and is found through
    // its lower-case form.
    EXPECT_EQ(text.FindText("ä", true), 5);
    EXPECT_STREQ(text.ToUpper().CStr(), "STALEÄ");
}

TEST(StringTest, FindRules)
{
    const ClsString text = ClsString::FromText("abcabc");
    // An empty search text is found at 0 in a text, but not in a string with no text.
    EXPECT_EQ(text.Find(ClsString(), false), 0);
    EXPECT_EQ(ClsString().Find(ClsString(), false), -1);
    EXPECT_EQ(text.FindText(nullptr, false), -1);
    EXPECT_EQ(text.FindTextFrom(1, "abc"), 3);
    // Starting at the length, 6, finds nothing; starting at 5 still finds the final c.
    EXPECT_EQ(text.FindTextFrom(6, "c"), -1);
    EXPECT_EQ(text.FindTextFrom(5, "c"), 5);
}

TEST(StringTest, PartsCountBytesAndClampToTheText)
{
    const ClsString text = ClsString::FromText("abcdef");
    struct
    {
        ClsString part;
        const char* expected;
    } cases[] = {
        {text.Left(0), ""},        {text.Left(2), "ab"}, {text.Left(99), "abcdef"}, {text.Right(2), "ef"},
        {text.Right(6), "abcdef"}, {text.Right(7), ""},  {text.Mid(2, 3), "cde"},   {text.Mid(4, 99), "ef"},
        {text.Mid(99, 2), ""},     {text.Mid(2, 0), ""}, {text.MidFrom(3), "def"},  {text.MidFrom(6), ""},
    };
    for (auto& c : cases)
    {
        EXPECT_STREQ(c.part.CStr(), c.expected);
        if (!*c.expected)
        {
            // Empty parts are returned as no text, so they count no fields.
            EXPECT_EQ(c.part.CountFields(","), 0u) << "an empty part has no text";
        }
    }
    EXPECT_STREQ(ClsString::Concat(text, text.Left(1)).CStr(), "abcdefa");
    EXPECT_STREQ(ClsString::ConcatText(text, nullptr).CStr(), "abcdef");
    EXPECT_STREQ(ClsString::TextConcat("x", text).CStr(), "xabcdef");
}

TEST(StringTest, BlockFollowsThePowerOfTwoClass)
{
    struct
    {
        const char* text;
        uint64_t block;
    } cases[] = {{"abc", 4}, {"abcd", 8}, {"abcdefg", 8}, {"abcdefgh", 16}};
    for (auto& c : cases)
    {
        const ClsString text = ClsString::FromText(c.text);
        EXPECT_EQ(text.Length(), strlen(c.text));
        EXPECT_BLOCK(text.CStr(), c.block);
    }
    const ClsString empty = ClsString::FromBytes("", 0);
    EXPECT_BLOCK(empty.CStr(), 1);
    const std::string long1023(1023, 'x');
    const ClsString big = ClsString::FromText(long1023.c_str());
    // 1023 bytes plus the NUL exactly fill a 1024-byte block.
    EXPECT_BLOCK(big.CStr(), 1024);
}

TEST(StringTest, CachedLengthAfterGetBufferDetachAndFromBytes)
{
    ClsString text = ClsString::FromBytes("ab\0cd", 5);
    EXPECT_EQ(text.Length(), 5u) << "FromBytes does not look for a NUL";
    EXPECT_BLOCK(text.CStr(), 8);

    // GetBuffer(20) needs 21 bytes, so the block is 32; the length reads 0 until something is
    // written and is measured afterwards.
    char* buffer = text.GetBuffer(20);
    ASSERT_NE(buffer, nullptr);
    EXPECT_BLOCK(buffer, 32);
    EXPECT_EQ(text.Length(), 0u);
    strcpy(buffer, "written");
    EXPECT_EQ(text.Length(), 7u) << "measured after the caller wrote";
    // Appending gives 8 bytes plus the NUL, 9, which moves the text into a 16-byte block.
    text.AppendText("!");
    EXPECT_STREQ(text.CStr(), "written!");
    EXPECT_BLOCK(text.CStr(), 16);

    // Detach hands over the block and leaves no text behind, so no fields are counted; Adopt takes
    // the block back and measures its 8 bytes.
    char* detached = text.Detach();
    EXPECT_STREQ(detached, "written!");
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_EQ(text.CountFields(","), 0u);
    text.Adopt(detached);
    EXPECT_EQ(text.Length(), 8u);
    EXPECT_BLOCK(text.CStr(), 16);
}

TEST(StringTest, FormatOutputAroundTheFirstPassLimit)
{
    // The outputs of 0, 1023, 1024 and 5000 bytes each replace the earlier "old" in full.
    for (size_t size : {size_t{0}, size_t{1023}, size_t{1024}, size_t{5000}})
    {
        const std::string expected(size, 'q');
        ClsString text = ClsString::FromText("old");
        text.Format("%s", expected.c_str());
        EXPECT_EQ(text.Length(), size);
        EXPECT_EQ(std::string(text.CStr()), expected);
    }
    ClsString numbers;
    numbers.Format("%d-%05.1f-%s", 42, 3.14159, "x");
    // "%05.1f" rounds 3.14159 to one decimal and pads it with zeros to width 5: "003.1".
    EXPECT_STREQ(numbers.CStr(), "42-003.1-x");
}

TEST(StringTest, ArgumentsMayPointIntoTheStringsOwnText)
{
    ClsString text = ClsString::FromText("abc");
    // Both arguments point into the text that Format replaces, so they must be read before the old
    // text is freed or overwritten.
    text.Format("%s/x/%s", text.CStr(), text.CStr());
    EXPECT_STREQ(text.CStr(), "abc/x/abc");

    const std::string big(3000, 'b');
    text.AssignText(big.c_str());
    text.Format("%s%s", text.CStr(), "!");
    EXPECT_EQ(text.Length(), 3001u);

    text.AssignText("abcdefg");
    text.AppendText(text.CStr());
    EXPECT_STREQ(text.CStr(), "abcdefgabcdefg");
    // Each append reads from the string's own text: 7 bytes and 7 give 14, the last 7 bytes make
    // 21, and appending the whole string doubles it to 42.
    text.AppendText(text.CStr() + 7);
    EXPECT_STREQ(text.CStr(), "abcdefgabcdefgabcdefg");
    text.Append(text);
    EXPECT_EQ(text.Length(), 42u);

    // Byte 35 starts the last 7 of the 42, so the text becomes "abcdefg" taken from itself.
    text.AssignText(text.CStr() + 35);
    EXPECT_STREQ(text.CStr(), "abcdefg");
    ClsString& same = text;
    text = same;
    EXPECT_STREQ(text.CStr(), "abcdefg");
    text = std::move(same);
    EXPECT_STREQ(text.CStr(), "abcdefg");
    // The replacement is the text itself, read before it changes: "ab", then "abcdefg" in place of
    // "c", then "defg".
    text.ReplaceAll("c", text.CStr());
    EXPECT_STREQ(text.CStr(), "ababcdefgdefg");
}

TEST(StringTest, CopiesAreDeepAndMovesLeaveTheSourceEmpty)
{
    ClsString original = ClsString::FromText("value");
    ClsString copy(original);
    copy.AppendText("+");
    EXPECT_STREQ(original.CStr(), "value");
    ClsString moved(std::move(copy));
    EXPECT_STREQ(moved.CStr(), "value+");
    EXPECT_TRUE(copy.IsEmpty());
    ClsString other = ClsString::FromText("other");
    moved.Swap(other);
    EXPECT_STREQ(moved.CStr(), "other");
    EXPECT_STREQ(other.CStr(), "value+");
    ClsString blankCopy(ClsString::FromBytes("", 0));
    // A copy of an empty text is still a text, so it counts one field instead of none.
    EXPECT_EQ(blankCopy.CountFields(","), 1u) << "a copy keeps the text \"\"";
}

TEST(StringTest, AppendCodePointEncodesUpToU10FFFF)
{
    struct
    {
        uint32_t cp;
        const char* bytes;
    } cases[] = {{0x41, "A"},
                 {0xE9, "\xC3\xA9"},
                 {0x20AC, "\xE2\x82\xAC"},
                 {0x1F600, "\xF0\x9F\x98\x80"},
                 {0x20000, "\xF0\xA0\x80\x80"},
                 {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                 {0, ""},
                 {0xD800, ""},
                 {0x110000, ""}};
    // The last three values are refused: the string stays without text, and EncodeUtf8CodePoint
    // returns false, leaves the cursor where it was and writes a NUL at it.
    for (auto& c : cases)
    {
        ClsString text;
        text.AppendCodePoint(c.cp);
        EXPECT_STREQ(text.CStr(), c.bytes) << std::hex << c.cp;
        // The buffer starts filled with 'z' so that the NUL written on a refusal can be seen.
        char buffer[5] = {'z', 'z', 'z', 'z', 'z'};
        char* cursor = buffer;
        EXPECT_EQ(EncodeUtf8CodePoint(c.cp, cursor), *c.bytes != 0);
        EXPECT_EQ(static_cast<size_t>(cursor - buffer), strlen(c.bytes));
        if (!*c.bytes)
        {
            EXPECT_EQ(buffer[0], 0);
        }
    }
}

TEST(StringTest, NextCodePointNeverReadsPastTheNul)
{
    struct
    {
        const char* text;
        std::vector<uint32_t> points;
    } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {'a', 0xE9, 0x20AC, 0x1F600}},
        {"a\xC3", {'a', 0xFFFD}},
        {"\xE2\x82", {0xFFFD}},
        {"\xF0\x9F\x98", {0xFFFD}},
        {"x\xF8y", {'x'}},
    };
    for (auto& c : cases)
    {
        const ClsString text = ClsString::FromText(c.text);
        std::vector<uint32_t> points;
        uint64_t index = 0;
        // A return of 0 ends the walk; a sequence cut short at the end gives 0xFFFD once, and in
        // the last case the walk ends after "x" and never reaches "y".
        for (uint32_t cp; (cp = text.NextCodePoint(index)) != 0;)
            points.push_back(cp);
        EXPECT_EQ(points, c.points) << c.text;
        EXPECT_LE(index, text.Length());
        // Once at the end, the index stays put and further calls keep returning 0.
        EXPECT_EQ(text.NextCodePoint(index), 0u) << "stays at the end";
    }
    uint64_t index = 0;
    EXPECT_EQ(ClsString().NextCodePoint(index), 0u);
}

TEST(StringTest, TrimRemovesSpacesAndTabsAndKeepsEveryOtherByte)
{
    struct
    {
        const char* text;
        bool perLine;
        const char* expected;
    } cases[] = {
        {"\t a b \t", false, "a b"},
        {"  a  b  ", false, "a  b"},
        {" a\nb ", false, "a\nb"},
        {" a \n b ", true, "a\nb"},
        {"a \r\n b", true, "a\r\nb"},
        {"  \n  \n", true, "\n\n"},
        {"   ", false, ""},
        {" \xF0\xA0\x80\x80 ", false, "\xF0\xA0\x80\x80"},
        {" \xED\xA0\x80 x\xF8y ", false, "\xED\xA0\x80 x\xF8y"},
        {" \xC0\x80z ", false, "\xC0\x80z"},
    };
    // Only spaces and tabs go, at the ends of the text, or of each line when perLine is set; every
    // other byte stays, including the multi-byte sequences and the space between them and "x" in
    // the last cases.
    for (auto& c : cases)
    {
        ClsString text = ClsString::FromText(c.text);
        text.Trim(c.perLine);
        EXPECT_STREQ(text.CStr(), c.expected) << c.text;
        EXPECT_EQ(text.Length(), strlen(c.expected));
    }
}

TEST(StringTest, ReplaceAllIsOnePassWithoutOverlap)
{
    struct
    {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a\n\n\nb", "\n\n", "\n", "a\n\nb"}, {"aaa", "aa", "b", "ba"}, {"x.y.z", ".", "::", "x::y::z"},
        {"none", "q", "r", "none"},           {"abab", "ab", "", ""},
    };
    // Matches are taken left to right and never overlap, and replaced text is not searched again:
    // in "aaa" the first two "a" become "b" and the third stays, giving "ba".
    for (auto& c : cases)
    {
        ClsString text = ClsString::FromText(c.text);
        text.ReplaceAll(c.search, c.replacement);
        EXPECT_STREQ(text.CStr(), c.expected);
        EXPECT_EQ(text.Length(), strlen(c.expected));
    }
    ClsString text = ClsString::FromText("abc");
    text.ReplaceAll("", "x");
    EXPECT_STREQ(text.CStr(), "abc") << "an empty search text replaces nothing";
}

TEST(StringTest, SplitKeepsEmptyFields)
{
    // A trailing separator gives a final empty field, so "a,,b," has 4 fields, 2 of them empty.
    EXPECT_EQ(Fields(ClsString::FromText("a,,b,"), ","), "[a][][b][]");
    EXPECT_EQ(ClsString::FromText("a,,b,").CountFields(","), 4u);
    EXPECT_EQ(Fields(ClsString::FromText("abc"), ","), "[abc]");
    EXPECT_EQ(Fields(ClsString::FromText("a::b"), "::"), "[a][b]");
    EXPECT_EQ(Fields(ClsString::FromText("abc"), ""), "[abc]") << "an empty separator does not loop";
}

TEST(StringTest, ToUpperAfterIgnoreCaseCompare)
{
    const ClsString text = ClsString::FromText("abc");
    // The ignore-case compare leaves the text as it is, so ToUpper still starts from "abc".
    EXPECT_EQ(text.Compare(ClsString::FromText("ABC"), true), 0);
    EXPECT_STREQ(text.ToUpper().CStr(), "ABC");
    EXPECT_TRUE(ClsString().ToUpper().IsEmpty());
}

TEST(StringTest, ReallocPowerOfTwoKeepsTheBlockWithinAClass)
{
    // 5 elements of 4 bytes need 20 bytes, so the block gets the 32-byte class.
    void* block = ReallocPowerOfTwo(nullptr, 0, 5, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_BLOCK(static_cast<char*>(block), 32);
    // 8 elements take 32 bytes, still inside the class, so the same block comes back; 9 take 36,
    // which needs the 64-byte class.
    EXPECT_EQ(ReallocPowerOfTwo(block, 5, 8, 4), block);
    block = ReallocPowerOfTwo(block, 8, 9, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_BLOCK(static_cast<char*>(block), 64);
    EXPECT_EQ(ReallocPowerOfTwo(block, 9, 0, 4), nullptr) << "0 elements release the block";
}

TEST(StringTest, ReallocPowerOfTwoRefusesSizesThatOverflow)
{
    void* block = ReallocPowerOfTwo(nullptr, 0, 4, 8);
    ASSERT_NE(block, nullptr);
    // Each size is refused: 2^62 plus 1 times 8 overflows 64 bits, UINT64_MAX bytes cannot be
    // rounded up to a power of two, and 2^61 times 16 is 2^65.
    EXPECT_EQ(ReallocPowerOfTwo(block, 4, (uint64_t{1} << 62) + 1, 8), nullptr);
    EXPECT_EQ(ReallocPowerOfTwo(block, 4, UINT64_MAX, 1), nullptr);
    EXPECT_EQ(ReallocPowerOfTwo(block, 4, uint64_t{1} << 61, 16), nullptr);
    free(block); // still the caller's after a refusal
}

} // namespace

namespace
{
// A lasting string never frees nor writes its text (the test build's
// allocator would report a free of this array): copies read the same bytes,
// and every change works on a block of the string's own.
TEST(StringTest, LastingTextIsSharedAndNeverWritten)
{
    // A static array, so it outlives every string that borrows it.
    static const char lasting[] = "  name  ";
    const uint64_t size = sizeof lasting - 1;
    const struct
    {
        const char* what;
        void (*change)(ClsString&);
        const char* result;
    } cases[] = {
        {"Append", [](ClsString& s) { s.AppendText("x"); }, "  name  x"},
        {"Trim", [](ClsString& s) { s.Trim(false); }, "name"},
        {"ReplaceAll", [](ClsString& s) { s.ReplaceAll("a", "o"); }, "  nome  "},
        {"GetBuffer", [](ClsString& s) { std::strcpy(s.GetBuffer(3), "abc"); }, "abc"},
        {"Format", [](ClsString& s) { s.Format("%d", 7); }, "7"},
        {"AssignText", [](ClsString& s) { s.AssignText("other"); }, "other"},
        {"Append itself", [](ClsString& s) { s.Append(s); }, "  name    name  "},
    };
    for (const auto& c : cases)
    {
        ClsString text = ClsString::FromLasting(lasting, size);
        const ClsString copy(text);
        // A copy of a lasting string reads the same array instead of copying it.
        EXPECT_EQ(copy.CStr(), lasting);
        EXPECT_EQ(copy.Length(), size);
        c.change(text);
        EXPECT_STREQ(text.CStr(), c.result) << c.what;
        // Every change leaves the text in a block of the string's own, while the array and the
        // copy keep "  name  ".
        EXPECT_NE(text.CStr(), lasting) << c.what;
        EXPECT_STREQ(lasting, "  name  ");
        EXPECT_STREQ(copy.CStr(), "  name  ");
    }
    ClsString detached = ClsString::FromLasting(lasting, size);
    // Detach hands out a new block holding a copy, never the array, so the caller frees it.
    char* block = detached.Detach();
    EXPECT_STREQ(block, "  name  ");
    EXPECT_NE(block, lasting);
    free(block);
    ClsString moved = ClsString::FromLasting(lasting, size);
    ClsString target = std::move(moved);
    // A move passes the borrowed pointer on, and hashing, comparing and finding treat it like any
    // other text.
    EXPECT_EQ(target.CStr(), lasting);
    EXPECT_TRUE(target.Equals(ClsString::FromText("  name  ")));
    EXPECT_EQ(target.Hash(), ClsString::FromText("  name  ").Hash());
    EXPECT_EQ(target.Find(ClsString::FromText("NAME"), true), 2);
}

// A fitted block is smaller than the class of its length, and of the length
// that trimming leaves: every change that grows the text must move it.
TEST(StringTest, FittedTextMovesIntoItsClassWhenItGrows)
{
    // The row is 40 bytes, 2 spaces, 36 x and 2 spaces, so its fitted block is 41 bytes against
    // the 64-byte class of its length.
    const std::string row = "  " + std::string(36, 'x') + "  ";
    const struct
    {
        const char* what;
        void (*change)(ClsString&);
        uint64_t length;
        uint64_t block;
    } cases[] = {
        {"Append", [](ClsString& s) { s.AppendText("!"); }, 41, 64},
        {"Trim, then Append", [](ClsString& s) { s.Trim(false), s.AppendText("0123456789"); }, 46, 64},
        {"Append itself", [](ClsString& s) { s.Append(s); }, 80, 128},
        {"GetBuffer", [](ClsString& s) { std::strcpy(s.GetBuffer(3), "abc"); }, 3, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClsString text = ClsString::FromBytesFitted(row.data(), row.size());
        EXPECT_EQ(text.Length(), row.size());
        EXPECT_BLOCK(text.CStr(), row.size() + 1);
        const ClsString copy(text);
        EXPECT_BLOCK(copy.CStr(), 64); // a copy has its class
        c.change(text);
        EXPECT_EQ(text.Length(), c.length) << c.what;
        EXPECT_EQ(strlen(text.CStr()), c.length) << c.what;
        EXPECT_BLOCK(text.CStr(), c.block);
        EXPECT_STREQ(copy.CStr(), row.c_str());
    }
    const ClsString empty = ClsString::FromBytesFitted("", 0);
    EXPECT_STREQ(empty.CStr(), "");
    // FromBytesFitted with zero bytes still gives a text, ordered after a string with no text,
    // while a null pointer gives no text.
    EXPECT_TRUE(ClsString().Less(empty)) << "an empty row text is a text";
    EXPECT_TRUE(ClsString::FromBytesFitted(nullptr, 0).Equals(ClsString()));
}
} // namespace

namespace
{
// A text read with a NUL inside (bytes from a database) ends at that NUL once
// ReplaceAll rewrote it: its length counts only the bytes written.
TEST(StringTest, ReplaceAllEndsATextWithANulInsideAtTheNul)
{
    ClsString text = ClsString::FromBytes("a\rb\0cd", 6);
    text.ReplaceAll("\r", "\n");
    // The rewrite stops at the NUL after "b", so "cd" is gone and the length is 3.
    EXPECT_STREQ(text.CStr(), "a\nb");
    EXPECT_EQ(text.Length(), 3u);
    text.AppendText("!");
    // The append lands right after "b", where the measured length ends.
    EXPECT_STREQ(text.CStr(), "a\nb!");
}
} // namespace
