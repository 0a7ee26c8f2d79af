#include "SyncFixture.h"

#include "data/Settings.h"
#include "foundation/Variant.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
// A stored play 1 of song 3, 30 seconds long, and the list that a
// synchronisation loads before it applies the server's changes.
class ChangeReplayTest : public SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        AddSong(3);
        play = StorePlay(3, 30);
    }
    // The play as a change would carry it, with another length.
    ClsPlay State(double length, int64_t id = 0)
    {
        ClsPlay state = *play;
        state.id = id ? id : play->id;
        state.length = length;
        return state;
    }
    // A local edit of the play, pending, at the given time.
    void EditLocally(double length, const char* datetime)
    {
        ClsPointer<ClsChange> local = Incoming(0, ClsChange::ChangeUpdate, play->id, datetime, nullptr);
        ClsPlay state = State(length);
        ASSERT_TRUE(state.ToJson(local->object));
        local->uploaded.SetNull();
        ASSERT_TRUE(local->Insert());
        ASSERT_TRUE(state.Update());
    }
    // The stored local edit as the server sends it back: uploaded, with
    // another length in its JSON.
    void EchoLocalEdit(double length, ClsPointer<ClsChange>& echo)
    {
        ClsChangeList stored;
        ASSERT_TRUE(stored.LoadWhere(ClsString(), ClsString()));
        ASSERT_NE(stored.head, nullptr);
        echo = ClsPointer<ClsChange>::FromObject(new ClsChange(*stored.head->value));
        ClsPlay state = State(length);
        ASSERT_TRUE(state.ToJson(echo->object));
        echo->uploaded = ClsDateTime::FromParts(2024, 3, 2, 0, 0, 0);
    }
    bool Synchronise(ClsChangeList& incoming)
    {
        ClsChangeList stored;
        stored.since = ClsChange::GetLastSynchronization();
        return stored.LoadWhere(ClsString(), ClsString()) &&
               stored.Apply(incoming, MergeInsert | MergeUpdate);
    }

    ClsPointer<ClsPlay> play;
};

TEST_F(ChangeReplayTest, AnOlderIncomingChangeIsReplayedBeforeTheLocalOne)
{
    EditLocally(45, "2024-03-01 10:05:00");
    ClsChangeList incoming;
    ClsPlay theirs = State(60);
    (void)incoming.Append(Incoming(100, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:00:00", &theirs));
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(StoredLength(play->id), 45);
    const std::string log = Log();
    const size_t theirsAt = log.find("Change 100 updated object 1\n");
    ASSERT_NE(theirsAt, std::string::npos) << log;
    EXPECT_NE(log.find("updated object 1\n", theirsAt + 1), std::string::npos) << log;
    EXPECT_EQ(Count("Changes"), 2);
}

TEST_F(ChangeReplayTest, ANewerIncomingChangeWinsOverTheLocalOne)
{
    EditLocally(45, "2024-03-01 10:05:00");
    ClsChangeList incoming;
    ClsPlay theirs = State(60);
    (void)incoming.Append(Incoming(100, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:10:00", &theirs));
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(StoredLength(play->id), 60);
}

TEST_F(ChangeReplayTest, ReplayActsOnTheNamedObject)
{
    const int64_t other = StorePlay(3, 20)->id;
    // The JSON names the other play; the change names play 1.
    ClsChangeList incoming;
    ClsPlay state = State(75, other);
    (void)incoming.Append(Incoming(100, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:00:00", &state));
    ClsPlay inserted = State(12, other);
    (void)incoming.Append(Incoming(101, ClsChange::ChangeInsert, 500, "2024-03-01 10:00:00", &inserted));
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(StoredLength(play->id), 75);
    EXPECT_EQ(StoredLength(other), 20);
    EXPECT_EQ(StoredLength(500), 12);
}

TEST_F(ChangeReplayTest, ChangesOfTheSameSecondReplayInIdOrder)
{
    // Rows would come newest id first through this index: only the replay's
    // own order by id puts them right.
    Exec("CREATE INDEX ChangesNewestFirst ON Changes(idUser, idTable, idObject, datetime, id DESC)");
    // Sent in the other order; the later id is the last word.
    ClsChangeList incoming;
    ClsPlay second = State(80);
    ClsPlay first = State(70);
    (void)incoming.Append(Incoming(201, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:00:00", &second));
    (void)incoming.Append(Incoming(200, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:00:00", &first));
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(StoredLength(play->id), 80);
    const std::string log = Log();
    EXPECT_LT(log.find("Change 200 updated"), log.find("Change 201 updated")) << log;
}

// The replay gives what the stored rows of the changes give, also where the
// incoming change itself says more than its row can hold (a real without a
// JSON form) or is not what its row holds (an id sent twice).
TEST_F(ChangeReplayTest, ReplayActsOnWhatTheChangesRowsHold)
{
    const int64_t other = StorePlay(3, 20)->id;
    ClsChangeList incoming;
    ClsPlay infinite = State(std::numeric_limits<double>::infinity());
    (void)incoming.Append(Incoming(100, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:00:00", &infinite));
    ClsPlay first = State(50, other);
    ClsPlay second = State(55, other);
    (void)incoming.Append(Incoming(101, ClsChange::ChangeUpdate, other, "2024-03-01 10:00:00", &first));
    (void)incoming.Append(Incoming(101, ClsChange::ChangeUpdate, other, "2024-03-01 10:00:00", &second));
    ASSERT_TRUE(Synchronise(incoming));
    ClsChangeList stored;
    ASSERT_TRUE(stored.Select(ClsString::FromText("id = 100"), ClsString()));
    ASSERT_EQ(stored.count, 1u);
    ClsPlay fromRow;
    ASSERT_TRUE(fromRow.FromJson(stored.head->value->object));
    EXPECT_TRUE(std::isfinite(fromRow.length));
    EXPECT_EQ(StoredLength(play->id), fromRow.length);
    EXPECT_EQ(StoredLength(other), 55);
}

TEST_F(ChangeReplayTest, AnIncomingDeleteOfAMissingObjectIsStoredAndSettled)
{
    ClsChangeList incoming;
    (void)incoming.Append(Incoming(300, ClsChange::ChangeDelete, 404, "2024-03-01 10:00:00", nullptr));
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_NE(Log().find("Warning: change 300 no object 404 to delete\n"), std::string::npos);
    EXPECT_EQ(Count("Changes", "id = 300"), 1);
}

TEST_F(ChangeReplayTest, AnIncomingDeleteRemovesTheObject)
{
    ClsChangeList incoming;
    (void)incoming.Append(Incoming(301, ClsChange::ChangeDelete, play->id, "2024-03-01 10:00:00", nullptr));
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(Count("Plays"), 0);
    EXPECT_NE(Log().find("Change 301 deleted object 1\n"), std::string::npos);
}

TEST_F(ChangeReplayTest, AFailedReplayIsReportedAndReplayedAtTheNextSynchronisation)
{
    // A play of a song that this database does not hold yet.
    ClsPlay state = State(33, 600);
    state.idSong = 9;
    ClsChangeList incoming;
    (void)incoming.Append(Incoming(400, ClsChange::ChangeInsert, 600, "2024-03-01 10:00:00", &state));
    ClsPlay fine = State(44);
    (void)incoming.Append(Incoming(401, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:00:00", &fine));
    EXPECT_FALSE(Synchronise(incoming));
    EXPECT_NE(Log().find("Warning: change 400 failed to insert object 600\n"), std::string::npos);
    // The other object's change went through and stays settled.
    EXPECT_EQ(StoredLength(play->id), 44);
    EXPECT_EQ(Count("Changes", "id = 401"), 1);
    EXPECT_EQ(Count("Changes", "id = 400"), 0);

    // The server sends the same changes again, since the last
    // synchronisation did not move; now the song is here.
    AddSong(9);
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(StoredLength(600), 33);
    EXPECT_EQ(Count("Changes", "id IN (400, 401)"), 2);
}

TEST_F(ChangeReplayTest, AChangeWithoutAUserIsStoredButNotReplayed)
{
    ClsChangeList incoming;
    ClsPlay state = State(99);
    (void)incoming.Append(Incoming(500, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:00:00", &state, 0));
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(StoredLength(play->id), 30);
    EXPECT_EQ(Count("Changes", "id = 500 AND idUser IS NULL"), 1);
}

TEST_F(ChangeReplayTest, AChangeAlreadyHeldIsOnlyMergedIntoItsRow)
{
    EditLocally(45, "2024-03-01 10:05:00");
    ClsPointer<ClsChange> echo;
    ASSERT_NO_FATAL_FAILURE(EchoLocalEdit(10, echo));
    ClsChangeList incoming;
    (void)incoming.Append(echo);
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(StoredLength(play->id), 45);
    EXPECT_EQ(Count("Changes", "uploaded = '2024-03-02 00:00:00'"), 1);
    EXPECT_EQ(Log().find("updated object"), std::string::npos);
}

// A change that the batch brings again and rewrites is replayed as its row
// holds it after the batch, not as it was stored before.
TEST_F(ChangeReplayTest, AHeldChangeRewrittenByTheBatchIsReplayedAsRewritten)
{
    EditLocally(45, "2024-03-01 10:05:00");
    ClsPointer<ClsChange> echo;
    ASSERT_NO_FATAL_FAILURE(EchoLocalEdit(10, echo));
    ClsChangeList incoming;
    ClsPlay older = State(60);
    (void)incoming.Append(Incoming(100, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:00:00", &older));
    (void)incoming.Append(echo);
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(StoredLength(play->id), 10);
}

// A change dated before the cutoff is not stored, so not replayed either.
TEST_F(ChangeReplayTest, AnIncomingChangeBeforeTheCutoffIsNeitherStoredNorReplayed)
{
    ClsVariant cutoff = ClsVariant::FromText("2024-02-01 00:00:00");
    ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText("changeCutoff"), cutoff));
    ClsChangeList incoming;
    ClsPlay old = State(11);
    ClsPlay recent = State(22);
    (void)incoming.Append(Incoming(100, ClsChange::ChangeUpdate, play->id, "2024-01-15 00:00:00", &old));
    (void)incoming.Append(Incoming(101, ClsChange::ChangeUpdate, play->id, "2024-03-01 00:00:00", &recent));
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(StoredLength(play->id), 22);
    EXPECT_EQ(Count("Changes", "id = 100"), 0);
    EXPECT_EQ(Log().find("Change 100 "), std::string::npos) << Log();
}

// A merge told not to insert stores no new change, so replays none.
TEST_F(ChangeReplayTest, AMergeThatDoesNotInsertReplaysNothingNew)
{
    ClsChangeList incoming;
    ClsPlay theirs = State(60);
    (void)incoming.Append(Incoming(100, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:00:00", &theirs));
    ClsChangeList stored;
    ASSERT_TRUE(stored.LoadWhere(ClsString(), ClsString()));
    ASSERT_TRUE(stored.Apply(incoming, MergeUpdate));
    EXPECT_EQ(StoredLength(play->id), 30);
    EXPECT_EQ(Count("Changes"), 0);
}

TEST_F(ChangeReplayTest, AChangeOfATableWithoutRecordsHereIsStoredAndSettled)
{
    ClsChangeList incoming;
    ClsPointer<ClsChange> song = Incoming(600, ClsChange::ChangeUpdate, 3, "2024-03-01 10:00:00", nullptr);
    song->idTable = 77;
    song->object.Member(ClsString::FromText("id")) = ClsJson::FromInt64(3);
    (void)incoming.Append(song);
    ASSERT_TRUE(Synchronise(incoming));
    EXPECT_EQ(Count("Changes", "id = 600"), 1);
    EXPECT_NE(Log().find("Warning: change 600 of unknown table 77\n"), std::string::npos);
}

// Any record class replays through the same table of codes, with its set
// prepared before it loads.
class ClsPreparedNoteSet : public ClsNoteSet
{
public:
    bool prepared = false;
    bool LoadWhere(const ClsString& where) override { return prepared && ClsNoteSet::LoadWhere(where); }
};

TEST_F(ChangeReplayTest, AnEnteredRecordClassReplaysItsChanges)
{
    constexpr int32_t notes = 50;
    ClsChangeTable::Enter(
        notes, ClsChangeTable::Of<ClsPreparedNoteSet, [](ClsPreparedNoteSet& set) { set.prepared = true; }>);
    ASSERT_TRUE(ClsNote::Make(1, "old")->Insert());
    ClsChangeList incoming;
    ClsPointer<ClsChange> change = Incoming(700, ClsChange::ChangeUpdate, 1, "2024-03-01 10:00:00", nullptr);
    change->idTable = notes;
    ASSERT_TRUE(ClsNote::Make(1, "new")->ToJson(change->object));
    (void)incoming.Append(change);
    const bool synchronised = Synchronise(incoming);
    ClsChangeTable::Enter(notes, nullptr);
    ASSERT_TRUE(synchronised);
    EXPECT_EQ(StoredTitle(1), "new");
}
} // namespace
