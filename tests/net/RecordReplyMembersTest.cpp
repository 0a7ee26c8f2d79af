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

ClsJson Fixtures()
{
    ClsSyncLibrary library;
    library.songs = 4;
    library.fullSongs = 2;
    library.idUser = 7;
    ClsJson fixtures;
    ClsJsonReader reader;
    ClsString error;
    EXPECT_TRUE(reader.Parse(ClsString::FromText(library.FixturesJson().c_str()), fixtures, error))
        << error.CStr();
    return fixtures;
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

// Each record of rows (an answer to path) as T reads it from the reply
// (with a member no record reads added to each) and as it reads its whole
// JSON, written back as JSON.
template <typename T> void ExpectRepliesReadWhole(ClsJson rows, const char* path)
{
    ASSERT_GT(rows.Count(), 0u) << path;
    ClsJson unread;
    ClsJsonReader reader;
    ClsString error;
    ASSERT_TRUE(reader.Parse(ClsString::FromText(R"([0,{"id":9,"name":"x"}])"), unread, error));
    std::vector<std::string> whole;
    for (uint64_t i = 0; i < rows.Count(); i++)
    {
        ClsJson& row = rows.Element(i);
        T record;
        ClsJson json;
        ASSERT_TRUE(record.FromJson(row) && record.ToJson(json)) << path;
        whole.push_back(json.ToText(true).CStr());
        row.Member(ClsString::FromText("unread")) = unread;
    }
    ClsDataObjectList<T> replied;
    ASSERT_TRUE(replied.LoadFromJson(rows.ToText(true))) << path << ": " << replied.error.CStr();
    std::vector<std::string> read;
    for (const auto* node = replied.head; node; node = node->next)
    {
        ClsJson json;
        ASSERT_TRUE(node->value->ToJson(json));
        read.push_back(json.ToText(true).CStr());
    }
    EXPECT_EQ(read, whole) << path;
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

} // namespace
