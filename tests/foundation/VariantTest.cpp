/*
 * Pins down how ClsVariant converts, compares, copies and grows into arrays and dictionaries,
 * mostly through tables of a value and its expected results. Small helpers build booleans, moments
 * on 1 January 2000, arrays and text, so each row can state its value in one expression. Some
 * checks compare addresses against ClsVariant::SharedNull, because missing elements and keys are
 * expected to come back as that single shared null rather than as a new value.
 */
#include "foundation/Variant.h"

#include <gtest/gtest.h>

#include <set>

#include <cmath>
#include <limits>

namespace
{
ClsVariant Bool(bool value)
{
    ClsVariant variant;
    variant.SetBool(value);
    return variant;
}

// The date is fixed so that only the time of day differs between moments; an array of them can
// then be ordered by the hour.
ClsVariant Moment(uint16_t hour, uint16_t minute, uint16_t second)
{
    ClsVariant variant;
    variant.SetDateTime(ClsDateTime::FromParts(2000, 1, 1, hour, minute, second));
    return variant;
}

ClsVariant Array(std::initializer_list<ClsVariant> elements)
{
    ClsVariant variant;
    for (const ClsVariant& element : elements)
        variant.Append(element);
    return variant;
}

ClsVariant Text(const char* text)
{
    return ClsVariant::FromText(text);
}
} // namespace

// One value with the result each of ToInt, ToReal, ToBool and ToString should give; name labels
// the failure.
struct ConversionRow
{
    const char* name;
    ClsVariant value;
    int32_t integer;
    double real;
    bool flag;
    const char* text;
};

TEST(VariantTest, ConvertsEachTypeByItsRow)
{
    ClsVariant dictionary;
    dictionary.SetEntry(Text("a"), ClsVariant::FromInt(1));
    // Worked cases: -2.75 truncates to -2, and 0.5 to 0 while still reading true; 1e30 and the
    // text 99999999999 clamp to the int32 maximum; text reads its leading digits, so 12abc gives
    // 12; text truth is not numeric, so 0, abc and YES are true while No and empty are false; an
    // array sums to 6 and prints comma-joined; a dictionary prints key:value and reads as 0 and
    // false.
    const ConversionRow rows[] = {
        {"null", ClsVariant(), 0, 0, false, ""},
        {"integer", ClsVariant::FromInt(5), 5, 5, true, "5"},
        {"integer 0", ClsVariant::FromInt(0), 0, 0, false, "0"},
        {"real", ClsVariant::FromReal(-2.75), -2, -2.75, true, "-2.750000"},
        {"real half", ClsVariant::FromReal(0.5), 0, 0.5, true, "0.500000"},
        {"real NaN", ClsVariant::FromReal(std::nan("")), 0, std::nan(""), true, "nan"},
        {"real huge", ClsVariant::FromReal(1e30), std::numeric_limits<int32_t>::max(), 1e30, true,
         "1000000000000000019884624838656.000000"},
        {"true", Bool(true), 1, 1, true, "TRUE"},
        {"false", Bool(false), 0, 0, false, "FALSE"},
        {"text 12abc", Text("12abc"), 12, 12, true, "12abc"},
        {"text abc", Text("abc"), 0, 0, true, "abc"},
        {"text YES", Text("YES"), 0, 0, true, "YES"},
        {"text No", Text("No"), 0, 0, false, "No"},
        {"text 0", Text("0"), 0, 0, true, "0"},
        {"text empty", Text(""), 0, 0, false, ""},
        {"text beyond 32 bits", Text("99999999999"), std::numeric_limits<int32_t>::max(), 99999999999.0, true,
         "99999999999"},
        {"array", Array({ClsVariant::FromInt(1), ClsVariant::FromInt(2), ClsVariant::FromInt(3)}), 6, 6, true,
         "1,2,3"},
        {"array of false", Array({Bool(false)}), 0, 0, false, "FALSE"},
        {"dictionary", dictionary, 0, 0, false, "a:1"},
    };
    for (const ConversionRow& row : rows)
    {
        EXPECT_EQ(row.value.ToInt(), row.integer) << row.name;
        // NaN never equals itself, so EXPECT_EQ would fail here; only NaN-ness is checked.
        if (std::isnan(row.real))
            EXPECT_TRUE(std::isnan(row.value.ToReal())) << row.name;
        else
            EXPECT_EQ(row.value.ToReal(), row.real) << row.name;
        EXPECT_EQ(row.value.ToBool(), row.flag) << row.name;
        EXPECT_STREQ(row.value.ToString().CStr(), row.text) << row.name;
    }
}

TEST(VariantTest, DateTimesConvertToDaysAndText)
{
    ClsVariant midnight = Moment(0, 0, 0);
    ClsVariant morning = Moment(8, 30, 0);
    // A midnight moment prints the date alone, and any other time adds hh:mm:ss.
    EXPECT_STREQ(midnight.ToString().CStr(), "01/01/2000");
    EXPECT_STREQ(morning.ToString().CStr(), "01/01/2000 08:30:00");
    EXPECT_EQ(morning.ToInt(), 36526);
    // 08:30 is 8.5 hours, that is 8.5/24 of a day, added as a fraction to the day number 36526.
    EXPECT_DOUBLE_EQ(morning.ToReal(), 36526 + 8.5 / 24);
    EXPECT_TRUE(morning.ToBool());
    EXPECT_FALSE(ClsVariant().ToDateTime().NotEquals(ClsDateTime()));
    // The fraction .75 of a day is 18 hours, so 36526.75 reads back as 18:00:00 on the same day.
    EXPECT_TRUE(ClsVariant::FromReal(36526.75).ToDateTime().Equals(ClsDateTime::FromParts(2000, 1, 1, 18, 0, 0)));
    EXPECT_TRUE(ClsVariant::FromInt(36526).ToDateTime().Equals(midnight.ToDateTime()));
    // A boolean has no date reading and gives a null date.
    EXPECT_TRUE(Bool(true).ToDateTime().IsNull());
}

TEST(VariantTest, TextReadsAsADateTimeFieldByField)
{
    // Fraction and zone are ignored, missing hour fields become zero, and year-month alone, year
    // 0, five-digit years and words all give the default date.
    const struct
    {
        const char* text;
        ClsDateTime expected;
    } cases[] = {
        {"2021-03-04T05:06:07.123Z", ClsDateTime::FromParts(2021, 3, 4, 5, 6, 7)},
        {"2021-03-04T05", ClsDateTime::FromParts(2021, 3, 4, 5, 0, 0)},
        {"2021-03-04", ClsDateTime::FromParts(2021, 3, 4, 0, 0, 0)},
        {"2021-03", ClsDateTime()},
        {"0000-01-01", ClsDateTime()},
        {"99999-01-01", ClsDateTime()},
        {"today", ClsDateTime()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Text(c.text).ToDateTime().Equals(c.expected)) << c.text;
}

TEST(VariantTest, LatestDateOfAnArray)
{
    // The array's date is its latest element, 9:00 here, not its first; an empty array gives a
    // null date.
    ClsVariant dates = Array({Moment(8, 0, 0), Moment(9, 0, 0), Moment(7, 0, 0)});
    EXPECT_TRUE(dates.ToDateTime().Equals(Moment(9, 0, 0).ToDateTime()));
    EXPECT_TRUE(Array({}).ToDateTime().IsNull());
}

TEST(VariantTest, ArrayViewOfAPlainValueHoldsACopyOfIt)
{
    ClsVariant seven = ClsVariant::FromInt(7);
    // Repeated views must each see the 7, and the variant itself must stay an integer afterwards.
    for (int i = 0; i < 3; i++)
    {
        ClsArray<ClsVariant> view = seven.ArrayView();
        ASSERT_EQ(view.count, 1u);
        EXPECT_EQ(view.items[0].ToInt(), 7);
    }
    EXPECT_EQ(seven.GetType(), ClsVariant::typeInteger);
    EXPECT_EQ(seven.ElementOrNull(0).ToInt(), 7);
    // Index 1 is past the single element, so the shared null comes back, checked by address.
    EXPECT_EQ(&seven.ElementOrNull(1), &ClsVariant::SharedNull());
    EXPECT_EQ(ClsVariant().ArrayView().count, 0u);
}

TEST(VariantTest, ElementGrowsAnArrayWithNulls)
{
    ClsVariant value = Array({ClsVariant::FromInt(7)});
    // Element(2) on a one-element array grows it to three, filling index 1 with null.
    value.Element(2).SetInt(9);
    ASSERT_EQ(value.AsArray().count, 3u);
    EXPECT_EQ(value.ElementOrNull(1).GetType(), ClsVariant::typeNull);
    EXPECT_EQ(value.ElementOrNull(2).ToInt(), 9);
    // On a plain value, index 0 reads the value itself.
    EXPECT_EQ(ClsVariant::FromInt(5).Element(0).ToInt(), 5);
}

TEST(VariantTest, AppendAndSetEntryMakeContainers)
{
    ClsVariant value = Text("x");
    // Append on text makes an array holding only the new element; the text x is gone, so it prints
    // 1.
    value.Append(ClsVariant::FromInt(1));
    EXPECT_EQ(value.GetType(), ClsVariant::typeArray);
    EXPECT_STREQ(value.ToString().CStr(), "1");
    value.SetEntry(Text("k"), Text("v"));
    // Setting k twice keeps one entry with the later value, as the printed k:w shows.
    value.SetEntry(Text("k"), Text("w"));
    EXPECT_EQ(value.GetType(), ClsVariant::typeDictionary);
    EXPECT_STREQ(value.ToString().CStr(), "k:w");
}

TEST(VariantTest, DictionaryFindsWordAndNumberKeys)
{
    ClsVariant dictionary;
    for (const char* key : {"title", "name", "12"})
        dictionary.SetEntry(Text(key), Text(key));
    for (const char* key : {"title", "name", "12"})
        EXPECT_STREQ(dictionary.Lookup(Text(key)).ToString().CStr(), key);
    const auto& map = dictionary.AsDictionary();
    // A key written as a number sits where the number does; words spread
    // over the buckets by their letters, where their number, 0, would put
    // them all in one.
    EXPECT_EQ(map.BucketOf(Text("12")), map.BucketOf(ClsVariant::FromInt(12)));
    // Eight different words landing in more than one bucket shows that words are not all hashed
    // alike.
    std::set<uint64_t> buckets;
    for (const char* word : {"title", "name", "artist", "key", "tempo", "album", "author", "year"})
        buckets.insert(map.BucketOf(Text(word)));
    EXPECT_GT(buckets.size(), 1u);
    // An integer key finds the entry stored under the text 12.
    EXPECT_STREQ(dictionary.Lookup(ClsVariant::FromInt(12)).ToString().CStr(), "12");
    const ClsVariant& missing = dictionary.Lookup(Text("absent"));
    EXPECT_EQ(&missing, &ClsVariant::SharedNull());
    EXPECT_EQ(missing.ToInt(), 0);
    EXPECT_TRUE(missing.ToString().IsEmpty());
}

TEST(VariantTest, DictionaryViewOfAPlainValueHoldsItUnderTrue)
{
    ClsVariant value = Text("x");
    // A plain value looked up under true gives itself, and under false gives the shared null.
    EXPECT_STREQ(value.Lookup(Bool(true)).ToString().CStr(), "x");
    EXPECT_EQ(&value.Lookup(Bool(false)), &ClsVariant::SharedNull());
    ClsMap<ClsVariant, ClsVariant>& view = value.AsDictionary();
    EXPECT_EQ(view.Count(), 1u);
    // Taking the dictionary view does not turn the text into a dictionary.
    EXPECT_EQ(value.GetType(), ClsVariant::typeString);
}

TEST(VariantTest, ComparesByItsOwnType)
{
    // Expected result of comparing a with b: 12 matches 12abc through its leading number, 2.0
    // matches 2, NaN differs from itself, true matches yes, text is compared case-sensitively, and
    // an array matches its one value.
    const struct
    {
        const char* name;
        ClsVariant a;
        ClsVariant b;
        bool differ;
    } cases[] = {
        {"null with null", ClsVariant(), ClsVariant(), false},
        {"null with 0", ClsVariant(), ClsVariant::FromInt(0), true},
        {"integer with text", ClsVariant::FromInt(12), Text("12abc"), false},
        {"real with integer", ClsVariant::FromReal(2), ClsVariant::FromInt(2), false},
        {"NaN with itself", ClsVariant::FromReal(std::nan("")), ClsVariant::FromReal(std::nan("")), true},
        {"true with yes", Bool(true), Text("yes"), false},
        {"text case", Text("Yes"), Text("yes"), true},
        {"text with integer", Text("5"), ClsVariant::FromInt(5), false},
        {"prefix array", Array({ClsVariant::FromInt(1), ClsVariant::FromInt(2)}), Array({ClsVariant::FromInt(1)}),
         false},
        {"arrays differ", Array({ClsVariant::FromInt(1)}), Array({ClsVariant::FromInt(2)}), true},
        {"array with its one value", Array({ClsVariant::FromInt(7)}), ClsVariant::FromInt(7), false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a.NotEquals(c.b), c.differ) << c.name;
        EXPECT_EQ(c.a.Equals(c.b), !c.differ) << c.name;
    }
    ClsVariant dictionary;
    dictionary.SetEntry(Text("a"), Text("b"));
    // A dictionary is expected not to differ from the integer 3.
    EXPECT_FALSE(dictionary.NotEquals(ClsVariant::FromInt(3)));
}

TEST(VariantTest, CopiesAreDeepAndTakeEveryPayload)
{
    ClsVariant original;
    original.SetString(ClsString::FromText("kept"));
    // Each setter replaces the payload, so the text kept is gone once SetInt runs, and Append then
    // leaves only the a.
    original.SetInt(4);
    original.Append(Text("a"));
    ClsVariant copy = original;
    copy.Element(0).SetString(ClsString::FromText("b"));
    // Changing the copy's element leaves the original's a intact, so the copy is deep.
    EXPECT_STREQ(original.ToString().CStr(), "a");
    copy.SetInt(1);
    EXPECT_EQ(copy.ToInt(), 1);
    ClsVariant moved = std::move(copy);
    EXPECT_EQ(moved.ToInt(), 1);
    // The moved-from variant is left null.
    EXPECT_EQ(copy.GetType(), ClsVariant::typeNull);
}
