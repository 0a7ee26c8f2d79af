/*
 * Tests in-place UTF-8 case mapping. Lower and Upper run the mappers on a std::string's own
 * buffer, and Encode builds the UTF-8 bytes of one code point. The tests check sample letters from
 * many scripts, ranges the mapping leaves unchanged, single pairs, and that no code point changes
 * its byte length. The last test checks that truncated or invalid sequences stop at the NUL.
 */
#include "foundation/CaseMap.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

std::string Lower(std::string text)
{
    // Mapping inside the string's buffer works only because no mapping changes the byte length,
    // which a later test checks.
    Utf8ToLowerInPlace(text.data());
    return text;
}

std::string Upper(std::string text)
{
    Utf8ToUpperInPlace(text.data());
    return text;
}

std::string Encode(uint32_t cp)
{
    // Four bytes hold any UTF-8 sequence, and the zeroed fifth leaves room for a terminator.
    char bytes[5] = {};
    char* end = bytes;
    EncodeUtf8CodePoint(cp, end);
    // The encoding is the bytes up to where end points after the call.
    return std::string(bytes, end);
}

struct CaseCase
{
    const char* text;
    const char* lower;
    const char* upper;
};

TEST(CaseMapTest, MapsLettersOfEveryScriptBothWays)
{
    // Each row gives a text, its expected lowercase and its expected uppercase. Lengths decide the
    // odd rows. U+0130 (2 bytes) lowers to ı (2 bytes), not i (1 byte). ı uppers to İ, not I. ß
    // stays ß in uppercase, because the mapping is one code point to one.
    const CaseCase cases[] = {
        {"ÄÖÜ", "äöü", "ÄÖÜ"},
        {"straße", "straße", "STRAßE"},
        {"İ", "ı", "İ"},
        {"ı", "ı", "İ"},
        {"I", "i", "I"},
        {"Ω", "ω", "Ω"},
        {"ς", "ς", "Σ"},
        {"Привет", "привет", "ПРИВЕТ"},
        {"Ա", "ա", "Ա"},                            // Armenian
        {"Ꭰ", "ꭰ", "Ꭰ"},                          // Cherokee U+13A0 <-> U+AB70
        {"Ⰰ", "ⰰ", "Ⰰ"},                            // Glagolitic
        {"Ⲁ", "ⲁ", "Ⲁ"},                            // Coptic
        {"Ａ", "ａ", "Ａ"},                         // fullwidth Latin
        {"\U00010400", "\U00010428", "\U00010400"}, // Deseret
        {"Ẕ", "ẕ", "Ẕ"},                            // U+1E94
        {"ẕ", "ẕ", "Ẕ"},
        {"ǅ", "ǆ", "Ǆ"}, // title case
        {"ᾳ", "ᾳ", "ᾼ"}, // ypogegrammeni uppers to prosgegrammeni
        {"Ⴀ", "ა", "Ⴀ"}, // Georgian capital U+10A0 lowers to U+10D0
        {"ⴀ", "ა", "ⴀ"}, // U+2D00 lowers to U+10D0, not upper-mapped
    };
    for (const CaseCase& c : cases)
    {
        EXPECT_EQ(Lower(c.text), c.lower) << c.text;
        EXPECT_EQ(Upper(c.text), c.upper) << c.text;
    }
}

struct CodePointRun
{
    uint32_t first;
    uint32_t last;
};

// Characters whose simple mapping would change the UTF-8 length, and the ones
// the program has never mapped.
TEST(CaseMapTest, KeepsCharactersTheTableLeavesOut)
{
    // Lower leaves these code points unchanged. For example, U+1E9E (3 bytes) would lower to
    // U+00DF (2 bytes).
    const CodePointRun lowerKept[] = {
        {0x023A, 0x023A}, {0x023E, 0x023E}, {0x1E9E, 0x1E9E}, {0x2126, 0x2126}, {0x212A, 0x212B},
        {0x2C62, 0x2C62}, {0x2C64, 0x2C64}, {0x2C6D, 0x2C70}, {0x2C7E, 0x2C7F}, {0xA78D, 0xA78D},
        {0xA7AA, 0xA7AE}, {0xA7B0, 0xA7B2}, {0xA7C5, 0xA7C5}, {0x0189, 0x0189}, {0x019F, 0x019F},
        {0x01A6, 0x01A6}, {0x2132, 0x2132}, {0x2160, 0x216F}, {0x2183, 0x2183}, {0x24B6, 0x24CF},
    };
    for (const CodePointRun& run : lowerKept)
        for (uint32_t cp = run.first; cp <= run.last; ++cp)
            EXPECT_EQ(Lower(Encode(cp)), Encode(cp)) << std::hex << cp;
    // Upper leaves these unchanged. For example, U+017F (2 bytes) would upper to S (1 byte).
    const CodePointRun upperKept[] = {
        {0x017F, 0x017F}, {0x019B, 0x019B}, {0x023F, 0x0240}, {0x0250, 0x0252}, {0x025C, 0x025C},
        {0x0261, 0x0261}, {0x0264, 0x0266}, {0x026A, 0x026C}, {0x0271, 0x0271}, {0x027D, 0x027D},
        {0x0282, 0x0282}, {0x0287, 0x0287}, {0x029D, 0x029E}, {0x1C80, 0x1C88}, {0x1FBE, 0x1FBE},
        {0x2C65, 0x2C66}, {0x00B5, 0x00B5}, {0x01DD, 0x01DD}, {0x0256, 0x0256}, {0x0275, 0x0275},
        {0x0280, 0x0280}, {0x0345, 0x0345}, {0x03D0, 0x03D0}, {0x03D5, 0x03D6}, {0x03F0, 0x03F1},
        {0x03F5, 0x03F5}, {0x1E9B, 0x1E9B}, {0x214E, 0x214E}, {0x2170, 0x217F}, {0x2184, 0x2184},
        {0x24D0, 0x24E9}, {0x2D00, 0x2D25}, {0x2D27, 0x2D27}, {0x2D2D, 0x2D2D},
    };
    for (const CodePointRun& run : upperKept)
        for (uint32_t cp = run.first; cp <= run.last; ++cp)
            EXPECT_EQ(Upper(Encode(cp)), Encode(cp)) << std::hex << cp;
}

TEST(CaseMapTest, GreekWithYpogegrammeniUppersToProsgegrammeni)
{
    // Each Greek letter maps to one code point, with no added iota.
    EXPECT_EQ(Upper(Encode(0x1F80)), Encode(0x1F88));
    EXPECT_EQ(Upper(Encode(0x1FB3)), Encode(0x1FBC));
    EXPECT_EQ(Lower(Encode(0x1F88)), Encode(0x1F80));
}

TEST(CaseMapTest, MapsTheProgramsOwnPairs)
{
    // Each pair is checked both ways, so it round-trips.
    EXPECT_EQ(Lower(Encode(0x018E)), Encode(0x0258));
    EXPECT_EQ(Upper(Encode(0x0258)), Encode(0x018E));
    EXPECT_EQ(Lower(Encode(0x03F4)), Encode(0x03D1));
    EXPECT_EQ(Upper(Encode(0x03D1)), Encode(0x03F4));
}

TEST(CaseMapTest, LeavesCodePointsAfterUnicode13Alone)
{
    // U+2C2F and U+A7C0 gained case mappings in Unicode 14.
    EXPECT_EQ(Lower(Encode(0x2C2F)), Encode(0x2C2F));
    EXPECT_EQ(Lower(Encode(0xA7C0)), Encode(0xA7C0));
}

TEST(CaseMapTest, KeepsTheByteLengthOfEveryCodePoint)
{
    // Code points below 0x80 are left out, so only multi-byte sequences are walked, up to 0x3FFFF.
    // Surrogates have no valid UTF-8 form and are skipped.
    for (uint32_t cp = 0x80; cp <= 0x3FFFF; ++cp)
    {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string text = Encode(cp);
        const std::string lower = Lower(text);
        const std::string upper = Upper(text);
        // strlen also catches an output cut short by a NUL byte.
        ASSERT_EQ(strlen(lower.c_str()), text.size()) << std::hex << cp;
        ASSERT_EQ(strlen(upper.c_str()), text.size()) << std::hex << cp;
        const ClsString mapped = ClsString::FromText(lower.c_str());
        uint64_t index = 0;
        ASSERT_NE(mapped.NextCodePoint(index), 0u);
        // Decoding the lowered text must use up exactly the original length in one code point, so
        // the output is one valid sequence.
        ASSERT_EQ(index, text.size()) << std::hex << cp;
    }
}

TEST(CaseMapTest, StopsAtTheNulOfATruncatedOrInvalidText)
{
    // Each text is a sequence cut short, a lead byte followed by another lead byte, or stray
    // bytes.
    const char* cases[] = {"\xC3", "A\xE2\x82", "\xF0\x90\x90", "\xC3\xC3", "\xFF\xFE", "\x80\xBF"};
    for (const char* c : cases)
    {
        const size_t size = strlen(c);
        // An exact-size heap copy, so a read past the NUL leaves the allocation.
        char* exact = new char[size + 1]; // ASan catches any read past the NUL
        memcpy(exact, c, size + 1);
        Utf8ToUpperInPlace(exact);
        Utf8ToLowerInPlace(exact);
        EXPECT_EQ(strlen(exact), size);
        // The first byte is left out, because in "A\xE2\x82" the A is uppered and then lowered to
        // "a".
        EXPECT_EQ(memcmp(exact + 1, c + 1, size), 0);
        delete[] exact;
    }
    // A null text is returned as null.
    EXPECT_EQ(Utf8ToLowerInPlace(nullptr), nullptr);
}

} // namespace
