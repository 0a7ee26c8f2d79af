/*
 * Tests page records. Stored lyrics must come back on load with their line breaks turned into line
 * feeds, whether loaded through a page list or a state set. A page with no arrangement section
 * must be stored with NULL there and written to JSON as null. Page lists are compared by length
 * and by the page at each position, and PlainWords must give what its three separate steps give.
 * The fixture stores song 1 and its state 10, and every page here belongs to that state.
 */
#include "LibraryFixture.h"

#include "library/ChordNotation.h"
#include "library/Page.h"
#include "library/State.h"

#include <string>
#include <vector>

namespace
{

class PageTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        StoreSong(1);
        Exec("INSERT INTO States(id, idSong, name, duration) VALUES(10, 1, 'Verse', 20.0)");
    }
};

TEST_F(PageTest, LoadTurnsCarriageReturnsAndLineSeparatorsIntoLineFeeds)
{
    // Each carriage return becomes a line feed on its own, so a CR LF pair loads as two line
    // feeds. The escaped three-byte sequence loads as one line feed, and the accented bytes before
    // it pass through unchanged.
    struct
    {
        const char* stored;
        const char* loaded;
    } cases[] = {
        {"one\r\ntwo", "one\n\ntwo"},
        {"one\rtwo", "one\ntwo"},
        {"one\xE2\x80\xA8two", "one\ntwo"},
        {"one\ntwo", "one\ntwo"},
        {"caf\xC3\xA9 \xE2\x80\xA8\r", "caf\xC3\xA9 \n\n"},
    };
    // Ids are set by hand, one row per case, and every row goes to state 10. The state set
    // therefore also holds the earlier pages; its check reads the tail, which is expected to be
    // the page just stored.
    int64_t id = 1;
    for (const auto& c : cases)
    {
        ClsPage page;
        page.id = id++;
        page.idState = 10;
        page.lyrics = Text(c.stored);
        ASSERT_TRUE(page.Insert());
        ClsPageList list;
        ClsPointer<ClsPage> loaded;
        ASSERT_TRUE(list.LoadById(page.id, loaded));
        EXPECT_STREQ(loaded->lyrics.CStr(), c.loaded);
        ClsStateSet states;
        ASSERT_TRUE(states.LoadWhere(Text("id = 10")));
        EXPECT_STREQ(states.Record(10)->pages.tail->value->lyrics.CStr(), c.loaded);
    }
}

// FromJson keeps the text exactly as given; the line feeds come only with a load from the
// database, as the test above shows.
TEST_F(PageTest, JsonKeepsCarriageReturnsUntilStoredAndLoaded)
{
    ClsJson json;
    json.Member(Text("lyrics")) = ClsJson::FromText("a\r\nb");
    ClsPage page;
    ASSERT_TRUE(page.FromJson(json));
    EXPECT_STREQ(page.lyrics.CStr(), "a\r\nb");
}

// With idArrangementSection left at 0, the page is stored with NULL there and loads back as 0,
// equal to what was stored. JSON writes that field as null, while idState and offset go out as
// values.
TEST_F(PageTest, PageOfTheStateItselfIsStoredWithNullArrangementSection)
{
    ClsPage page;
    page.idState = 10;
    page.lyrics = Text("Amazing grace");
    page.offset = 2.5;
    ASSERT_TRUE(page.Insert());
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Pages WHERE idArrangementSection IS NULL"), 1);
    ClsPageList list;
    ASSERT_TRUE(list.LoadWhere(ClsString(), ClsString()));
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.head->value->idArrangementSection, 0);
    EXPECT_FALSE(list.head->value->Differs(page));
    ClsJson json;
    ASSERT_TRUE(page.ToJson(json));
    EXPECT_TRUE(json.MemberOrNull(Text("idArrangementSection")).IsNull());
    EXPECT_EQ(json.MemberOrNull(Text("idState")).GetInteger(), 10);
    EXPECT_EQ(json.MemberOrNull(Text("offset")).ToReal(), 2.5);
}

TEST_F(PageTest, ListsDifferInLengthOrInAPageAtTheSamePosition)
{
    // Builds an owned page with only id and offset set; nothing else differs between the lists
    // here.
    auto page = [](int64_t id, double offset)
    {
        ClsPointer<ClsPage> made = ClsPointer<ClsPage>::FromObject(new ClsPage);
        made->id = id;
        made->offset = offset;
        return made;
    };
    // Two empty lists are equal. A missing page, or an offset moved by half a unit, makes two
    // lists differ; an equal page does not.
    ClsPageList empty, other;
    EXPECT_FALSE(empty.Differs(other));
    ClsPageList one;
    (void)one.Append(page(1, 10.0));
    EXPECT_TRUE(empty.Differs(one));
    ClsPageList moved;
    (void)moved.Append(page(1, 10.5));
    EXPECT_TRUE(one.Differs(moved));
    ClsPageList same;
    (void)same.Append(page(1, 10.0));
    EXPECT_FALSE(one.Differs(same));
}

// The one pass gives what the three steps give one after the other, on
// chosen texts and on random ones over the bytes that matter to any of them.
TEST(PagePlainWords, EqualsNormalisingStrippingAndTrimmingInTurn)
{
    auto stepByStep = [](const std::string& lyrics)
    {
        ClsString text = ClsString::FromBytes(lyrics.data(), lyrics.size());
        ClsPage::NormaliseLineBreaks(text);
        ClsString words = StripChords(text);
        words.Trim(true);
        return std::string(words.CStr());
    };
    std::vector<std::string> texts = {
        "",
        "[%B]",
        "  [%B]Amazing grace  \n  how [%6]sweet \t",
        "one\r\n two \rthree\xE2\x80\xA8 four",
        "open [chord never closed\n  next ",
        "[a]b[c[d]e]f] [",
        " \t\n\t \n",
        "\xE2\x80",
        "x\xE2[%1]\x80\xA8y",
        "tail \xE2\x80\xA8",
        "caf\xC3\xA9 \xE2\x80\xA8\r",
    };
    // These are the bytes some step acts on: blanks to trim, line breaks to normalise, the
    // brackets of chords, plain letters and the bytes of the three-byte sequence. Random order
    // also produces broken, partial sequences.
    const char alphabet[] = {' ', '\t', '\r', '\n', '[', ']', 'a', 'b', '\xE2', '\x80', '\xA8'};
    uint64_t state = 7;
    for (int n = 0; n < 3000; n++)
    {
        std::string text;
        for (int length = n % 24; length > 0; length--)
        {
            // A fixed-seed linear congruential step, so each run gets the same 3000 texts. Lengths
            // cycle from 0 to 23 through n % 24, and the upper bits of state pick each byte.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            text += alphabet[(state >> 33) % sizeof alphabet];
        }
        texts.push_back(text);
    }
    // Starts non-empty, so a PlainWords that appended to its output instead of replacing it would
    // fail on the first text.
    std::string words = "left over";
    for (const std::string& text : texts)
    {
        ClsPage::PlainWords(text, words);
        EXPECT_EQ(words, stepByStep(text)) << text;
    }
}

} // namespace
