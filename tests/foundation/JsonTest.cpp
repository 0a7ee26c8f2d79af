/*
 * Tests ClsJsonReader, ClsJsonWriter, the ClsJson value and the JsonGet helpers. The reader is
 * lenient: it takes single quotes, trailing commas in objects, repeated keys (the last wins),
 * leading byte-order marks and trailing text, and it reports errors with a line number that counts
 * line feeds inside strings too. Values are turned to text in two forms, ToText with six-decimal
 * reals and ClsJsonWriter with short reals, and both must parse back to equal values. Further
 * tests cover nesting limits, row-by-row reading, shared member names and the block sizes of
 * arrays read from text.
 */
#include "foundation/CollidingKeys.h"
#include "foundation/DateTime.h"
#include "foundation/Json.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Reads a text whole; a refusal is recorded as a test failure, but the value is still returned so
// that the caller's checks go on.
ClsJson Parse(const std::string& text)
{
    ClsJsonReader reader;
    ClsJson value;
    ClsString error;
    EXPECT_TRUE(reader.Parse(ClsString::FromBytes(text.data(), text.size()), value, error)) << text;
    return value;
}

// The mirror of Parse: the text must be refused, and the error text is returned for comparison
// with the reader's exact message.
ClsString ParseError(const std::string& text)
{
    ClsJsonReader reader;
    ClsJson value;
    ClsString error;
    EXPECT_FALSE(reader.Parse(ClsString::FromBytes(text.data(), text.size()), value, error)) << text;
    return error;
}

// ToText of a nested value; the container around a string adds its quotes.
std::string Text(const ClsJson& value)
{
    std::string text = value.ToText(true).CStr();
    return value.GetType() == ClsJson::typeString ? "\"" + text + "\"" : text;
}

// The writer's form, whose reals are shorter than those of ToText (see RealsTakeEachWritersForm).
std::string Written(const ClsJson& value)
{
    ClsString text;
    ClsJsonWriter().Write(value, text);
    return text.CStr();
}
} // namespace

struct ReaderCase
{
    const char* input;
    int32_t type;
    const char* text; // ToText(nested) of the result
};

TEST(JsonReaderTest, ReadsEachFormExactly)
{
    const ReaderCase cases[] = {
        {"", ClsJson::typeNull, "null"},
        {"  [1, 2,3]  ", ClsJson::typeArray, "[1,2,3]"},
        {"{}", ClsJson::typeObject, "{}"},
        {"[]", ClsJson::typeArray, "[]"},
        {"{\"a\":1,}", ClsJson::typeObject, "{\"a\":1}"},
        {"{\"a\":1,\"a\":[true]}", ClsJson::typeObject, "{\"a\":[true]}"},
        {"{\"a\":{\"x\":1},\"a\":{\"y\":2}}", ClsJson::typeObject, "{\"a\":{\"y\":2}}"},
        {"{'k' : 'v'}", ClsJson::typeObject, "{\"k\":\"v\"}"},
        {"'a\\nb'", ClsJson::typeString, "\"a\\\\nb\""},
        {"\"a\\nb\"", ClsJson::typeString, "\"a\\nb\""},
        {"\"a\\\\\"", ClsJson::typeString, "\"a\\\\\""},
        {"\"\\u00e9\\/\"", ClsJson::typeString, "\"\xC3\xA9\\/\""},
        {"\"\\ud83d\\ude00\"", ClsJson::typeString, "\"\xF0\x9F\x98\x80\""},
        {"\"\\ud840\\udc00\"", ClsJson::typeString, "\"\xF0\xA0\x80\x80\""},
        {"\"\\ud83dx\"", ClsJson::typeString, "\"\xEF\xBF\xBDx\""},
        {"\"\\ude00\\ud83d\"", ClsJson::typeString, "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\"\\q\\u12\"", ClsJson::typeString, "\"\\u0012\""},
        {"\"\\u0000a\"", ClsJson::typeString, "\"a\""},
        // Long strings are scanned a word at a time: escapes at and across word edges.
        {"\"abcdefg\\\"hijklmnopq\\\\\"", ClsJson::typeString, "\"abcdefg\\\"hijklmnopq\\\\\""},
        {"\"abcdefghijklmno\\\"\"", ClsJson::typeString, "\"abcdefghijklmno\\\"\""},
        {"\"abcdefghij\\nklmnopqrstuvwxyz\"", ClsJson::typeString, "\"abcdefghij\\nklmnopqrstuvwxyz\""},
        {"{\"a long key, 8+ bytes\\\"\":1}", ClsJson::typeObject, "{\"a long key, 8+ bytes\\\"\":1}"},
        {"true", ClsJson::typeBoolean, "true"},
        {"false", ClsJson::typeBoolean, "false"},
        {"null", ClsJson::typeNull, "null"},
        {"007", ClsJson::typeInteger, "7"},
        {"-0", ClsJson::typeInteger, "0"},
        {"5e2", ClsJson::typeInteger, "500"},
        {"1500E-2", ClsJson::typeInteger, "15"},
        {"1.5e3", ClsJson::typeReal, "1500.000000"},
        {"2.0e-1", ClsJson::typeReal, "0.200000"},
        {"-0.5", ClsJson::typeReal, "-0.500000"},
        {"1e-2", ClsJson::typeReal, "0.010000"},
        {"15e-1", ClsJson::typeReal, "1.500000"},
        {"9223372036854775807", ClsJson::typeInteger, "9223372036854775807"},
        {"-9223372036854775808", ClsJson::typeInteger, "-9223372036854775808"},
        {"9223372036854775808", ClsJson::typeReal, "9223372036854775808.000000"},
        {"1e19", ClsJson::typeReal, "10000000000000000000.000000"},
        {"1e400", ClsJson::typeReal, "null"},
        {"[1] trailing text", ClsJson::typeArray, "[1]"},
        {"\xEF\xBB\xBF[1]", ClsJson::typeArray, "[1]"},
        {"\xFE\xFF[1]", ClsJson::typeArray, "[1]"},
    };
    for (const ReaderCase& c : cases)
    {
        // A number with no point stays an integer while its exponent leaves it whole: 5e2 is 500
        // and 1500E-2 is 15, while 1e-2 and 15e-1 are reals, and every case with a point is a
        // real. Integers past int64 become reals, and 1e400 is an infinite real that ToText prints
        // as null.
        ClsJson value = Parse(c.input);
        EXPECT_EQ(value.GetType(), c.type) << c.input;
        EXPECT_EQ(Text(value), c.text) << c.input;
    }
}

TEST(JsonReaderTest, RealsAreCorrectlyRounded)
{
    const struct
    {
        const char* input;
        double expected;
    } cases[] = {
        {"0.1000000000000000055511151231257827", 0.1},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"-9223372036854775809", -9223372036854775809.0},
        {"2.2250738585072014e-308", DBL_MIN},
        {"1e-400", 0.0},
        {"-1e400", -std::numeric_limits<double>::infinity()},
        {"0.30000000000000004", 0.30000000000000004},
    };
    for (const auto& c : cases)
    {
        // Long digit strings round to the nearest double, values too small round to 0 and too
        // large ones to infinity, and the value one below the int64 minimum becomes a real rather
        // than wrapping.
        ClsJson value = Parse(c.input);
        ASSERT_EQ(value.GetType(), ClsJson::typeReal) << c.input;
        EXPECT_EQ(value.GetReal(), c.expected) << c.input;
    }
}

TEST(JsonReaderTest, MalformedTextIsAnError)
{
    const struct
    {
        const char* input;
        const char* error;
    } cases[] = {
        {"[1,]", "Error: invalid Json (line 1)"},
        {"[1,\n2,\n x]", "Error: invalid Json (line 3)"},
        // Line feeds inside strings count, raw or after a backslash, short or long.
        {"[\"ab\ncd\", x]", "Error: invalid Json (line 2)"},
        {"[\"abcdefghijk\\\"lmnop\nqrstuvwxyz\nabc\", x]", "Error: invalid Json (line 3)"},
        {"[\"abcdefghijklmn\\\nopq\", x]", "Error: invalid Json (line 2)"},
        {"{\"a key of\nmore than\nsixteen bytes\":1,\n x}", "Error: invalid Json (line 4)"},
        {"{\"a long unclosed key\nline two", "Error on line 2, Could not find '\"'"},
        {"{\"a\" 1}", "Error: invalid Json (line 1)"},
        {"{a:1}", "Error: invalid Json (line 1)"},
        {"{\"a:1}", "Error on line 1, Could not find '\"'"},
        {"{'a:1}", "Error on line 1, Could not find '''"},
        {"\"abc", "End of statement reached"},
        {"{\"a\":1", "End of statement reached"},
        {"   ", "End of statement reached"},
        {"1.", "End of statement reached"},
        {"1.x", "Error: invalid Json (line 1)"},
        {"1e", "End of statement reached"},
        {"1e+]", "Error: invalid Json (line 1)"},
        {"-", "End of statement reached"},
        {"+1", "Error: invalid Json (line 1)"},
        {".5", "Error: invalid Json (line 1)"},
        {"tru", "Error: invalid Json (line 1)"},
        {"[1 2]", "Error: invalid Json (line 1)"},
    };
    // The error takes three forms: "End of statement reached" when the text runs out in a value,
    // "Could not find" with the quote when a key is not closed, and "invalid Json" with the line
    // of the bad character otherwise. For example, "1." runs out, while "1.x" meets a bad
    // character.
    for (const auto& c : cases)
        EXPECT_STREQ(ParseError(c.input).CStr(), c.error) << c.input;
}

// Each text fills its block up to the NUL, so a read past the NUL leaves the block.
TEST(JsonReaderTest, ABackslashEndingTheTextLeavesItsStringUnclosed)
{
    const struct
    {
        const char* input;
        const char* error;
    } cases[] = {
        {"\"abcde\\", "End of statement reached"},
        {"[\"abcd\\", "End of statement reached"},
        {"{\"abcd\\", "Error on line 1, Could not find '\"'"},
        {"{\"a\":\"bcdefgh\\", "End of statement reached"},
    };
    // An unclosed key still gets the "Could not find" form, while an unclosed string value gets
    // "End of statement reached".
    for (const auto& c : cases)
        EXPECT_STREQ(ParseError(c.input).CStr(), c.error) << c.input;
}

TEST(JsonReaderTest, StartOffsetSelectsTheValueAndMustLieInTheText)
{
    ClsJsonReader reader;
    ClsJson value;
    ClsString error;
    ClsString text = ClsString::FromText("[1] [2]");
    // Offset 4 skips "[1] " and reads the second value. The text is 7 bytes, so 8 lies past its
    // end and -1 before its start, and both are refused.
    ASSERT_TRUE(reader.Parse(text, value, error, 4));
    EXPECT_EQ(Text(value), "[2]");
    ClsJson other;
    EXPECT_FALSE(reader.Parse(text, other, error, 8));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_FALSE(reader.Parse(text, other, error, -1));
}

// Read row by row, a text reads as it does whole: the top-level array's
// elements come one at a time, in order, each dropped once handed over
// (the array is left empty); any other value is left whole; a text that
// breaks after some rows gives the same error. With members named, a
// record (the top-level object, or an object row) keeps only those; the
// others are still read, so a fault in one refuses the text as a whole read
// does. A member named with members of its own holds records the same way,
// up to its first element that is none; a nested array there, as a row that
// is an array, is held empty. Any other member named is held whole.
TEST(JsonReaderTest, RowsOfATopLevelArrayAreHandedOverOneAtATime)
{
    struct RowsCase
    {
        std::string input;
        // The text of each row, in the order the callback received it.
        std::vector<std::string> rows;
        const char* left; // the value left, as text; null where the text is refused
        bool records = false; // only id, name and items (records alike) are kept
    };
    // In the records cases, the items list [{"id":2,"big":1},3,{"id":4},[5],6] is held as records
    // up to its first non-record, 3, which is kept whole; the rest is read but dropped, which
    // gives [{"id":2},3]. A repeated items replaces the earlier one, and a fault inside an unkept
    // member, such as a big nested past maxDepth, still refuses the text.
    const RowsCase cases[] = {
        {R"([{"a":1},[2,[3]],"x",4,null])", {R"({"a":1})", "[2,[3]]", R"("x")", "4", "null"}, "[]"},
        {" [] ", {}, "[]"},
        {R"({"rows":[1,2]})", {}, R"({"rows":[1,2]})"},
        {"7", {}, "7"},
        {R"([{"a":1},{"b":2},{"c")", {R"({"a":1})", R"({"b":2})"}, nullptr},
        {"[1,2,]", {"1", "2"}, nullptr},
        {R"([{"id":1,"big":[0,0,{"id":2}],"name":"a"},{"big":{"x":[1]},"id":3}])",
         {R"({"id":1,"name":"a"})", R"({"id":3})"},
         "[]",
         true},
        {R"({"id":1,"big":[0,0],"items":[{"id":2,"big":[0],"name":{"big":[0]}}]})",
         {},
         R"({"id":1,"items":[{"id":2,"name":{"big":[0]}}]})",
         true},
        {R"({"id":1,"items":[{"id":2,"big":1},3,{"id":4},[5],6]})", {}, R"({"id":1,"items":[{"id":2},3]})", true},
        {R"({"id":1,"items":[[0,{"id":2}],{"id":3}]})", {}, R"({"id":1,"items":[[]]})", true},
        {R"({"id":1,"items":{"id":2,"big":[0]}})", {}, R"({"id":1,"items":{"id":2}})", true},
        {R"({"id":1,"items":[{"id":2,"big":0}],"items":[{"id":3,"big":0},0,0]})",
         {},
         R"({"id":1,"items":[{"id":3},0]})",
         true},
        {R"({"id":1,"items":[0,{"a":}]})", {}, nullptr, true},
        {R"({"rows":[{"id":1,"big":0}],"id":2})", {}, R"({"id":2})", true},
        {R"([[{"id":1,"big":0},0],{"id":1,"id":2,"big":1}])", {"[]", R"({"id":2})"}, "[]", true},
        {R"([{"a":1},[2,[3]],"x",4,null])", {"{}", "[]", R"("x")", "4", "null"}, "[]", true},
        {R"([{"id":1},{"id":2,"big":[0,0,])", {R"({"id":1})"}, nullptr, true},
        {R"([{"id":1,"big":{"a":1,"a":}}])", {}, nullptr, true},
        {R"({"id":1,"big":[)" + std::string(ClsJson::maxDepth, '[') + "]}", {}, nullptr, true},
    };
    ClsJsonRecordMembers members;
    for (const char* name : {"id", "name"})
        members.names.Insert(ClsString::FromText(name), nullptr);
    // id and name map to nullptr, so each is held whole; items maps to members itself, so records
    // inside it are filtered by the same three names at every depth.
    members.names.Insert(ClsString::FromText("items"), &members);
    for (const RowsCase& test : cases)
    {
        const ClsString text = ClsString::FromText(test.input.c_str());
        std::vector<std::string> rows;
        ClsJsonReader reader;
        ClsJson value;
        ClsString error;
        // The callback gets each row by const reference, so Text copies it out before the reader
        // drops it.
        const auto row = [&](const ClsJson& element) { rows.push_back(Text(element)); };
        const bool read = reader.ParseRows(text, value, row, error, test.records ? &members : nullptr);
        EXPECT_EQ(rows, test.rows) << test.input;
        if (test.left == nullptr)
        {
            EXPECT_FALSE(read) << test.input;
            EXPECT_STREQ(error.CStr(), ParseError(test.input).CStr()) << test.input;
            continue;
        }
        ASSERT_TRUE(read) << test.input;
        EXPECT_EQ(Text(value), test.left) << test.input;
        // The reader reads whole again once the rows' read is over.
        ClsJson whole;
        ASSERT_TRUE(reader.Parse(text, whole, error));
        EXPECT_EQ(Text(whole), Text(Parse(test.input))) << test.input;
    }
}

TEST(JsonReaderTest, NestingDepthIsLimited)
{
    // Exactly maxDepth opening brackets are accepted, and one more gives the depth error. The
    // million brackets and 100,000 nested objects further down lie far past the limit and must
    // still come back as plain errors.
    std::string deepest = std::string(ClsJson::maxDepth, '[') + std::string(ClsJson::maxDepth, ']');
    Parse(deepest);
    std::string tooDeep = "[" + deepest + "]";
    EXPECT_STREQ(ParseError(tooDeep).CStr(), "Error: Json nested too deeply (line 1)");
    ParseError(std::string(1000000, '['));
    std::string objects;
    for (int i = 0; i < 100000; i++)
        objects += "{\"a\":";
    ParseError(objects);
}

TEST(JsonValueTest, DeepValuesAreDestroyedWithoutRecursion)
{
    ClsJson root;
    ClsJson* current = &root;
    // Alternating Element(0) and Member("x") builds a chain 200,000 values deep, which root's
    // destructor must get through when the test's scope ends.
    for (int i = 0; i < 200000; i++)
        current = &(i % 2 ? current->Member(ClsString::FromText("x")) : current->Element(0));
    *current = ClsJson::FromInt64(1);
    EXPECT_EQ(root.Count(), 1u);
}

TEST(JsonWriterTest, ValuesDeeperThanTheLimitAreWrittenAsNull)
{
    ClsJson root;
    ClsJson* current = &root;
    // The chain is five levels deeper than maxDepth; the writer emits maxDepth brackets around one
    // null that stands for everything below, so its output parses again within the limit.
    for (int i = 0; i < ClsJson::maxDepth + 5; i++)
        current = &current->Element(0);
    std::string text = Written(root);
    EXPECT_EQ(text, std::string(ClsJson::maxDepth, '[') + "null" + std::string(ClsJson::maxDepth, ']'));
    EXPECT_EQ(Text(root), text);
    Parse(text);
}

TEST(JsonWriterTest, RealsTakeEachWritersForm)
{
    const struct
    {
        double value;
        const char* text;
        const char* written;
    } cases[] = {
        {0.1, "0.100000", "0.1"},
        {2.0, "2.000000", "2"},
        {-1.5, "-1.500000", "-1.5"},
        {1e-7, "1e-07", "1e-07"},
        {0.1234567, "0.1234567", "0.1234567"},
        {std::nan(""), "null", "null"},
        {std::numeric_limits<double>::infinity(), "null", "null"},
        {-std::numeric_limits<double>::infinity(), "null", "null"},
    };
    for (const auto& c : cases)
    {
        // ToText pads a real to six decimals, while the writer keeps only the digits needed, so
        // 0.1 is written as 0.1 and 2.0 as 2. Values that six decimals would lose, such as 1e-7
        // and 0.1234567, appear in full in both forms. NaN and the infinities become null.
        EXPECT_EQ(Text(ClsJson::FromReal(c.value)), c.text) << c.value;
        EXPECT_EQ(Written(ClsJson::FromReal(c.value)), c.written) << c.value;
    }
}

TEST(JsonWriterTest, EveryFiniteRealReadsBackUnchanged)
{
    // The largest and smallest normal values, the smallest denormal 5e-324, and zero must each
    // come back equal from both text forms.
    for (double x : {DBL_MAX, -DBL_MAX, DBL_MIN, 5e-324, 1e300, 123.456789012345, -2.5e-300, 1e21, 0.0})
    {
        EXPECT_EQ(Parse(Text(ClsJson::FromReal(x))).ToReal(), x) << x;
        EXPECT_EQ(Parse(Written(ClsJson::FromReal(x))).ToReal(), x) << x;
    }
}

TEST(JsonWriterTest, TextsAndKeysAreEscapedAndReadBack)
{
    ClsString awkward = ClsString::FromText("q\"b\\s/n\n\x01\xC3\xA9\xF0\xA0\x80\x80");
    ClsJson value;
    value.SetMember(awkward, ClsJson::FromString(awkward));
    const char* expected = "{\"q\\\"b\\\\s\\/n\\n\\u0001\xC3\xA9\xF0\xA0\x80\x80\":"
                           "\"q\\\"b\\\\s\\/n\\n\\u0001\xC3\xA9\xF0\xA0\x80\x80\"}";
    EXPECT_EQ(Text(value), expected);
    EXPECT_EQ(Written(value), expected);
    EXPECT_TRUE(Parse(expected).Equals(value));
}

// Text from a file in another encoding must not make the JSON invalid: each
// byte that starts no well-formed UTF-8 sequence is written as U+FFFD, and
// well-formed sequences around it stay.
TEST(JsonWriterTest, BytesThatAreNotUtf8AreWrittenAsTheReplacementCharacter)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const struct
    {
        const char* text;
        std::string written;
    } cases[] = {
        {"caf\xE9", "caf" + replacement},
        {"\xFF\xC3\xA9", replacement + "\xC3\xA9"},
        {"\x80", replacement},
        {"\xC0\xAF", replacement + replacement},                                     // overlong "/"
        {"\xED\xA0\x80", replacement + replacement + replacement},                   // a surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement}, // past U+10FFFF
        {"\xE2\x82", replacement + replacement},                                     // cut short
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
    };
    for (const auto& c : cases)
    {
        ClsJson value;
        value.SetMember(ClsString::FromText(c.text), ClsJson::FromText(c.text));
        // Each case is checked both as a key and as a value of one object.
        const std::string expected = "{\"" + c.written + "\":\"" + c.written + "\"}";
        EXPECT_EQ(Text(value), expected) << c.text;
        EXPECT_EQ(Written(value), expected) << c.text;
    }
}

TEST(JsonWriterTest, WriteThenReadGivesTheSameValue)
{
    ClsJson song;
    // 7 shifted up 32 bits and combined with 12 needs more than 32 bits, so any narrowing on the
    // way would show.
    song.SetMember(ClsString::FromText("id"), ClsJson::FromInt64(int64_t(7) << 32 | 12));
    song.SetMember(ClsString::FromText("title"), ClsJson::FromText("Amazing \"Grace\"\n"));
    song.SetMember(ClsString::FromText("tempo"), ClsJson::FromReal(72.25));
    song.SetMember(ClsString::FromText("active"), ClsJson::FromBool(true));
    song.SetMember(ClsString::FromText("deleted"), ClsJson());
    ClsJson& pages = song.Member(ClsString::FromText("pages"));
    // Element(1) on the new null member makes pages an array of two with a null at index 0; the
    // two lines below add an empty array and an empty object at indexes 2 and 3.
    pages.Element(1).SetMember(ClsString::FromText("lyrics"), ClsJson::FromText("[%3]Line one"));
    ASSERT_TRUE(pages.Element(2).SetArraySize(0));
    pages.Element(3).AsObject();
    EXPECT_TRUE(Parse(Text(song)).Equals(song));
    EXPECT_TRUE(Parse(Written(song)).Equals(song));
}

TEST(JsonEscapeTest, EscapesOnlyWhatNeedsIt)
{
    EXPECT_STREQ(JsonEscape(ClsString::FromText("a\"\\/\b\f\n\r\t\x1F\x7F\xC3\xA9")).CStr(),
                 "a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u001F\x7F\xC3\xA9");
    EXPECT_STREQ(JsonUnescape(ClsString::FromText("a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u001F\\u00E9\xFF")).CStr(),
                 "a\"\\/\b\f\n\r\t\x1F\xC3\xA9\xFF");
    EXPECT_TRUE(JsonEscape(ClsString()).IsEmpty());
}

TEST(JsonValueTest, MissingMembersAndElementsReadAsTheSharedNull)
{
    ClsJson text = ClsJson::FromText("x");
    // SharedNull is a single object: reading a missing member or element, even on a value that is
    // not an object or array, returns a reference to it rather than a new null.
    EXPECT_EQ(&text.MemberOrNull(ClsString::FromText("a")), &ClsJson::SharedNull());
    EXPECT_EQ(&text.ElementOrNull(0), &ClsJson::SharedNull());
    ClsJson list = Parse("[1]");
    EXPECT_EQ(&list.ElementOrNull(1), &ClsJson::SharedNull());
    EXPECT_EQ(list.ElementOrNull(0).GetInteger(), 1);
    // Member on a string makes the value an object and drops the text; the member "a" then reads
    // as null.
    text.Member(ClsString::FromText("a"));
    EXPECT_EQ(text.GetType(), ClsJson::typeObject);
    EXPECT_TRUE(text.GetString().IsEmpty());
    EXPECT_EQ(text.MemberOrNull(ClsString::FromText("a")).GetType(), ClsJson::typeNull);
    EXPECT_EQ(text.Count(), 0u);
}

TEST(JsonValueTest, ElementGrowsTheArrayWithNulls)
{
    ClsJson value = ClsJson::FromInt64(3);
    // Element on an integer replaces it with an array grown to index 3 and padded with nulls;
    // SetArraySize(1) then cuts it down to its first element.
    value.Element(3) = ClsJson::FromBool(true);
    EXPECT_EQ(value.Count(), 4u);
    EXPECT_EQ(value.GetInteger(), 0);
    EXPECT_EQ(Text(value), "[null,null,null,true]");
    ASSERT_TRUE(value.SetArraySize(1));
    EXPECT_EQ(Text(value), "[null]");
}

TEST(JsonValueTest, SetMemberHandsBackTheOldContent)
{
    ClsJson object;
    object.SetMember(ClsString::FromText("a"), ClsJson::FromInt64(1));
    ClsJson replacement = ClsJson::FromInt64(2);
    // SetMember swaps rather than copies, so replacement now holds the member's old 1.
    object.SetMember(ClsString::FromText("a"), replacement);
    EXPECT_EQ(replacement.GetInteger(), 1);
    EXPECT_EQ(object.MemberOrNull(ClsString::FromText("a")).GetInteger(), 2);
}

TEST(JsonValueTest, CopiesAreDeep)
{
    ClsJson original = Parse("{\"a\":[1,{\"b\":\"c\"}]}");
    ClsJson copy = original;
    copy.Member(ClsString::FromText("a")).Element(1).Member(ClsString::FromText("b")) = ClsJson::FromText("d");
    EXPECT_EQ(Text(original), "{\"a\":[1,{\"b\":\"c\"}]}");
    EXPECT_FALSE(copy.Equals(original));
    ClsJson moved = std::move(copy);
    // A moved-from value is left null.
    EXPECT_TRUE(copy.IsNull());
    EXPECT_EQ(Text(moved), "{\"a\":[1,{\"b\":\"d\"}]}");
}

TEST(JsonValueTest, EqualityNeedsTheSameTypeAndPayload)
{
    // Integer 1 and real 1.0 differ by type, and objects compare by their members regardless of
    // order.
    EXPECT_FALSE(ClsJson::FromInt64(1).Equals(ClsJson::FromReal(1.0)));
    EXPECT_TRUE(ClsJson().Equals(ClsJson::SharedNull()));
    EXPECT_TRUE(Parse("{\"a\":1,\"b\":2}").Equals(Parse("{\"b\":2,\"a\":1}")));
    EXPECT_FALSE(Parse("{\"a\":1}").Equals(Parse("{\"a\":1,\"b\":2}")));
    EXPECT_FALSE(Parse("[1,2]").Equals(Parse("[1]")));
    EXPECT_TRUE(ClsJson::FromText("").Equals(ClsJson::FromString(ClsString())));
}

TEST(JsonValueTest, ConversionsNeverFailNorOverflow)
{
    const struct
    {
        ClsJson value;
        int64_t integer;
        double real;
    } cases[] = {
        {ClsJson::FromText(" 12abc"), 12, 12},
        {ClsJson::FromText("abc"), 0, 0},
        {ClsJson::FromText("-2.5"), -2, -2.5},
        {ClsJson::FromText("99999999999999999999"), std::numeric_limits<int64_t>::max(), 1e20},
        {ClsJson::FromReal(-2.7), -2, -2.7},
        {ClsJson::FromReal(1e30), std::numeric_limits<int64_t>::max(), 1e30},
        {ClsJson::FromReal(-1e30), std::numeric_limits<int64_t>::min(), -1e30},
        {ClsJson::FromBool(true), 1, 1},
        {Parse("[1]"), 0, 0},
        {ClsJson(), 0, 0},
    };
    // Text is read as a leading number, skipping a space and stopping at the first letter; reals
    // truncate toward zero (-2.7 gives -2); values beyond int64 clamp to its ends; true gives 1;
    // arrays and null give 0.
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.value.ToInt64(), c.integer) << Text(c.value);
        EXPECT_EQ(c.value.ToReal(), c.real) << Text(c.value);
    }
    EXPECT_EQ(ClsJson::FromReal(std::nan("")).ToInt64(), 0);
}

TEST(JsonFieldTest, ReadersFollowTheValueType)
{
    const struct
    {
        ClsJson value;
        bool flag;
        int32_t int32;
        const char* text;
    } cases[] = {
        {ClsJson::FromText("true"), true, 0, "true"},
        {ClsJson::FromText("TRUE"), false, 0, "TRUE"},
        {ClsJson::FromText("1"), false, 1, "1"},
        {ClsJson::FromInt64(2), true, 2, "2"},
        {ClsJson::FromInt64((int64_t(1) << 32) + 5), true, 5, "4294967301"},
        {ClsJson::FromReal(std::nan("")), true, 0, "null"},
        {ClsJson::FromReal(0.5), true, 0, "0.500000"},
        {ClsJson::FromBool(false), false, 0, "false"},
        {Parse("{\"a\":\"b\"}"), false, 0, "{\"a\":\"b\"}"},
        {ClsJson(), false, 0, ""},
    };
    for (const auto& c : cases)
    {
        // Each output starts at the opposite flag, at -1 and at "stale", so a reader that wrote
        // nothing would fail. Only the exact string "true" reads as true among texts, while NaN
        // and 0.5 read true as reals. The int32 reader keeps 5 from 2^32 + 5 and gives 0 for 0.5.
        // The string reader gives numbers in ToText form, objects as JSON text, and null as empty.
        bool flag = !c.flag;
        int32_t int32 = -1;
        ClsString text = ClsString::FromText("stale");
        JsonGetBool(flag, c.value);
        JsonGetInt32(int32, c.value);
        JsonGetString(text, c.value);
        EXPECT_EQ(flag, c.flag) << c.text;
        EXPECT_EQ(int32, c.int32) << c.text;
        EXPECT_STREQ(text.CStr(), c.text);
    }
}

TEST(JsonValueTest, IdsOfZeroAreNull)
{
    // An id of 0 becomes JSON null while a negative id is kept; a byte flag of 4 reads as true.
    EXPECT_TRUE(ClsJson::FromId(0).IsNull());
    EXPECT_EQ(ClsJson::FromId(-5).GetInteger(), -5);
    EXPECT_EQ(ClsJson::FromInt32(-1).GetInteger(), -1);
    EXPECT_TRUE(ClsJson::FromByteFlag(4).GetBoolean());
}

TEST(JsonFieldTest, DatesTravelAsText)
{
    ClsDateTime moment = ClsDateTime::FromParts(2021, 3, 4, 5, 6, 7);
    // A date and time travels as text with T and Z, and a bare day as YYYY-MM-DD; null dates
    // become JSON null.
    EXPECT_STREQ(ClsJson::FromDateTime(moment).GetString().CStr(), "2021-03-04T05:06:07Z");
    EXPECT_STREQ(ClsJson::FromDayNumber(moment.Day()).GetString().CStr(), "2021-03-04");
    ClsDate date;
    date.FromText("2020-02-29");
    EXPECT_STREQ(ClsJson::FromDate(date).GetString().CStr(), "2020-02-29");
    EXPECT_TRUE(ClsJson::FromDateTime(ClsDateTime()).IsNull());
    EXPECT_TRUE(ClsJson::FromDayNumber(ClsDayNumber()).IsNull());
    EXPECT_TRUE(ClsJson::FromDate(ClsDate()).IsNull());

    ClsDateTime readTime;
    JsonGetDateTime(readTime, ClsJson::FromDateTime(moment));
    EXPECT_TRUE(readTime.Equals(moment));
    // JsonGetDateTime also takes a real day count, where 36526.75 is 2000-01-01 18:00:00; a JSON
    // null clears the target.
    JsonGetDateTime(readTime, ClsJson::FromReal(36526.75));
    EXPECT_TRUE(readTime.Equals(ClsDateTime::FromParts(2000, 1, 1, 18, 0, 0)));
    JsonGetDateTime(readTime, ClsJson());
    EXPECT_TRUE(readTime.IsNull());

    ClsDayNumber day;
    JsonGetDayNumber(day, ClsJson::FromText("2000-01-01"));
    EXPECT_EQ(day.Raw(), 36526);
    JsonGetDayNumber(day, ClsJson());
    EXPECT_TRUE(day.IsNull());

    ClsDate readDate;
    JsonGetDate(readDate, ClsJson::FromText("2020-02-29"));
    EXPECT_EQ(readDate.day, 29);
    JsonGetDate(readDate, ClsJson::FromText("2020-02"));
    EXPECT_TRUE(readDate.IsEmpty());
}

// Member names are read once and shared by every member that has them; a
// member whose name is changed writes a copy of its own.
TEST(JsonReaderTest, MemberNamesAreSharedAcrossMembers)
{
    const std::string longName(100, 'k');
    ClsJson value = Parse("[{\"id\":1,'id2':2,\"i\\u0064\":3},{\"id\":4,\"id2\":5,\"" + longName + "\":6}]");
    const auto* first = value.ElementOrNull(0).GetObject().First();
    ASSERT_NE(first, nullptr);
    std::vector<const ClsString*> names;
    for (uint64_t i = 0; i < 2; i++)
        for (const auto* node = value.ElementOrNull(i).GetObject().First(); node;
             node = value.ElementOrNull(i).GetObject().Next(node))
            names.push_back(&node->key);
    ASSERT_EQ(names.size(), 5u); // "id" twice in the first object: the escaped one replaced it
    auto named = [&](uint64_t element, const char* name)
    {
        const ClsMap<ClsString, ClsJson>::Node* node = nullptr;
        EXPECT_TRUE(value.ElementOrNull(element).GetObject().Find(ClsString::FromText(name), node)) << name;
        return node;
    };
    // Equal CStr pointers show that both objects' keys use one shared buffer.
    EXPECT_EQ(named(0, "id")->key.CStr(), named(1, "id")->key.CStr());
    EXPECT_EQ(named(0, "id2")->key.CStr(), named(1, "id2")->key.CStr());
    EXPECT_EQ(named(0, "id")->value.GetInteger(), 3);
    EXPECT_EQ(named(1, longName.c_str())->value.GetInteger(), 6);
    ClsJson copy = value;
    // Keys are const inside the map; const_cast lets the test rename one in place and check that
    // the change gets a copy of its own, while the other object's key and the deep copy keep
    // "id2".
    auto* renamed = const_cast<ClsMap<ClsString, ClsJson>::Node*>(named(0, "id2"));
    renamed->key.AppendText("x");
    EXPECT_STREQ(renamed->key.CStr(), "id2x");
    EXPECT_STREQ(named(1, "id2")->key.CStr(), "id2");
    EXPECT_EQ(copy.ElementOrNull(0).MemberOrNull(ClsString::FromText("id2")).GetInteger(), 2);
}

// Each record's names are read as written, however like those of the record
// before them: a longer or shorter name, an escape, a line feed.
TEST(JsonReaderTest, NamesLikeThoseOfThePreviousRecordAreReadAsWritten)
{
    ClsJson value = Parse("[{\"id\":1,\"name\":2},{\"id\":3,\"names\":4},{\"id\":5,\"nam\":6},"
                          "{\"id\":7,\"na\\u006de\":8},{\"id\":9,\"name\":10}]");
    const struct
    {
        const char* name;
        int64_t value;
    } expected[] = {{"name", 2}, {"names", 4}, {"nam", 6}, {"name", 8}, {"name", 10}};
    ASSERT_EQ(value.Count(), std::size(expected));
    for (uint64_t i = 0; i < value.Count(); i++)
    {
        const ClsJson& record = value.ElementOrNull(i);
        EXPECT_EQ(record.GetObject().Count(), 2u) << i;
        EXPECT_EQ(record.MemberOrNull(ClsString::FromText(expected[i].name)).GetInteger(), expected[i].value) << i;
    }
    EXPECT_STREQ(ParseError("[{\"id\":1,\"name\":2},{\"id\":3,\"na\nme\":4,\n x}]").CStr(),
                 "Error: invalid Json (line 3)");
}

// A repeated key is read into the member it repeats: an object replacing a
// grown object keeps its bucket array, as when it is written in place.
TEST(JsonReaderTest, RepeatedKeysReadIntoTheSameMember)
{
    ClsJson value = Parse("{\"a\":{\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":9},"
                          "\"b\":[1],\"a\":{\"x\":1,\"y\":2},\"b\":'t'}");
    const ClsJson& a = value.MemberOrNull(ClsString::FromText("a"));
    EXPECT_EQ(a.GetObject().BucketCount(), 16u);
    EXPECT_EQ(Text(a), "{\"x\":1,\"y\":2}");
    EXPECT_EQ(Text(value.MemberOrNull(ClsString::FromText("b"))), "\"t\"");
    // b's second value, a single-quoted string, replaces the array, and the object still holds
    // only a and b.
    EXPECT_EQ(value.GetObject().Count(), 2u);
    // Reading the repeated value again leaves the lines counted once.
    EXPECT_STREQ(ParseError("{\"a\":1,\n\"a\":\n[2,\n3],\n\"b\": x}").CStr(), "Error: invalid Json (line 5)");
}

// The reader sizes an array to its elements; growing it afterwards, by an
// element, a size or a copy, works as on any array.
TEST(JsonValueTest, ArraysReadFromTextGrowLikeAnyOther)
{
    ClsJson grown = Parse("[1,2,3]");
    grown.Element(3) = ClsJson::FromInt64(4);
    EXPECT_EQ(Text(grown), "[1,2,3,4]");
    ClsJson resized = Parse("[1,2,3,4,5]");
    ASSERT_TRUE(resized.SetArraySize(7));
    EXPECT_EQ(Text(resized), "[1,2,3,4,5,null,null]");
    ClsJson assigned = Parse("[1,2,3]");
    const ClsJson source = Parse("[5,6,7,8]");
    assigned = source;
    EXPECT_EQ(Text(assigned), "[5,6,7,8]");
}

// Elements are read into the array itself, whose block is cut to their
// count at the closing bracket: a reply holds many arrays, nested and read
// again under a repeated key.
TEST(JsonReaderTest, ArraysReadFromTextHoldExactlyTheirElements)
{
    for (const uint64_t count : {1u, 3u, 5u, 8u, 1000u, 1025u})
    {
        std::string text = "{\"a\":[0],\"a\":[[";
        for (uint64_t i = 0; i < count; i++)
            text += (i ? ",[" : "[") + std::to_string(i) + "]";
        text += "]]}";
        const ClsJson value = Parse(text);
        const ClsArray<ClsJson>& outer = value.MemberOrNull(ClsString::FromText("a")).GetArray();
        ASSERT_EQ(outer.count, 1u);
        const ClsArray<ClsJson>& elements = outer.items[0].GetArray();
        ASSERT_EQ(elements.count, count);
        // The repeated "a" drops its first [0]; each array's usable block must equal count ClsJson
        // values, which leaves no spare room from growth.
        EXPECT_EQ(malloc_usable_size(elements.items), count * sizeof(ClsJson)) << count;
        EXPECT_EQ(malloc_usable_size(elements.items[count - 1].GetArray().items), sizeof(ClsJson));
        EXPECT_EQ(elements.items[count - 1].ElementOrNull(0).GetInteger(), static_cast<int64_t>(count - 1));
    }
}

// Values swapped in and out of the members of a grown object leave every
// member where its bucket says, so walks and lookups still find them all.
TEST(JsonValueTest, SwappingMemberValuesKeepsTheObjectWhole)
{
    ClsJson object;
    for (int i = 0; i < 40; i++)
        object.Member(ClsString::FromText(std::to_string(i).c_str())) = ClsJson::FromInt64(i);
    for (int i = 0; i < 40; i++)
    {
        ClsJson replacement = i % 2 ? Parse("{\"n\":[" + std::to_string(i) + "]}") : ClsJson::FromText("s");
        // Odd members get objects and even ones strings through SetMember and are then moved out
        // and back; afterwards a walk must visit all 40 members and each lookup must find its new
        // type.
        object.SetMember(ClsString::FromText(std::to_string(i).c_str()), replacement);
        EXPECT_EQ(replacement.GetInteger(), i);
        ClsJson moved(std::move(object.Member(ClsString::FromText(std::to_string(i).c_str()))));
        object.Member(ClsString::FromText(std::to_string(i).c_str())) = std::move(moved);
    }
    uint64_t walked = 0;
    for (const auto* node = object.GetObject().First(); node; node = object.GetObject().Next(node))
        walked++;
    EXPECT_EQ(walked, 40u);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(object.MemberOrNull(ClsString::FromText(std::to_string(i).c_str())).GetType(),
                  i % 2 ? ClsJson::typeObject : ClsJson::typeString)
            << i;
}

// Copies, moves and members taken out of a parsed document own their values:
// each outlives the others and changes none of them.
TEST(JsonValueTest, DocumentsCopiedMovedAndTakenApartStayIndependent)
{
    const std::string text = "[{\"id\":1,\"sections\":[{\"name\":\"A\"},{\"name\":\"B\"}],\"title\":\"x\"},"
                             "{\"id\":2,\"states\":{\"k\":[1,2,3]}}]";
    // The document lives on the heap so that reset frees it while copy, taken and moved are still
    // in use; none of them may point into it.
    auto document = std::make_unique<ClsJson>(Parse(text));
    ClsJson copy = *document;
    ClsJson taken;
    // Swap takes states out of the document and leaves a null in its place.
    taken.Swap(document->Element(1).Member(ClsString::FromText("states")));
    ClsJson moved(std::move(document->Element(0)));
    document.reset();
    EXPECT_EQ(Text(copy), Text(Parse(text)));
    EXPECT_EQ(Text(taken), "{\"k\":[1,2,3]}");
    moved.Member(ClsString::FromText("sections")).Element(0).Member(ClsString::FromText("name")) =
        ClsJson::FromText("C");
    EXPECT_TRUE(moved.Equals(Parse("{\"id\":1,\"sections\":[{\"name\":\"C\"},{\"name\":\"B\"}],\"title\":\"x\"}")));
    EXPECT_TRUE(copy.ElementOrNull(0).Equals(Parse(text).ElementOrNull(0)));
}

// An object whose member names were chosen to share one plain hash is read
// into short chains like any other: each member is found in a few steps.
TEST(JsonReaderTest, MemberNamesChosenToShareAHashSpreadOverTheBuckets)
{
    constexpr int count = 10000;
    // Names too long to be kept for the program's life: short ones would fill
    // the process's table of kept names, and a test run after this one could
    // no longer see its names shared. A common prefix keeps the plain hashes equal.
    std::vector<std::string> names = CollidingTexts(count);
    for (std::string& name : names)
        name.insert(0, 40, 'p');
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"" : "\"") + names[i] + "\":" + std::to_string(i);
    text += "}";
    const ClsJson value = Parse(text);
    ASSERT_EQ(value.GetObject().Count(), uint64_t(count));
    // With 10,000 members that share one plain hash, a longest chain of at most 32 shows the
    // buckets do not rest on that hash alone; every 97th name is looked up to check it is still
    // found.
    EXPECT_LE(LongestChain(value.GetObject()), 32u);
    for (int i = 0; i < count; i += 97)
        EXPECT_EQ(value.MemberOrNull(ClsString::FromText(names[i].c_str())).ToInt64(), i);
}
