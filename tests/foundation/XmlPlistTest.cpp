/*
 * Tests ClsXml::ReadPlist, which turns a parsed property-list tree into ClsVariant values. Each
 * case parses text with ClsXmlReader into a Document node, then reads the document's first child
 * into a variant that starts at a value the caller chooses, so a test can tell an untouched value
 * from a written one. The cases pin how scalars, references and CDATA are read, what a failure
 * keeps, which nodes are skipped or leave the value alone, the refusal of a too-deep tree, and
 * that dictionaries with many or colliding text keys still find every entry.
 */
#include "foundation/CollidingKeys.h"
#include "foundation/Variant.h"
#include "foundation/Xml.h"
#include "foundation/XmlReader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Result of one read: ok is what ReadPlist returned, or true when the parsed document had no child
// to read, and value is the variant after the read, which begins as the caller's start value and
// may hold a partial result after a failure.
struct Read
{
    bool ok;
    ClsVariant value;
};

// Parses text and reads the property list from the document's first child,
// as the background chooser does.
Read ReadText(const std::string& text, ClsVariant start = ClsVariant())
{
    // The reader fills a Document node; the first thing in the text, usually the plist root
    // element, becomes its first child.
    ClsXml root(ClsXml::Document, ClsString());
    ClsString error;
    ClsXmlReader reader;
    // A parse error is recorded as a test failure but does not stop the read, so the case still
    // checks what ReadPlist makes of the tree the reader built.
    EXPECT_TRUE(reader.Parse(ClsString::FromText(text.c_str()), &root, error)) << error.CStr();
    // ok starts true so a document with no child counts as a successful read that leaves the start
    // value untouched.
    Read read{true, std::move(start)};
    // ReadPlist writes into read.value in place, so on failure whatever it had already stored
    // stays there for the tests to inspect.
    if (root.FirstChild() != nullptr) read.ok = root.FirstChild()->ReadPlist(read.value);
    return read;
}

// Compares values as text: strings give themselves and integers their decimal form, so an integer
// 5 compares equal to "5".
std::string Str(const ClsVariant& value)
{
    return value.ToString().CStr();
}

// Looks a key up as a text variant, the form in which key elements are read.
const ClsVariant& Get(const ClsVariant& dictionary, const char* key)
{
    return dictionary.Lookup(ClsVariant::FromText(key));
}
} // namespace

// A dictionary holding an integer and an array checks that nesting is followed and that integer
// and boolean elements keep their own types instead of being read as text.
TEST(XmlPlistTest, ReadsNestedDictionariesAndArrays)
{
    const Read read = ReadText("<plist><dict><key>a</key><integer>5</integer><key>b</key>"
                               "<array><string>x</string><true/></array></dict></plist>");
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.value.GetType(), ClsVariant::typeDictionary);
    EXPECT_EQ(Get(read.value, "a").GetType(), ClsVariant::typeInteger);
    EXPECT_EQ(Get(read.value, "a").ToInt(), 5);
    const ClsVariant& b = Get(read.value, "b");
    ASSERT_EQ(b.GetType(), ClsVariant::typeArray);
    EXPECT_EQ(Str(b.ElementOrNull(0)), "x");
    EXPECT_EQ(b.ElementOrNull(1).GetType(), ClsVariant::typeBoolean);
    EXPECT_TRUE(b.ElementOrNull(1).ToBool());
}

TEST(XmlPlistTest, ScalarsReadAsTheirTypes)
{
    // Each row gives a lone top-level element, whether ReadPlist succeeds, the type it leaves and,
    // when not null, the expected value as text.
    const struct
    {
        const char* text;
        bool ok;
        // Type of the value after the read; failing rows expect null because the value starts null
        // and the failure comes before anything is stored.
        int32_t type;
        const char* value; // as text, when ok
    } cases[] = {
        {"<string>Tom &amp; Jerry</string>", true, ClsVariant::typeString, "Tom & Jerry"},
        {"<string>&quot;&apos;&lt;&gt;</string>", true, ClsVariant::typeString, "\"'<>"},
        {"<string>a&#38;b&#x26;c&#xE9;</string>", true, ClsVariant::typeString, "a&b&c\xC3\xA9"},
        {"<string>a&#0;b&#xD800;c</string>", true, ClsVariant::typeString, "abc"},
        {"<string/>", true, ClsVariant::typeString, ""},
        {"<string>Sea &amp; &#x2600;</string>", true, ClsVariant::typeString, "Sea & \xE2\x98\x80"},
        {"<string> </string>", true, ClsVariant::typeString, " "},
        {"<integer> </integer>", true, ClsVariant::typeInteger, "0"},
        {"<string><![CDATA[x]]></string>", true, ClsVariant::typeString, "x"},
        {"<string><![CDATA[a<b>&amp;]]></string>", true, ClsVariant::typeString, "a<b>&amp;"},
        {"<string>Tom <![CDATA[&]]> Jerry</string>", true, ClsVariant::typeString, "Tom & Jerry"},
        {"<string><![CDATA[]]></string>", true, ClsVariant::typeString, ""},
        {"<string><![CDATA[x]]><b/></string>", false, ClsVariant::typeNull, nullptr},
        {"<integer><![CDATA[42]]></integer>", true, ClsVariant::typeInteger, "42"},
        {"<real> <![CDATA[2.5]]> </real>", true, ClsVariant::typeReal, "2.5"},
        {"<integer><![CDATA[x]]></integer>", false, ClsVariant::typeNull, nullptr},
        {"<integer> 42 </integer>", true, ClsVariant::typeInteger, "42"},
        {"<integer>4x</integer>", true, ClsVariant::typeInteger, "4"},
        {"<integer>-7</integer>", true, ClsVariant::typeInteger, "-7"},
        {"<integer>x</integer>", false, ClsVariant::typeNull, nullptr},
        {"<integer/>", true, ClsVariant::typeInteger, "0"},
        {"<real>1.5</real>", true, ClsVariant::typeReal, "1.5"},
        {"<real/>", true, ClsVariant::typeReal, "0"},
        {"<real>pi</real>", false, ClsVariant::typeNull, nullptr},
        {"<false/>", true, ClsVariant::typeBoolean, nullptr},
        {"<data>eQ==</data>", true, ClsVariant::typeNull, nullptr},
    };
    // The rows pin these rules: named, decimal and hex references are decoded and references to
    // code point 0 or to a surrogate are dropped; CDATA is kept verbatim, even "&amp;", and joins
    // the text around it; an element inside a string fails; numbers take their leading numeric
    // part, so "4x" reads 4, and fail with no digits; empty or blank integers and reals read 0;
    // and data succeeds while leaving the value null.
    for (const auto& c : cases)
    {
        const Read read = ReadText(c.text);
        EXPECT_EQ(read.ok, c.ok) << c.text;
        EXPECT_EQ(read.value.GetType(), c.type) << c.text;
        // Rows with no expected text skip the value check: the failures, the boolean row and the
        // data row.
        if (c.value == nullptr) continue;
        // Reals are compared as numbers with EXPECT_DOUBLE_EQ, which tolerates rounding in the
        // last bits, instead of as text.
        if (c.type == ClsVariant::typeReal)
            EXPECT_DOUBLE_EQ(read.value.ToReal(), std::stod(c.value)) << c.text;
        else
            EXPECT_EQ(Str(read.value), c.value) << c.text;
    }
}

// 2147483647 is the largest 32-bit integer and stays typeInteger; the two values just past the
// 32-bit range, above and below, are checked only through ToReal, so they must come through
// exactly whatever type carries them.
TEST(XmlPlistTest, IntegersBeyondThirtyTwoBitsKeepTheirValue)
{
    const Read read = ReadText("<array><integer>2147483647</integer><integer>4294967296</integer>"
                               "<integer>-2147483649</integer></array>");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.value.ElementOrNull(0).GetType(), ClsVariant::typeInteger);
    EXPECT_EQ(read.value.ElementOrNull(0).ToInt(), INT32_MAX);
    EXPECT_EQ(read.value.ElementOrNull(1).ToReal(), 4294967296.0);
    EXPECT_EQ(read.value.ElementOrNull(2).ToReal(), -2147483649.0);
}

// A dictionary fails when a key has no value, a key is empty, or a value has no key; a failure
// keeps the entries stored before it, and a key seen twice keeps one entry holding the later
// value.
TEST(XmlPlistTest, MalformedDictionariesFailAndKeepWhatWasRead)
{
    EXPECT_FALSE(ReadText("<dict><key>a</key></dict>").ok);
    EXPECT_FALSE(ReadText("<dict><key/><string>x</string></dict>").ok);
    EXPECT_FALSE(ReadText("<dict><string>x</string><string>y</string></dict>").ok);

    const Read partial = ReadText("<dict><key>a</key><string>1</string><key>b</key><unknown/></dict>");
    EXPECT_FALSE(partial.ok);
    EXPECT_EQ(Str(Get(partial.value, "a")), "1");

    const Read repeated =
        ReadText("<dict><key>a</key><string>1</string><key>a</key><string>2</string></dict>");
    ASSERT_TRUE(repeated.ok);
    // Called on a copy because repeated is const; a count of 1 shows the second "a" replaced the
    // first instead of adding an entry.
    EXPECT_EQ(ClsVariant(repeated.value).AsDictionary().Count(), 1u);
    EXPECT_EQ(Str(Get(repeated.value, "a")), "2");
}

// Reading stops at the unknown element: x before it is kept and z after it is never read, so the
// array holds exactly one element.
TEST(XmlPlistTest, AFailedArrayKeepsTheElementsBefore)
{
    const Read read = ReadText("<array><string>x</string><unknown>y</unknown><string>z</string></array>");
    EXPECT_FALSE(read.ok);
    ASSERT_EQ(read.value.GetType(), ClsVariant::typeArray);
    EXPECT_EQ(read.value.ArrayView().count, 1u);
    EXPECT_EQ(Str(read.value.ElementOrNull(0)), "x");
}

// ReadPlist on a node that is not an element, here the leading comment, succeeds and leaves the
// start value alone; empty dictionaries and arrays also leave it unchanged, so with the default
// start they read as null, and a plist holding only a comment keeps the start value 3.
TEST(XmlPlistTest, EmptyContainersAndNonElementsLeaveTheValueAlone)
{
    const Read leadingComment = ReadText("<!-- catalogue --><plist><string>x</string></plist>",
                                         ClsVariant::FromText("kept"));
    EXPECT_TRUE(leadingComment.ok);
    EXPECT_EQ(Str(leadingComment.value), "kept");

    EXPECT_EQ(ReadText("<dict/>").value.GetType(), ClsVariant::typeNull);
    EXPECT_EQ(ReadText("<array></array>").value.GetType(), ClsVariant::typeNull);
    EXPECT_EQ(ReadText("<plist><!-- none --></plist>", ClsVariant::FromInt(3)).value.ToInt(), 3);
}

// The catalogue with XML declaration, document type, indentation and tabs: the nested colour
// dictionaries mix integers and a real, and the empty array reads as null, as empty containers do.
TEST(XmlPlistTest, ReadsTheBackgroundsCatalogueAsWritten)
{
    const Read read = ReadText(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>backgrounds</key>
	<array>
		<dict>
			<key>link</key>
			<string>Sunrise/</string>
			<key>ColourFrom</key>
			<dict><key>Red</key><integer>12</integer><key>Green</key><integer>34</integer><key>Blue</key><integer>56</integer></dict>
			<key>ColourTo</key>
			<dict><key>Red</key><real>0.5</real><key>Green</key><integer>0</integer><key>Blue</key><integer>255</integer></dict>
			<key>Picture</key>
			<string>Sunrise.jpg</string>
			<key>PictureSmall</key>
			<string>SunriseSmall.jpg</string>
			<key>video</key>
			<string>Sunrise.webm</string>
			<key>videoSmall</key>
			<string>SunriseSmall.webm</string>
		</dict>
	</array>
	<key>backgroundsSubscribed</key>
	<array/>
</dict>
</plist>
)");
    ASSERT_TRUE(read.ok);
    // ElementOrNull(0) gives the first entry of the backgrounds array, a dictionary of names,
    // colours and files.
    const ClsVariant& entry = Get(read.value, "backgrounds").ElementOrNull(0);
    EXPECT_EQ(Str(Get(entry, "link")), "Sunrise/");
    EXPECT_EQ(Get(Get(entry, "ColourFrom"), "Green").ToInt(), 34);
    EXPECT_DOUBLE_EQ(Get(Get(entry, "ColourTo"), "Red").ToReal(), 0.5);
    EXPECT_EQ(Str(Get(entry, "Picture")), "Sunrise.jpg");
    EXPECT_EQ(Str(Get(entry, "PictureSmall")), "SunriseSmall.jpg");
    EXPECT_EQ(Str(Get(entry, "video")), "Sunrise.webm");
    EXPECT_EQ(Str(Get(entry, "videoSmall")), "SunriseSmall.webm");
    EXPECT_EQ(Get(read.value, "backgroundsSubscribed").GetType(), ClsVariant::typeNull);
}

// The tree is built by hand, 100001 nested arrays, because the reader itself refuses text nested
// that deep; ReadPlist must refuse it by returning false.
TEST(XmlPlistTest, ATreeDeeperThanTheReaderAllowsIsRefused)
{
    // The root is an element, not a document, so ReadPlist is called on it directly instead of
    // through ReadText.
    ClsXml root(ClsXml::Element, ClsString::FromText("array"));
    ClsXml* node = &root;
    // Each new array becomes the only child of the one made before it, giving one straight chain.
    for (int32_t i = 0; i < 100000; ++i)
    {
        auto* child = new ClsXml(ClsXml::Element, ClsString::FromText("array"));
        node->AppendChild(child);
        node = child;
    }
    ClsVariant value;
    EXPECT_FALSE(root.ReadPlist(value));
}

// A catalogue's names may carry references, and a value of a kind the
// catalogue does not use leaves out that value, not the whole list.
TEST(XmlPlistTest, KeysReadTheirReferencesAndUnusedKindsAreLeftOut)
{
    const Read read = ReadText("<plist><dict><key>Tom &amp; Jerry</key><string>x</string>"
                               "<key>when</key><date>2024-01-01T00:00:00Z</date>"
                               "<key>list</key><array><data>eQ==</data><string>&#x41;</string></array>"
                               "<key>caf&#233;</key><integer>1</integer></dict></plist>");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(Str(Get(read.value, "Tom & Jerry")), "x");
    // A date is a kind left out: its key reads as null and the dictionary still succeeds.
    EXPECT_EQ(Get(read.value, "when").GetType(), ClsVariant::typeNull);
    const ClsVariant& list = Get(read.value, "list");
    ASSERT_EQ(list.GetType(), ClsVariant::typeArray);
    // The data element produced no element at all, so the string after it is element 0, not
    // element 1.
    EXPECT_EQ(Str(list.ElementOrNull(0)), "A");
    EXPECT_EQ(Get(read.value, "caf\xC3\xA9").ToInt(), 1);
}

// Comments, processing instructions and layout between the entries of a
// dictionary or an array are not values.
TEST(XmlPlistTest, CommentsAndInstructionsBetweenEntriesAreSkipped)
{
    const Read read = ReadText("<plist><dict><!-- first --><key>a</key><?note x?><string>1</string>\n"
                               "<!-- then --><key>b</key><array><!-- none yet --><string>x</string><?p?>"
                               "</array>\n</dict></plist>");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(Str(Get(read.value, "a")), "1");
    const ClsVariant& b = Get(read.value, "b");
    ASSERT_EQ(b.GetType(), ClsVariant::typeArray);
    // A count of 1 shows the comment and instruction inside the array added no elements.
    EXPECT_EQ(b.ArrayView().count, 1u);
    EXPECT_EQ(Str(b.ElementOrNull(0)), "x");
}

// Inside a text, comments and processing instructions are not part of it.
TEST(XmlPlistTest, CommentsAndInstructionsInsideTextsAreSkipped)
{
    const Read read = ReadText("<plist><dict><key>na<!-- c -->me</key><string>Blue<?p x?> sky<!---->"
                               "</string><key><?p?>list</key><array><string><!-- only --></string></array>"
                               "</dict></plist>");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(Str(Get(read.value, "name")), "Blue sky");
    const ClsVariant& list = Get(read.value, "list");
    ASSERT_EQ(list.GetType(), ClsVariant::typeArray);
    // A string holding only a comment still reads as an empty string, not as null.
    EXPECT_EQ(list.ElementOrNull(0).GetType(), ClsVariant::typeString);
    EXPECT_EQ(Str(list.ElementOrNull(0)), "");
}

// A CDATA section is text written another way, in a name as in a value.
TEST(XmlPlistTest, CDataInKeysAndStringsIsText)
{
    const Read read = ReadText("<plist><dict><key><![CDATA[Tom & Jerry]]></key><string>x</string>"
                               "<key>pic<![CDATA[ture]]></key><string><![CDATA[Sea <1>.jpg]]></string>"
                               "</dict></plist>");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(Str(Get(read.value, "Tom & Jerry")), "x");
    // "pic" and the CDATA "ture" join into one key, and the CDATA value keeps its angle brackets.
    EXPECT_EQ(Str(Get(read.value, "picture")), "Sea <1>.jpg");
}

TEST(XmlPlistTest, ACatalogueWithAByteOrderMarkReads)
{
    // The byte-order mark comes before the declaration, and the reader accepts the declaration
    // there.
    const Read read = ReadText("\xEF\xBB\xBF<?xml version=\"1.0\"?><plist><dict><key>k</key>"
                               "<string>v</string></dict></plist>");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(Str(Get(read.value, "k")), "v");
}

// Text keys spread over the buckets: every one of many is found again.
TEST(XmlPlistTest, ManyTextKeysAreEachFound)
{
    // 2000 distinct keys, k0 to k1999, each mapped to its own number; the count proves none
    // overwrote another.
    std::string text = "<dict>";
    for (int i = 0; i < 2000; ++i)
        text += "<key>k" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>";
    text += "</dict>";
    const Read read = ReadText(text);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(ClsVariant(read.value).AsDictionary().Count(), 2000u);
    // Every 97th key, 21 in all from k0 to k1940, is looked up again.
    for (int i = 0; i < 2000; i += 97)
        EXPECT_EQ(Get(read.value, ("k" + std::to_string(i)).c_str()).ToInt(), i);
}

// A catalogue whose keys were chosen to share one plain hash, as texts or as
// numbers 65,536 apart, is read into short chains like any other.
TEST(XmlPlistTest, KeysChosenToShareAHashSpreadOverTheBuckets)
{
    // CollidingTexts and CollidingNumbers supply the keys; numbers are written into the text in
    // decimal, so both passes look keys up as text.
    constexpr int count = 10000;
    const std::vector<std::string> texts = CollidingTexts(count);
    const std::vector<int32_t> numbers = CollidingNumbers(count);
    for (const bool byNumber : {false, true})
    {
        // Names the pass in any failure message.
        SCOPED_TRACE(byNumber ? "numbers" : "texts");
        std::string text = "<plist><dict>";
        for (int i = 0; i < count; ++i)
            text += "<key>" + (byNumber ? std::to_string(numbers[i]) : texts[i]) + "</key><integer>" +
                    std::to_string(i) + "</integer>";
        text += "</dict></plist>";
        Read read = ReadText(text);
        ASSERT_TRUE(read.ok);
        const ClsMap<ClsVariant, ClsVariant>& dictionary = read.value.AsDictionary();
        // The count shows all 10000 keys stayed distinct entries.
        ASSERT_EQ(dictionary.Count(), uint64_t(count));
        // LongestChain measures the longest bucket chain; the bound of 32 fails if the chosen keys
        // piled into one chain.
        EXPECT_LE(LongestChain(dictionary), 32u);
        // Spot-checks 104 keys, indices 0 to 9991, against the index they were written with.
        for (int i = 0; i < count; i += 97)
            EXPECT_EQ(Get(read.value, byNumber ? std::to_string(numbers[i]).c_str() : texts[i].c_str()).ToInt(), i);
    }
}
