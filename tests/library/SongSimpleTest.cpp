/*
 * Tests song summaries. They cover search matching on each field, JSON in both directions, and
 * building summaries from facts and from the chord-free texts of pages, however the rows are
 * stored. They also cover logging of orphaned rows, filtering by request parameters, the needed
 * filter for the session user, the shared cache with its settable clock, and writes that keep the
 * row and the cache in step.
 */
#include "LibraryFixture.h"

#include "accounts/Session.h"
#include "foundation/Json.h"
#include "library/SongSimple.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{

std::vector<std::string> Texts(const ClsList<ClsString>& list)
{
    std::vector<std::string> texts;
    for (const auto* node = list.head; node; node = node->next)
        texts.emplace_back(node->value.CStr());
    return texts;
}

// A summary with accented text in its title and lyrics, two lyric texts and two themes, used by
// the search and write tests.
ClsSongSimple Summary()
{
    ClsSongSimple song;
    song.title = Text("Élan of Amazing Grace");
    song.key = Text("Bb");
    song.genre = Text("Gospel Rock");
    (void)song.lyrics.Append(Text("Amazing grace\nhow SWEET the sound"));
    (void)song.lyrics.Append(Text("Ärger und Öl"));
    (void)song.themes.Append(Text("Grace"));
    (void)song.themes.Append(Text("Salvation"));
    return song;
}

TEST(SongSimple, MatchesSearchOfEveryKind)
{
    const ClsSongSimple song = Summary();
    const ClsSongSimple bare;
    // Matching ignores case, even for accented capitals, but does not fold accents or trim the
    // search text. Each lyric text is searched on its own, and the key must match exactly, in full
    // and in case. A kind outside the known ones matches anything.
    const struct
    {
        const ClsSongSimple& song;
        const char* text;
        int32_t kind;
        bool matches;
    } cases[] = {
        {song, "élan of", ClsSongSimple::SearchTitle, true},
        {song, "ÉLAN", ClsSongSimple::SearchTitle, true},
        {song, "amazing grace", ClsSongSimple::SearchTitle, true},
        {song, "grace ", ClsSongSimple::SearchTitle, false}, // no trimming
        {song, "elan", ClsSongSimple::SearchTitle, false},   // no folding of accents
        {song, "Grace Amazing", ClsSongSimple::SearchTitle, false},
        {song, "sweet the", ClsSongSimple::SearchLyrics, true},
        {song, "ärger UND öl", ClsSongSimple::SearchLyrics, true},
        {song, "sound\nÄrger", ClsSongSimple::SearchLyrics, false}, // each text on its own
        {bare, "a", ClsSongSimple::SearchLyrics, false},
        {song, "Bb", ClsSongSimple::SearchKey, true},
        {song, "bb", ClsSongSimple::SearchKey, false},
        {song, "B", ClsSongSimple::SearchKey, false},
        {song, "salv", ClsSongSimple::SearchThemes, true},
        {song, "hope", ClsSongSimple::SearchThemes, false},
        {bare, "a", ClsSongSimple::SearchThemes, false},
        {song, "rock", ClsSongSimple::SearchGenre, true},
        {song, "jazz", ClsSongSimple::SearchGenre, false},
        {song, "jazz", 5, true},
        {song, "jazz", -1, true},
        {bare, "anything", 99, true},
        {song, "sweet", ClsSongSimple::SearchTitle, false}, // in the lyrics, not the title
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.song.MatchesSearch(Text(c.text), c.kind), c.matches) << c.text << " kind " << c.kind;
    // An empty search text matches even the bare summary, whatever the kind.
    for (int32_t kind : {-7, 0, 1, 2, 3, 4, 5, 1000})
        EXPECT_TRUE(bare.MatchesSearch(ClsString(), kind)) << kind;
}

TEST(SongSimple, JsonKeepsLyricsAndThemesInOrderAndLeavesDownloadedAlone)
{
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    ASSERT_TRUE(reader.Parse(Text(R"({"id":4,"lvxID":12,"title":"T","key":"G","downloaded":true,
        "lyrics":["one","two","three"],"themes":["Hope",""],"description":"D","ccli":"77","genre":"Folk"})"),
                             json, error));
    // FromJson appends the lyrics to those already present instead of replacing them, keeps an
    // empty theme, and ignores downloaded.
    ClsSongSimple song;
    (void)song.lyrics.Append(Text("kept"));
    ASSERT_TRUE(song.FromJson(json));
    EXPECT_FALSE(song.downloaded);
    EXPECT_EQ(Texts(song.lyrics), (std::vector<std::string>{"kept", "one", "two", "three"}));
    EXPECT_EQ(Texts(song.themes), (std::vector<std::string>{"Hope", ""}));
    EXPECT_STREQ(song.ccli.CStr(), "77");

    // With the kept text dropped, the lyrics equal those in the JSON, so the round trip gives an
    // equal summary; dropping a theme makes them differ.
    song.lyrics.PopFront();
    ClsJson written;
    ASSERT_TRUE(song.ToJson(written));
    EXPECT_TRUE(written.MemberOrNull(Text("downloaded")).IsNull());
    EXPECT_STREQ(written.MemberOrNull(Text("lyrics")).ToText(false).CStr(), R"(["one","two","three"])");
    ClsSongSimple again;
    ASSERT_TRUE(again.FromJson(written));
    EXPECT_FALSE(again.Differs(song));
    again.themes.PopFront();
    EXPECT_TRUE(again.Differs(song));
}

class SongSimpleTest : public LibraryTest
{
protected:
    // The title is pasted into the SQL as given, so the caller must double any quote, as "It''s
    // here" does. Every song gets key G and version 1.
    void AddSong(int64_t id, const char* title, bool downloaded = false)
    {
        Exec(("INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version, downloaded, key) "
              "VALUES(" +
              std::to_string(id) + ", " + std::to_string(id) + ", 'p', 'd', '" + title + "', '', 1, " +
              (downloaded ? "1" : "0") + ", 'G')")
                 .c_str());
    }
    void AddFact(int64_t id, int64_t song, const char* name, const char* value, int sequence)
    {
        Exec(("INSERT INTO SongFacts(id, idSong, name, value, sequence) VALUES(" + std::to_string(id) + ", " +
              std::to_string(song) + ", '" + name + "', '" + value + "', " + std::to_string(sequence) + ")")
                 .c_str());
    }
    void AddState(int64_t id, int64_t song)
    {
        Exec(("INSERT INTO States(id, idSong, name, duration) VALUES(" + std::to_string(id) + ", " +
              std::to_string(song) + ", 's', 1.0)")
                 .c_str());
    }
    // section is SQL text: NULL for a page of the state itself, or the digits of an arrangement
    // section id.
    void AddPage(int64_t id, int64_t state, const char* lyrics, double offset, const char* section = "NULL")
    {
        Exec(("INSERT INTO Pages(id, idState, lyrics, offset, idArrangementSection) VALUES(" +
              std::to_string(id) + ", " + std::to_string(state) + ", '" + lyrics + "', " +
              std::to_string(offset) + ", " + section + ")")
                 .c_str());
    }
    // Sorted, so comparisons do not depend on the set's order.
    std::vector<int64_t> Ids(const ClsSongSimpleSet& set)
    {
        std::vector<int64_t> ids;
        for (const auto* node = set.First(); node; node = set.Next(node))
            ids.push_back(node->key);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(SongSimpleTest, FactsGiveThemesAndTheirLatestTexts)
{
    AddSong(1, "One");
    AddFact(10, 1, "Theme", "Hope,, Joy\t ,Peace", 1);
    AddFact(11, 1, "Description", "first", 2);
    AddFact(12, 1, "Theme", "Grace", 3);
    AddFact(13, 1, "Description", "second", 4);
    AddFact(14, 1, "CCLI", "22025", 5);
    AddFact(15, 1, "Genre", "Hymn", 6);
    AddFact(16, 1, "theme", "lower-case name", 7);
    // Theme values split on commas and drop the blanks around each part, keeping the empty part
    // between two commas. Themes from several facts join in sequence order, and the description is
    // the last one met. A fact named theme in lower case is not read as a theme.
    ClsSongSimpleSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    const ClsSongSimple& song = *set.Record(1);
    EXPECT_EQ(Texts(song.themes), (std::vector<std::string>{"Hope", "", "Joy", "Peace", "Grace"}));
    EXPECT_STREQ(song.description.CStr(), "second");
    EXPECT_STREQ(song.ccli.CStr(), "22025");
    EXPECT_STREQ(song.genre.CStr(), "Hymn");
}

TEST_F(SongSimpleTest, LyricsAreTheDistinctChordFreeTextsOfTheStatesOwnPages)
{
    AddSong(1, "One");
    AddSong(2, "Two");
    AddState(100, 1);
    AddState(101, 1);
    AddState(200, 2);
    // Pages of the song's own states give their distinct texts once chords are taken out and
    // blanks at line ends dropped. Page 2 differs from page 1 only in chords and spaces, so it
    // adds nothing. Pages of chords only and the empty page all give the empty text, which is kept
    // once. The carriage return becomes a line feed.
    AddPage(1, 100, "[%B]Amazing grace  \n  how [%6]sweet", 0.0);
    AddPage(2, 101, "Amazing [%3]grace\n  how sweet", 2.0); // the same text with other chords
    AddPage(3, 101, "[%B]", 1.0);                           // only a chord
    AddPage(4, 100, "[%1]", 5.0);
    AddPage(5, 100, "", 3.0);
    AddPage(6, 100, "Line\rbreak", 4.0);
    AddArrangement(8, 1, 0);
    Exec("INSERT INTO Sections(id, idSong, name, sequence) VALUES(3, 1, 'Verse', 1)");
    Exec("INSERT INTO ArrangementSections(id, idArrangement, idSection, sequence) VALUES(9, 8, 3, 0)");
    // Page 7 belongs to arrangement section 9, so it is not among the song's own texts.
    AddPage(7, 100, "Overriding text", 6.0, "9");
    AddPage(8, 200, "Other song", 0.0);
    ClsSongSimpleSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    EXPECT_EQ(Texts(set.Record(1)->lyrics),
              (std::vector<std::string>{"Amazing grace\nhow sweet", "Line\nbreak", ""}));
    EXPECT_EQ(Texts(set.Record(2)->lyrics), (std::vector<std::string>{"Other song"}));
}

// Rows stored out of order, with one song's rows between another's: the
// summaries are those of rows stored in order.
TEST_F(SongSimpleTest, FactsAreTakenInSequenceOrderWhateverOrderTheyAreStoredIn)
{
    AddSong(1, "One");
    AddSong(2, "Two");
    // Inserted with ids out of sequence order and with song 2's fact between song 1's facts. The
    // expected results follow sequence: Sooner (3) comes before Later (5), and the description is
    // the one at 9.
    AddFact(10, 1, "Description", "latest", 9);
    AddFact(11, 2, "Theme", "Two", 1);
    AddFact(12, 1, "Theme", "Later", 5);
    AddFact(13, 1, "Description", "earlier", 2);
    AddFact(14, 1, "Theme", "Sooner", 3);
    ClsSongSimpleSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    EXPECT_EQ(Texts(set.Record(1)->themes), (std::vector<std::string>{"Sooner", "Later"}));
    EXPECT_STREQ(set.Record(1)->description.CStr(), "latest");
    EXPECT_EQ(Texts(set.Record(2)->themes), (std::vector<std::string>{"Two"}));
}

TEST_F(SongSimpleTest, LyricsStayDistinctAcrossStatesOfOtherSongsBetweenTheirOwn)
{
    AddSong(1, "One");
    AddSong(2, "Two");
    AddState(100, 1);
    AddState(150, 2);
    AddState(200, 1);
    // Chorus is also on song 2's state 150, which lies between song 1's states 100 and 200. Song 1
    // still lists it once and song 2 keeps its own copy, so texts are kept distinct per song.
    AddPage(1, 100, "Chorus", 0.0);
    AddPage(2, 150, "Chorus", 0.0);
    AddPage(3, 200, "[%1]Chorus", 0.0);
    AddPage(4, 200, "Bridge", 1.0);
    AddPage(5, 100, "Verse", 1.0);
    ClsSongSimpleSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    EXPECT_EQ(Texts(set.Record(1)->lyrics), (std::vector<std::string>{"Chorus", "Verse", "Bridge"}));
    EXPECT_EQ(Texts(set.Record(2)->lyrics), (std::vector<std::string>{"Chorus"}));
}

// Two songs with rows stored before rows of theirs already met, one in order
// between them: each keeps the distinct texts of its pages in state, offset
// order, and nothing met before its rows went out of order stays behind.
TEST_F(SongSimpleTest, LyricsOfSongsStoredOutOfOrderAreThoseOfTheirPagesInOrder)
{
    AddSong(1, "One");
    AddSong(2, "Two");
    AddSong(3, "Three");
    AddState(100, 1);
    AddState(101, 1);
    AddState(200, 2);
    AddState(300, 3);
    // In state then offset order, song 1's pages are B (0.0) and A (1.0) on state 100, then C
    // (0.0) and B (1.0) on state 101, so its distinct texts are B, A, C. Song 3's P at 1.0 comes
    // before Q at 2.0.
    AddPage(1, 101, "C", 0.0);
    AddPage(2, 200, "X", 0.0);
    AddPage(3, 100, "A", 1.0);
    AddPage(4, 300, "Q", 2.0);
    AddPage(5, 300, "P", 1.0);
    AddPage(6, 100, "[%3]B", 0.0);
    AddPage(7, 101, "B", 1.0);
    AddPage(8, 200, "Y", 1.0);
    ClsSongSimpleSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    EXPECT_EQ(Texts(set.Record(1)->lyrics), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(Texts(set.Record(2)->lyrics), (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(Texts(set.Record(3)->lyrics), (std::vector<std::string>{"P", "Q"}));
}

TEST_F(SongSimpleTest, FactsAndPagesOfMissingSongsAreLoggedAndLeftOut)
{
    AddSong(1, "One");
    // Foreign keys stay off so song 5 need not exist, which leaves its fact and state orphaned.
    // The set holds only song 1, and state 500 is logged once even though two pages name it.
    Exec("PRAGMA foreign_keys = OFF");
    AddFact(10, 5, "Genre", "Lost", 1);
    AddState(500, 5);
    AddPage(1, 500, "Lost words", 0.0);
    AddPage(2, 500, "More lost words", 1.0);
    ClsSongSimpleSet set;
    ASSERT_TRUE(set.LoadWhere(ClsString()));
    EXPECT_EQ(Ids(set), (std::vector<int64_t>{1}));
    EXPECT_NE(Log().find("Error: Orphaned song fact 10\n"), std::string::npos);
    const std::string log = Log();
    const size_t first = log.find("Error: Orphaned state 500\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("Error: Orphaned state 500\n", first + 1), std::string::npos);
}

TEST_F(SongSimpleTest, LoadByQueryFiltersUpToTheFirstOtherNameWithQuotedValues)
{
    AddSong(1, "It''s here");
    AddSong(2, "Other");
    ClsSongSimpleSet set;
    // The stored title reads It's here, since the doubled quote is SQL escaping, and the value
    // with its single quote matches it as text. needed and useCache set the flags of the same
    // name. Filtering stops at the first name that is not a column, so id=2 after either flag no
    // longer narrows the result, and only song 1 loads.
    ASSERT_TRUE(set.LoadByQuery(Query({{"title", "It's here"}, {"needed", "true"}, {"id", "2"}})));
    EXPECT_TRUE(set.needed);
    EXPECT_FALSE(set.useCache);
    ClsSongSimpleSet plain;
    ASSERT_TRUE(plain.LoadByQuery(Query({{"title", "It's here"}, {"useCache", "true"}, {"id", "2"}})));
    EXPECT_EQ(Ids(plain), (std::vector<int64_t>{1}));
    EXPECT_TRUE(plain.useCache);
    ClsSongSimpleSet injected;
    // A value built to break out of the quotes matches nothing and changes nothing: both songs are
    // still stored afterwards.
    ASSERT_TRUE(injected.LoadByQuery(Query({{"title", "x' OR '1'='1"}})));
    EXPECT_EQ(injected.Count(), 0u);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Songs"), 2);
}

TEST_F(SongSimpleTest, NeededKeepsToTheSongsTheCurrentUserNeeds)
{
    for (int id = 1; id <= 6; id++)
        AddSong(id, "Song", id == 4 || id == 6);
    // 2: the user's arrangement; 3: another user's, in the user's playlist;
    // 4: downloaded with a default arrangement; 5: another user's only;
    // 6: downloaded without any arrangement.
    AddUser(7);
    AddUser(8);
    AddArrangement(10, 2, 7);
    AddArrangement(11, 3, 8);
    AddArrangement(12, 4, 0);
    AddArrangement(13, 5, 8);
    Exec("INSERT INTO Playlists(id, idUser, name) VALUES(20, 7, ''), (21, 8, '')");
    Exec("INSERT INTO PlaylistItems(id, idPlaylist, sequence, idArrangement, background, colourFrom, "
         "colourTo) VALUES(30, 20, 0, 11, '', 0, 0), (31, 21, 0, 13, '', 0, 0)");
    GetCurrentSession().idUser = 7;
    // With needed set, the condition is combined with what the user needs, so an OR in it cannot
    // widen the result. For example, id = 5 OR id = 1 gives neither song: song 5 has only another
    // user's arrangement, and song 1 has no arrangement and is not downloaded.
    const struct
    {
        const char* where;
        std::vector<int64_t> songs;
    } cases[] = {
        {"", {2, 3, 4}}, {"id = 3", {3}}, {"id = 5 OR id = 1", {}}, // an OR in the condition stays inside it
    };
    for (const auto& c : cases)
    {
        ClsSongSimpleSet set;
        set.needed = true;
        ASSERT_TRUE(set.LoadWhere(Text(c.where)));
        EXPECT_EQ(Ids(set), c.songs) << c.where;
    }
}

TEST_F(SongSimpleTest, CachedSummariesAreSharedWithoutReadingTheirFactsAgainUntilTheyLapse)
{
    // Static, so the capture-free lambda can read it, and the test moves the clock by hand.
    static uint64_t now = 5000000;
    ClsSongSimple::Cache().SetClock([] { return now; });
    AddSong(1, "One");
    AddSong(2, "Two");
    AddFact(10, 1, "Genre", "Hymn", 1);
    // Sets made with true use the cache. The second load shares the first load's record for song 1
    // and does not see the changed fact, while a set without the cache reads it.
    ClsSongSimpleSet first(true);
    ASSERT_TRUE(first.LoadWhere(ClsString()));
    Exec("UPDATE SongFacts SET value = 'Changed'");
    ClsSongSimpleSet second(true);
    ASSERT_TRUE(second.LoadWhere(Text("id = 1")));
    EXPECT_EQ(Ids(second), (std::vector<int64_t>{1}));
    EXPECT_EQ(second.Record(1), first.Record(1));
    EXPECT_STREQ(second.Record(1)->genre.CStr(), "Hymn");
    ClsSongSimpleSet uncached;
    ASSERT_TRUE(uncached.LoadWhere(Text("id = 1")));
    EXPECT_STREQ(uncached.Record(1)->genre.CStr(), "Changed");
    // Once the clock has moved on by 300 * 1000, the cached summaries have lapsed. A new record is
    // built for song 2, and song 1 shows the changed fact.
    now += 300 * 1000;
    ClsSongSimpleSet third(true);
    ASSERT_TRUE(third.LoadWhere(ClsString()));
    EXPECT_NE(third.Record(2), first.Record(2));
    EXPECT_STREQ(third.Record(1)->genre.CStr(), "Changed");
}

TEST_F(SongSimpleTest, WritesKeepTheRowAndTheCacheTogether)
{
    ClsSongSimple song = Summary();
    song.title = Text("Stored");
    song.downloaded = true;
    // Insert stores only the song row, with no facts or pages for its lyrics and themes, and puts
    // an equal summary in the cache.
    ASSERT_TRUE(song.Insert());
    ASSERT_NE(song.id, 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM SongFacts") + QueryInt("SELECT COUNT(*) FROM Pages"), 0);
    ClsPointer<ClsSongSimple> cached;
    ASSERT_TRUE(ClsSongSimple::Cache().Find(song.id, cached));
    EXPECT_FALSE(cached->Differs(song));

    // A newer version from the server does not know the song was downloaded.
    ClsSongSimple newer = song;
    newer.downloaded = false;
    newer.title = Text("Renamed");
    // UpdateFrom takes the title from newer but keeps the stored downloaded value, and refreshes
    // the cached title.
    ASSERT_TRUE(song.UpdateFrom(newer));
    EXPECT_EQ(QueryText("SELECT title FROM Songs"), "Renamed");
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs"), 1);
    ASSERT_TRUE(ClsSongSimple::Cache().Find(song.id, cached));
    EXPECT_STREQ(cached->title.CStr(), "Renamed");

    ClsSongSimple same = newer;
    // An update from an equal summary runs no INSERT, UPDATE or DELETE.
    CountWrites();
    ClsSongSimple stored = newer;
    ASSERT_TRUE(stored.UpdateFrom(same));
    EXPECT_EQ(writes, 0);

    // Remove deletes the row and drops the summary from the cache.
    ASSERT_TRUE(song.Remove());
    EXPECT_FALSE(ClsSongSimple::Cache().Find(song.id, cached));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Songs"), 0);
}

} // namespace
