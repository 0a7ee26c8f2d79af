/*
 * Tests of how changes of records are written, read, sent and upgraded, on the database that
 * SyncTest sets up afresh for each test. Small helpers build a ClsChange the way a player does, or
 * insert a change row directly with a chosen id, time and upload time. Each test then goes through
 * ClsChange::Record, ClsChangeList loading, JSON output, merging, Consolidate or UpgradeTable. It
 * checks the outcome through row counts, the log and the order of ids. The changeCutoff setting is
 * shared state: once set, it decides which rows Consolidate and Insert keep.
 */
#include "SyncFixture.h"

#include "data/HttpParameter.h"
#include "data/Settings.h"
#include "foundation/Variant.h"

#include <string>
#include <vector>

namespace
{
using ChangeTest = SyncTest;

// A change of a play, ready to Record, as a player makes it.
ClsChange PlayChange(int64_t idPlay, int32_t kind = ClsChange::ChangeInsert)
{
    // User 7 is also StoreChange's default, and it is the user whose rows LoadWhere takes in the
    // test below; rows of user 8 stay out.
    ClsChange change;
    change.idTable = ClsChange::TablePlays;
    change.idObject = idPlay;
    change.idUser = 7;
    change.change = kind;
    return change;
}

// Walks from head to tail, so comparing with an expected vector checks the list's order as well as
// its contents.
std::vector<int64_t> Ids(const ClsChangeList& list)
{
    std::vector<int64_t> ids;
    for (const ClsChangeList::Node* node = list.head; node; node = node->next)
        ids.push_back(node->value->id);
    return ids;
}

// A failed ASSERT here ends only this helper, not the calling test; the test goes on.
void SetSetting(const char* key, const char* text)
{
    ClsVariant value = ClsVariant::FromText(text);
    ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key), value));
}

// Inserts a row with an explicit id, so tests can predict ids and their order. Its object JSON
// holds only the id. A null uploaded leaves the change pending.
void StoreChange(int64_t id, int32_t idTable, int64_t idObject, int32_t kind, const char* datetime,
                 const char* uploaded = nullptr, int64_t idUser = 7)
{
    ClsChange change;
    change.id = id;
    change.idTable = idTable;
    change.idObject = idObject;
    change.idUser = idUser;
    change.change = kind;
    change.datetime.ParseSqlText(datetime);
    if (uploaded) change.uploaded.ParseSqlText(uploaded);
    change.object.Member(ClsString::FromText("id")) = ClsJson::FromInt64(idObject);
    ASSERT_TRUE(change.Insert());
}

TEST_F(ChangeTest, RecordNeedsAUserAndAnObject)
{
    AddSong(3);
    ClsPointer<ClsPlay> play = StorePlay(3, 30);
    ClsChange noUser = PlayChange(play->id);
    noUser.idUser = 0;
    // Without a user Record still returns true, yet the count at the end shows it wrote no row;
    // without an object id or a table it fails.
    EXPECT_TRUE(noUser.Record(*play));
    ClsChange noObject = PlayChange(0);
    EXPECT_FALSE(noObject.Record(*play));
    ClsChange noTable = PlayChange(play->id);
    noTable.idTable = 0;
    EXPECT_FALSE(noTable.Record(*play));
    EXPECT_EQ(Count("Changes"), 0);
}

TEST_F(ChangeTest, RecordRewritesItsRowUntilASynchronisationThenStartsANewOne)
{
    AddSong(3);
    ClsPointer<ClsPlay> play = StorePlay(3, 30);
    ClsChange change = PlayChange(play->id, ClsChange::ChangeUpdate);
    ASSERT_TRUE(change.Record(*play));
    const int64_t firstRow = change.id;
    play->length = 45;
    ASSERT_TRUE(change.Record(*play));
    EXPECT_EQ(change.id, firstRow);
    EXPECT_EQ(Count("Changes"), 1);
    // The second Record rewrote the first row in place, so the one row holds the newer length 45.
    EXPECT_EQ(Count("Changes", "object LIKE '%\"length\":45%'"), 1);

    // The server takes the row: its upload time reaches the row, not the
    // ClsChange the editor keeps.
    ClsChangeList stored;
    ASSERT_TRUE(stored.LoadWhere(ClsString(), ClsString()));
    ClsChangeList incoming;
    // A copy of the stored row, stamped with an upload time, stands for the server's echo of it.
    ClsPointer<ClsChange> taken = ClsPointer<ClsChange>::FromObject(new ClsChange(*stored.head->value));
    taken->uploaded = ClsDateTime::FromParts(2024, 3, 2, 0, 0, 0);
    (void)incoming.Append(taken);
    ASSERT_TRUE(stored.Apply(incoming, MergeInsert | MergeUpdate));
    ASSERT_TRUE(ClsChange::SetLastSynchronization(incoming.GetLatestUpload()));
    // The merge stamped only the row; the editor's ClsChange still reads as pending.
    EXPECT_TRUE(change.uploaded.IsNull());

    play->length = 50;
    // Record still starts a new row here, even though its own uploaded field is null, so the
    // uploaded row from 45 stays as sent.
    ASSERT_TRUE(change.Record(*play));
    EXPECT_NE(change.id, firstRow);
    EXPECT_EQ(Count("Changes"), 2);
    EXPECT_EQ(Count("Changes", "uploaded IS NULL AND object LIKE '%\"length\":50%'"), 1);
    EXPECT_EQ(Count("Changes", "uploaded IS NOT NULL AND object LIKE '%\"length\":45%'"), 1);
}

TEST_F(ChangeTest, RecordStartsANewRowWhenItsRowIsGone)
{
    AddSong(3);
    ClsPointer<ClsPlay> play = StorePlay(3, 30);
    ClsChange change = PlayChange(play->id, ClsChange::ChangeUpdate);
    ASSERT_TRUE(change.Record(*play));
    // With its row gone, the next Record inserts a fresh one instead of failing on the missing
    // row.
    Exec("DELETE FROM Changes");
    play->length = 31;
    ASSERT_TRUE(change.Record(*play));
    EXPECT_EQ(Count("Changes"), 1);
}

TEST_F(ChangeTest, RecordOfAnUnchangedObjectWritesNothing)
{
    AddSong(3);
    ClsPointer<ClsPlay> play = StorePlay(3, 30);
    ClsChange change = PlayChange(play->id);
    ASSERT_TRUE(change.Record(*play));
    // Resets the counter that writes reads, so only the second, unchanged Record is measured.
    CountWrites();
    ASSERT_TRUE(change.Record(*play));
    EXPECT_EQ(writes, 0);
}

TEST_F(ChangeTest, ADeleteKeepsTheObjectTheChangeHeld)
{
    AddSong(3);
    ClsPointer<ClsPlay> play = StorePlay(3, 30);
    ClsChange edited = PlayChange(play->id, ClsChange::ChangeUpdate);
    ASSERT_TRUE(edited.Record(*play));
    edited.change = ClsChange::ChangeDelete;
    ASSERT_TRUE(edited.Record(*play));
    ClsChange fresh = PlayChange(play->id, ClsChange::ChangeDelete);
    ASSERT_TRUE(fresh.Record(*play));
    // In the query, -1 is how ChangeDelete is stored in the column. A delete recorded over an
    // earlier edit keeps that edit's object JSON; a delete recorded fresh stores the JSON text
    // null.
    EXPECT_EQ(Count("Changes", "change = -1 AND object LIKE '{%'"), 1);
    EXPECT_EQ(Count("Changes", "change = -1 AND object = 'null'"), 1);
}

TEST_F(ChangeTest, PayloadSendsTheLastOfEachRunOfRepeatedChanges)
{
    // Update, update, update of arrangement 9, then an update of playlist 4.
    StoreChange(11, ClsChange::TableArrangements, 9, ClsChange::ChangeUpdate, "2024-03-01 10:00:00");
    StoreChange(12, ClsChange::TableArrangements, 9, ClsChange::ChangeUpdate, "2024-03-01 10:01:00");
    StoreChange(13, ClsChange::TableArrangements, 9, ClsChange::ChangeUpdate, "2024-03-01 10:02:00");
    StoreChange(14, ClsChange::TablePlaylists, 4, ClsChange::ChangeUpdate, "2024-03-01 10:03:00");
    ClsChangeList outgoing;
    ASSERT_TRUE(outgoing.LoadWhere(ClsString(), ClsString()));
    ClsJson payload;
    ASSERT_TRUE(outgoing.ToJson(payload));
    // Rows 11 to 13 form one run on arrangement 9, so only 13 is sent; row 14, on another table,
    // is sent as well, which gives two elements.
    ASSERT_EQ(payload.Count(), 2u);
    EXPECT_EQ(payload.ElementOrNull(0).MemberOrNull(ClsString::FromText("id")).GetInteger(), 13);
    EXPECT_EQ(payload.ElementOrNull(1).MemberOrNull(ClsString::FromText("id")).GetInteger(), 14);
    const std::string log = Log();
    EXPECT_NE(log.find("\tIgnored outgoing change 11\n"), std::string::npos);
    EXPECT_NE(log.find("\tIgnored outgoing change 12\n"), std::string::npos);
    EXPECT_EQ(log.find("Ignored outgoing change 13"), std::string::npos);
}

TEST_F(ChangeTest, PayloadElementsReadBackAsTheSameChanges)
{
    StoreChange(21, ClsChange::TablePlays, 5, ClsChange::ChangeInsert, "2024-03-01 10:00:00");
    StoreChange(22, ClsChange::TablePlays, 6, ClsChange::ChangeUpdate, "2024-03-01 10:00:00", nullptr, 0);
    ClsChangeList outgoing;
    ASSERT_TRUE(outgoing.LoadWhere(ClsString(), ClsString()));
    ClsJson payload;
    ASSERT_TRUE(outgoing.ToJson(payload));
    const ClsJson& first = payload.ElementOrNull(0);
    // Times go out in ISO form with a trailing Z, whereas the rows hold them as SQL text.
    EXPECT_STREQ(first.MemberOrNull(ClsString::FromText("datetime")).GetString().CStr(),
                 "2024-03-01T10:00:00Z");
    EXPECT_TRUE(first.MemberOrNull(ClsString::FromText("uploaded")).IsNull());
    // Row 22 was stored with user 0, which goes out as JSON null.
    EXPECT_TRUE(payload.ElementOrNull(1).MemberOrNull(ClsString::FromText("idUser")).IsNull());

    ClsChangeList read;
    ASSERT_TRUE(read.LoadFromJson(payload.ToText(false)));
    ASSERT_EQ(read.count, 2u);
    // Reading the payload back gives a list that Differs finds equal to the one that produced it.
    EXPECT_FALSE(read.Differs(outgoing));
}

TEST_F(ChangeTest, LoadWhereTakesTheUsersPendingAndRecentChanges)
{
    StoreChange(1, ClsChange::TablePlays, 5, ClsChange::ChangeInsert, "2024-03-01 10:00:00");
    StoreChange(2, ClsChange::TablePlays, 5, ClsChange::ChangeUpdate, "2024-03-01 09:00:00",
                "2024-03-01 09:30:00");
    StoreChange(3, ClsChange::TablePlays, 5, ClsChange::ChangeUpdate, "2024-03-01 11:00:00",
                "2024-03-01 12:00:00");
    StoreChange(4, ClsChange::TablePlays, 6, ClsChange::ChangeInsert, "2024-03-01 10:00:00", nullptr, 0);
    StoreChange(5, ClsChange::TablePlays, 6, ClsChange::ChangeInsert, "2024-03-01 10:00:00", nullptr, 8);
    ClsChangeList list;
    list.since.ParseSqlText("2024-03-01 11:00:00");
    // Row 2 was uploaded at 09:30, before since, so it is left out. Row 3 was uploaded at 12:00,
    // after since, so it is taken. Pending rows 1 and 4 are taken, and row 5, of user 8, is not.
    ASSERT_TRUE(list.LoadWhere(ClsString(), ClsString()));
    // In time order, equal times by id.
    EXPECT_EQ(Ids(list), (std::vector<int64_t>{1, 4, 3}));
    EXPECT_TRUE(list.GetLatestUpload().Equals(ClsDateTime::FromParts(2024, 3, 1, 12, 0, 0)));
    ClsChangeList none;
    none.since = ClsDateTime::FromParts(2024, 1, 1, 0, 0, 0);
    // With no rows loaded, the latest upload falls back to since itself.
    EXPECT_TRUE(none.GetLatestUpload().Equals(none.since));
}

TEST_F(ChangeTest, LoadByQueryReadsItsParametersAsValues)
{
    StoreChange(1, ClsChange::TablePlays, 5, ClsChange::ChangeInsert, "2024-03-01 10:00:00",
                "2024-03-01 10:00:00");
    StoreChange(2, ClsChange::TablePlays, 5, ClsChange::ChangeInsert, "2024-03-01 11:00:00",
                "2024-03-01 11:00:00");
    struct Case
    {
        const char* name;
        const char* value;
        std::vector<int64_t> ids;
    };
    // The last two cases carry SQL text as their values. These match no row, which shows the
    // parameters are compared as values. A limit parameter is refused outright.
    const Case cases[] = {
        {"since", "2024-03-01 10:30:00", {2}},
        {"upto", "2024-03-01 10:30:00", {1}},
        {"id", "2", {2}},
        {"idTable", "1", {1, 2}},
        {"id", "1 OR 1 = 1", {}},
        {"upto", "2024' OR '1' = '1", {}},
    };
    for (const Case& c : cases)
    {
        ClsList<ClsHttpParameter> parameters;
        (void)parameters.Append(ClsHttpParameter{ClsString::FromText(c.name), ClsString::FromText(c.value)});
        ClsChangeList list;
        ASSERT_TRUE(list.LoadByQuery(parameters)) << c.name;
        EXPECT_EQ(Ids(list), c.ids) << c.name << " " << c.value;
    }
    ClsList<ClsHttpParameter> limit;
    (void)limit.Append(ClsHttpParameter{ClsString::FromText("limit"), ClsString::FromText("1")});
    ClsChangeList refused;
    EXPECT_FALSE(refused.LoadByQuery(limit));
    EXPECT_STREQ(refused.error.CStr(), "Bad Request");
}

TEST_F(ChangeTest, SelectFillsTheObjectOfChangesStoredWithoutOne)
{
    AddSong(3);
    ClsPointer<ClsPlay> play = StorePlay(3, 30);
    Exec("INSERT INTO Changes (idTable, idObject, idUser, datetime, change) VALUES (1, 1, 7, '2024-01-01 "
         "00:00:00', "
         "1), (1, 404, 7, '2024-01-01 00:00:00', 1), (9, 1, 7, '2024-01-01 00:00:00', 1)");
    ClsChangeList list;
    ASSERT_TRUE(list.LoadWhere(ClsString(), ClsString()));
    // All three rows have the same time, so they load in id order, which is their insertion order.
    ASSERT_EQ(list.count, 3u);
    ClsJson expected;
    ASSERT_TRUE(play->ToJson(expected));
    // Only the row naming an existing play, in table 1, gets that play's JSON. Object 404 and
    // table 9 both leave the object null.
    EXPECT_TRUE(list.head->value->object.Equals(expected));
    EXPECT_TRUE(list.head->next->value->object.IsNull());
    EXPECT_TRUE(list.tail->value->object.IsNull());
}

TEST_F(ChangeTest, TheCutoffKeepsOlderChangesOut)
{
    StoreChange(1, ClsChange::TablePlays, 5, ClsChange::ChangeInsert, "2024-01-01 00:00:00");
    StoreChange(2, ClsChange::TablePlays, 5, ClsChange::ChangeUpdate, "2024-03-01 00:00:00");
    // With no cutoff set, Consolidate keeps every row.
    ASSERT_TRUE(ClsChange::Consolidate());
    EXPECT_EQ(Count("Changes"), 2);

    SetSetting("changeCutoff", "2024-02-01 00:00:00");
    ASSERT_TRUE(ClsChange::Consolidate());
    EXPECT_EQ(Count("Changes"), 1);
    StoreChange(3, ClsChange::TablePlays, 5, ClsChange::ChangeUpdate, "2024-01-15 00:00:00");
    // Insert still reports success, since StoreChange asserts it does, yet no row is stored for a
    // time before the cutoff.
    EXPECT_EQ(Count("Changes", "id = 3"), 0);
}

TEST_F(ChangeTest, UpgradeMovesTheSynchronisationTimeIntoTheSettings)
{
    DataTest::Reopen();
    Exec("DROP TABLE Changes");
    Exec("CREATE TABLE Synchronisations (idPeer INTEGER, receivedDateTime REAL)");
    Exec("INSERT INTO Synchronisations VALUES (0, '2023-05-06 07:08:09'), (1, '2024-01-01 00:00:00')");
    // Creates Changes, so that the row below can be inserted into a table of the older layout.
    ASSERT_TRUE(ClsChange::UpgradeTable(45, 46));
    Exec("INSERT INTO Changes (idTable, idObject, idUser, datetime, change) VALUES (1, 5, 7, '2023-05-01 "
         "00:00:00', "
         "1)");
    ASSERT_TRUE(ClsChange::UpgradeTable(67, 68));
    // Peer 0's time becomes the last synchronisation, not peer 1's later one.
    EXPECT_TRUE(ClsChange::GetLastSynchronization().Equals(ClsDateTime::FromParts(2023, 5, 6, 7, 8, 9)));
    ClsString cutoff = ClsString::FromText("unset");
    EXPECT_TRUE(ClsSettings::Instance().GetString(ClsString::FromText("changeCutoff"), cutoff));
    EXPECT_TRUE(cutoff.IsEmpty());
    EXPECT_EQ(Count("sqlite_master", "name = 'Synchronisations'"), 0);
    // The 67 to 68 step gave the row inserted between the upgrades an upload time equal to its own
    // time, and left its object null.
    EXPECT_EQ(Count("Changes", "uploaded = datetime AND object IS NULL"), 1);
}
} // namespace
