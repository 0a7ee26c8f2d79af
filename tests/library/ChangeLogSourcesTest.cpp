/*
 * Checks that ConnectChangeLogSources wires the change log to the program: the current user comes
 * from the current session, and the Songs change table becomes available to replay incoming
 * changes. TearDown puts back an empty session so that a user set by one test does not leak into
 * the next.
 */
#include "LibraryFixture.h"

#include "accounts/Session.h"
#include "data/Change.h"
#include "data/ChangeTable.h"
#include "data/CurrentUser.h"
#include "library/ChangeLogSources.h"
#include "library/Song.h"

namespace
{
class ChangeLogSourcesTest : public LibraryTest
{
protected:
    void TearDown() override
    {
        SetCurrentSession(ClsSession());
        LibraryTest::TearDown();
    }
};

TEST_F(ChangeLogSourcesTest, TheChangeLogSeesTheUserOfTheCurrentSession)
{
    ClsSession session;
    session.idUser = 7;
    SetCurrentSession(session);
    // Setting the session alone is not enough: until the sources are connected, the change log
    // reports user 0.
    EXPECT_EQ(ClsCurrentUser::Id(), 0);
    ConnectChangeLogSources();
    EXPECT_EQ(ClsCurrentUser::Id(), 7);
    session.idUser = 9;
    SetCurrentSession(session);
    EXPECT_EQ(ClsCurrentUser::Id(), 9) << "asked at every use, not copied once";
}

TEST_F(ChangeLogSourcesTest, AnIncomingSongChangeReplaysOntoTheSongs)
{
    // Before the sources are connected, Make gives an empty pointer for the Songs table.
    EXPECT_TRUE(ClsChangeTable::Make(ClsChange::TableSongs).IsEmpty());
    ConnectChangeLogSources();
    ClsSong song;
    song.lvxID = 12;
    song.directory = Text("Amazing");
    song.title = Text("Amazing Grace");
    ClsPointer<ClsChange> change = ClsPointer<ClsChange>::FromObject(new ClsChange);
    change->id = 100;
    change->idTable = ClsChange::TableSongs;
    change->idObject = 5;
    change->change = ClsChange::ChangeInsert;
    ASSERT_TRUE(song.ToJson(change->object));

    // Load is given id 5, the row that the change's idObject names, before Replay writes that row.
    ClsPointer<ClsChangeTable> songs = ClsChangeTable::Make(ClsChange::TableSongs);
    ASSERT_FALSE(songs.IsEmpty());
    ClsList<int64_t> ids;
    (void)ids.Append(5);
    ASSERT_TRUE(songs->Load(ids));
    EXPECT_EQ(songs->Replay(change), ReplayApplied);
    EXPECT_EQ(QueryText("SELECT title || '/' || lvxID FROM Songs WHERE id = 5"), "Amazing Grace/12");
}
} // namespace
