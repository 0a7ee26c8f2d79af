#include "RecordFixture.h"

#include <string>
#include <vector>

namespace
{
// Two columns that read one JSON member.
class ClsTwinNote : public ClsDataObject<ClsTwinNote>
{
public:
    int64_t id = 0;
    ClsString title;
    ClsString shownTitle;

    static constexpr const char* Table = "TwinNotes";
    static std::span<const ClsColumn<ClsTwinNote>> Columns()
    {
        static const ClsColumn<ClsTwinNote> columns[] = {
            {"title", &ClsTwinNote::title},
            {"shownTitle", "title", &ClsTwinNote::shownTitle},
        };
        return columns;
    }
};

struct ClsExpectedNote
{
    const char* json;
    int64_t id;
    int64_t idOwner;
    const char* title;
    int32_t sequence;
    double weight;
};

// Objects of several layouts: the same members in another order, members
// missing, members no column reads, a column's table name instead of its
// JSON key, names too long to be shared between objects, an empty object.
const std::vector<ClsExpectedNote>& Notes()
{
    static const std::string withHugeName = "{\"id\":21,\"" + std::string(300, 'n') + "\":1,\"title\":\"j\"}";
    static const std::vector<ClsExpectedNote> notes = {
        {R"({"id":1,"idOwner":2,"title":"a","sequence":3,"weight":0.5,"done":true})", 1, 2, "a", 3, 0.5},
        {R"({"id":4,"idOwner":5,"title":"b","sequence":6,"weight":1.5,"done":false})", 4, 5, "b", 6, 1.5},
        {R"({"weight":2.5,"sequence":7,"title":"c","idOwner":8,"id":9})", 9, 8, "c", 7, 2.5},
        {R"({"id":10,"colour":"red","sequence":11,"size":12})", 10, 0, "", 11, 0.0},
        {R"({"id":13,"title":"d","dbWeight":3.5})", 13, 0, "d", 0, 0.0},
        {R"({"id":14,"a_name_longer_than_any_name_that_readers_keep_once_for_all_objects_xx":1,"title":"e"})",
         14, 0, "e", 0, 0.0},
        {R"({"title":"f","a_name_longer_than_any_name_that_readers_keep_once_for_all_objects_yy":2,"id":15})",
         15, 0, "f", 0, 0.0},
        {R"({"id":20,"a_name_longer_than_any_name_that_readers_keep_once_for_all_objects_xx":3,"title":"i"})",
         20, 0, "i", 0, 0.0},
        {withHugeName.c_str(), 21, 0, "j", 0, 0.0},
        {R"({})", 0, 0, "", 0, 0.0},
        {R"({"id":17,"idOwner":18,"title":"h","sequence":19,"weight":4.5,"done":true})", 17, 18, "h", 19,
         4.5},
    };
    return notes;
}

// Each object read after every other one: a record reads what its own
// object holds, whatever objects were read before it.
TEST(RecordFromJsonTest, EveryObjectReadsItsOwnMembersWhateverWasReadBefore)
{
    const std::vector<ClsExpectedNote>& notes = Notes();
    std::vector<ClsJson> objects(notes.size());
    for (size_t i = 0; i < notes.size(); i++)
    {
        ClsString error;
        ASSERT_TRUE(ClsJsonReader().Parse(ClsString::FromText(notes[i].json), objects[i], error))
            << notes[i].json;
    }
    for (size_t before = 0; before < notes.size(); before++)
        for (size_t i = 0; i < notes.size(); i++)
        {
            ClsNote earlier;
            ASSERT_TRUE(earlier.FromJson(objects[before]));
            ClsNote note;
            ASSERT_TRUE(note.FromJson(objects[i]));
            const ClsExpectedNote& expected = notes[i];
            SCOPED_TRACE(std::string(notes[before].json) + " then " + expected.json);
            EXPECT_EQ(note.id, expected.id);
            EXPECT_EQ(note.idOwner, expected.idOwner);
            EXPECT_STREQ(note.title.CStr(), expected.title);
            EXPECT_EQ(note.sequence, expected.sequence);
            EXPECT_EQ(note.weight, expected.weight);
        }
}

// A value of the wrong type is refused, not read as a blank or a zero: no
// object at all, an array or an object where a column holds a plain value.
// A JSON column takes any value.
TEST(RecordFromJsonTest, AValueOfTheWrongTypeIsRefused)
{
    const struct
    {
        const char* json;
        bool read;
    } cases[] = {
        {R"([{"id":16,"title":"g"}])", false},
        {R"(16)", false},
        {R"("g")", false},
        {R"(null)", false},
        {R"({"id":16,"title":["g"]})", false},
        {R"({"id":16,"sequence":{"n":1}})", false},
        {R"({"id":16,"done":[true]})", false},
        {R"({"id":16,"due":{}})", false},
        {R"({"id":[16]})", false},
        {R"({"id":16,"title":"g","sequence":"3","done":1,"extra":[1,{"a":2}]})", true},
    };
    for (const auto& c : cases)
    {
        ClsJson json;
        ClsString error;
        ASSERT_TRUE(ClsJsonReader().Parse(ClsString::FromText(c.json), json, error)) << c.json;
        ClsNote note;
        EXPECT_EQ(note.FromJson(json), c.read) << c.json;
    }
}

TEST(RecordFromJsonTest, ColumnsThatShareAKeyBothReadIt)
{
    ClsJson json;
    ClsString error;
    ASSERT_TRUE(ClsJsonReader().Parse(ClsString::FromText(R"({"id":1,"title":"shared"})"), json, error));
    for (int round = 0; round < 2; round++)
    {
        ClsTwinNote note;
        ASSERT_TRUE(note.FromJson(json));
        EXPECT_STREQ(note.title.CStr(), "shared");
        EXPECT_STREQ(note.shownTitle.CStr(), "shared");
    }
}
} // namespace
