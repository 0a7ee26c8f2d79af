/*
 * Round-trip tests for song facts, regions and sections. Each record is inserted, loaded back by
 * id through its collection, written to JSON and read back, and it must stay equal at every step.
 * Every expected key must also be present in the JSON. The last test checks that zero ids go to
 * JSON as null and come back as zero.
 */
#include "LibraryFixture.h"

#include "library/Region.h"
#include "library/Section.h"
#include "library/SongFact.h"

namespace
{

// Each record's column list against its table and its JSON keys: stored and
// loaded back unchanged, and written with the keys the server uses.
class RecordTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        StoreSong(1);
        Exec("INSERT INTO States(id, idSong, name, duration) VALUES(10, 1, 'Verse', 20.0)");
    }

    // Collects the written keys into one text, each key followed by a space, and looks up each
    // name from keys with its trailing space. A written key that merely starts with a wanted name
    // therefore does not count as that name.
    template <typename Collection, typename T> void ExpectRoundTrip(T& record, const char* keys)
    {
        ASSERT_TRUE(record.Insert());
        Collection loaded;
        ClsPointer<T> read;
        ASSERT_TRUE(loaded.LoadById(record.id, read));
        EXPECT_FALSE(read->Differs(record));
        ClsJson json;
        ASSERT_TRUE(record.ToJson(json));
        std::string written;
        for (const auto* node = std::as_const(json.GetObject()).First(); node;
             node = std::as_const(json.GetObject()).Next(node))
            written += std::string(node->key.CStr()) + " ";
        for (const char* key = keys; *key;)
        {
            const char* end = strchr(key, ' ');
            const std::string name(key, end ? end - key : strlen(key));
            EXPECT_NE(written.find(name + " "), std::string::npos) << name << " in " << written;
            key = end ? end + 1 : key + name.size();
        }
        T again;
        ASSERT_TRUE(again.FromJson(json));
        EXPECT_FALSE(again.Differs(record));
    }
};

TEST_F(RecordTest, SongFactRoundTrips)
{
    ClsSongFact fact;
    fact.idSong = 1;
    fact.name = Text("Writer(s)");
    fact.value = Text("Someone");
    fact.sequence = 3;
    ExpectRoundTrip<ClsSongFactList>(fact, "id idSong name value sequence");
}

TEST_F(RecordTest, RegionOfAnyTypeRoundTrips)
{
    ClsRegion region;
    region.idState = 10;
    region.type = 4;
    region.filename = Text("Other.ogg");
    region.offset = 0.25;
    ExpectRoundTrip<ClsRegionSet>(region, "id idState type filename offset");
}

TEST_F(RecordTest, SectionRoundTrips)
{
    ClsSection section;
    section.idSong = 1;
    section.name = Text("Chorus");
    section.sequence = 2;
    ExpectRoundTrip<ClsSectionList>(section, "id idSong name sequence");
}

// A zero id and idSong go out as null, while a sequence of 0 stays a value. Reading the null back
// sets idSong to 0, over the 5 it held.
TEST(Record, ZeroIdsTravelAsNull)
{
    ClsSongFact fact;
    ClsJson json;
    ASSERT_TRUE(fact.ToJson(json));
    EXPECT_TRUE(json.MemberOrNull(Text("id")).IsNull());
    EXPECT_TRUE(json.MemberOrNull(Text("idSong")).IsNull());
    EXPECT_FALSE(json.MemberOrNull(Text("sequence")).IsNull());
    ClsSongFact read;
    read.idSong = 5;
    ASSERT_TRUE(read.FromJson(json));
    EXPECT_EQ(read.idSong, 0);
}

} // namespace
