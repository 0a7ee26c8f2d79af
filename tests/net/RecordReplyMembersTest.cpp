// A record read from a reply keeps only the members its class reads; it
// must hold all that a read of its whole JSON gives. The fixtures are
// written by the record classes themselves, so every member they write is
// there to be lost.
#include "SyncLibrary.h"

#include "accounts/Session.h"
#include "foundation/Json.h"
#include "library/Arrangement.h"
#include "library/Playlist.h"
#include "library/Song.h"
#include "library/SongSimple.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

ClsJson Parsed(const char* text)
{
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    EXPECT_TRUE(reader.Parse(ClsString::FromText(text), json, error)) << error.CStr();
    return json;
}

ClsJson Fixtures()
{
    ClsSyncLibrary library;
    library.songs = 4;
    library.fullSongs = 2;
    library.idUser = 7;
    return Parsed(library.FixturesJson().c_str());
}

// A session of the account's sessions answer, with its user.
ClsJson Sessions()
{
    ClsSession session;
    session.id = 5;
    session.value = ClsString::FromText("token-1");
    session.idUser = 7;
    session.idClient = 9;
    session.user = ClsPointer<ClsUser>::FromObject(new ClsUser);
    session.user->id = 7;
    session.user->email = ClsString::FromText("singer@example.org");
    session.user->name = ClsString::FromText("Singer");
    ClsJson rows;
    EXPECT_TRUE(session.ToJson(rows.Element(0)));
    return rows;
}

// Each record of list written back as JSON.
template <typename T> std::vector<std::string> WrittenBack(const ClsDataObjectList<T>& list)
{
    std::vector<std::string> texts;
    for (const auto* node = list.head; node; node = node->next)
    {
        ClsJson json;
        EXPECT_TRUE(node->value->ToJson(json));
        texts.push_back(json.ToText(true).CStr());
    }
    return texts;
}

// Adds a member that no record reads to json and to every object it holds.
void AddUnread(ClsJson& json, const ClsJson& unread)
{
    for (uint64_t i = 0; json.GetType() == ClsJson::typeArray && i < json.Count(); i++)
        AddUnread(json.Element(i), unread);
    if (json.GetType() != ClsJson::typeObject) return;
    for (auto* node = json.AsObject().First(); node; node = json.AsObject().Next(node))
        AddUnread(node->value, unread);
    json.Member(ClsString::FromText("unread")) = unread;
}

// Each record of rows (an answer to path) as T reads it from the reply
// (with a member no record reads added to it and to each object it holds)
// and as it reads its whole JSON, written back as JSON.
template <typename T> void ExpectRepliesReadWhole(ClsJson rows, const char* path)
{
    ASSERT_GT(rows.Count(), 0u) << path;
    const ClsJson unread = Parsed(R"([0,{"id":9,"name":"x"}])");
    std::vector<std::string> whole;
    for (uint64_t i = 0; i < rows.Count(); i++)
    {
        ClsJson& row = rows.Element(i);
        T record;
        ClsJson json;
        ASSERT_TRUE(record.FromJson(row) && record.ToJson(json)) << path;
        whole.push_back(json.ToText(true).CStr());
        AddUnread(row, unread);
    }
    ClsDataObjectList<T> replied;
    ASSERT_TRUE(replied.LoadFromJson(rows.ToText(true))) << path << ": " << replied.error.CStr();
    EXPECT_EQ(WrittenBack(replied), whole) << path;
}

TEST(RecordReplyMembersTest, ARecordFromAReplyHoldsAllThatItsWholeJsonGives)
{
    const ClsJson fixtures = Fixtures();
    const auto rows = [&](const char* path) { return fixtures.MemberOrNull(ClsString::FromText(path)); };
    ExpectRepliesReadWhole<ClsSong>(rows("/songs/"), "/songs/");
    ExpectRepliesReadWhole<ClsSongSimple>(rows("/songs/"), "/songs/");
    ExpectRepliesReadWhole<ClsArrangement>(rows("/arrangements/"), "/arrangements/");
    ExpectRepliesReadWhole<ClsPlaylist>(rows("/playlists/"), "/playlists/");
    ExpectRepliesReadWhole<ClsSession>(Sessions(), "/sessions/");
}

// A playlist whose items break off (a value that is no item, an array in
// place of one, an object in place of the array) is held only up to there,
// yet read as its whole JSON reads: refused (the records before it handed
// over), or taken with the same items.
TEST(RecordReplyMembersTest, ChildrenThatBreakOffRefuseTheirRecordAsAWholeReadDoes)
{
    const char* const replies[] = {
        R"([{"id":1,"items":[{"id":2,"idPlaylist":1,"big":[0]},0,{"id":3,"idPlaylist":1}]}])",
        R"([{"id":1,"items":[{"id":2,"idPlaylist":1}]},{"id":4,"items":[[{"id":5,"idPlaylist":4}],0]}])",
        R"([{"id":1,"items":{"id":2,"idPlaylist":1}}])",
        R"([{"id":1,"items":[{"id":2,"idPlaylist":1,"big":{"items":[0]}},{"id":3,"idPlaylist":1}]}])",
        R"([{"id":1,"items":[null]}])",
        R"([{"id":1,"items":null}])",
    };
    for (const char* reply : replies)
    {
        const ClsJson rows = Parsed(reply);
        std::vector<std::string> whole;
        bool refused = false;
        for (uint64_t i = 0; i < rows.Count() && !refused; i++)
        {
            ClsPlaylist playlist;
            ClsJson json;
            refused = !playlist.FromJson(rows.ElementOrNull(i));
            if (!refused && playlist.ToJson(json)) whole.push_back(json.ToText(true).CStr());
        }
        ClsDataObjectList<ClsPlaylist> replied;
        EXPECT_EQ(replied.LoadFromJson(ClsString::FromText(reply)), !refused) << reply;
        EXPECT_EQ(WrittenBack(replied), whole) << reply;
    }
}

} // namespace
