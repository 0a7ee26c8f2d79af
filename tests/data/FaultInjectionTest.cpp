/*
 * Runs two data operations under the fault loop, which replays each one with every injected fault
 * at every counted file operation or written row. After each run the file must hold either the
 * pristine copy or the unfaulted result. Each test stores its starting data through the fixture's
 * open database, then closes it with ClsDatabase::Destroy. The loop then copies the closed file
 * and opens its own copies. Report prints what each loop covered.
 */
#include "FaultVfs.h"
#include "SyncFixture.h"

#include "data/Settings.h"
#include "foundation/Log.h"

#include <cstdio>

namespace
{
// What every loop records in the test log: how many faulted runs it made.
void Report(const char* loop, const ClsFaultLoop& faults, int64_t runs)
{
    // operations is the read, write and sync count of the unfaulted run, which bounds n for most
    // faults.
    std::printf("[ faults   ] %s: %lld counted operations, %lld faulted runs, %lld with a failed truncation\n", loop,
                static_cast<long long>(faults.operations), static_cast<long long>(runs),
                static_cast<long long>(faults.truncationsFailed));
}

using FaultInjectionTest = SyncTest;

TEST_F(FaultInjectionTest, ReadingAndWritingSettingsIsAllOrNothing)
{
    for (const char* key : {"colourFrom", "fadeTime", "background"})
    {
        ClsVariant value = ClsVariant::FromText(key);
        ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key), value));
    }
    // No preparation is needed; the operation fails early when the settings did not load or
    // fadeTime cannot be read.
    ClsFaultLoop faults(
        path, [] {},
        []
        {
            ClsSettings& settings = ClsSettings::Instance();
            ClsString read;
            if (!settings.IsLoaded() || !settings.GetString(ClsString::FromText("fadeTime"), read))
                return false;
            ClsVariant changed = ClsVariant::FromText("changed");
            ClsVariant added = ClsVariant::FromInt(12);
            // The two sets and the removal share one transaction, so a fault in any of them must
            // leave none of the three changes in the file.
            return ClsDatabase::Instance().InTransaction(
                [&]
                {
                    return settings.Set(ClsString::FromText("fadeTime"), changed) &&
                           settings.Set(ClsString::FromText("ccliNumber"), added) &&
                           settings.Remove(ClsString::FromText("background"));
                });
        });
    ClsDatabase::Destroy();
    const int64_t runs = faults.Run();
    Report("settings", faults, runs);
}

// A batch of incoming changes of several plays, some of them edited here
// too, replayed as a synchronisation does.
TEST_F(FaultInjectionTest, ReplayingABatchOfIncomingChangesIsAllOrNothing)
{
    AddSong(3);
    std::vector<ClsPointer<ClsPlay>> plays;
    for (double length : {30.0, 40.0, 50.0, 60.0})
        plays.push_back(StorePlay(3, length));
    // An update of plays[1] with no upload time, holding a length of 45, so the incoming update of
    // the same play meets a local edit.
    ClsPointer<ClsChange> local =
        Incoming(0, ClsChange::ChangeUpdate, plays[1]->id, "2024-03-01 10:05:00", nullptr);
    ClsPlay edited = *plays[1];
    edited.length = 45;
    ASSERT_TRUE(edited.ToJson(local->object));
    local->uploaded.SetNull();
    ASSERT_TRUE(local->Insert());

    // Ids 100 to 103 update each play by one second, 104 deletes plays[3] after its update, and
    // 105 to 108 insert new plays.
    ClsChangeList incoming;
    int64_t id = 100;
    for (const ClsPointer<ClsPlay>& play : plays)
    {
        ClsPlay theirs = *play;
        theirs.length = play->length + 1;
        (void)incoming.Append(
            Incoming(id++, ClsChange::ChangeUpdate, play->id, "2024-03-01 10:00:00", &theirs));
    }
    (void)incoming.Append(
        Incoming(id++, ClsChange::ChangeDelete, plays[3]->id, "2024-03-01 10:10:00", nullptr));
    // Plays 500 to 503 are copies of the first play, each with its id as its length.
    for (int64_t added = 500; added < 504; added++)
    {
        ClsPlay state = *plays[0];
        state.id = added;
        state.length = static_cast<double>(added);
        (void)incoming.Append(Incoming(id++, ClsChange::ChangeInsert, added, "2024-03-01 10:00:00", &state));
    }
    ClsFaultLoop faults(
        path, [] {},
        [&]
        {
            ClsChangeList stored;
            // Only the stored changes since the last synchronization are loaded and merged with
            // the batch.
            stored.since = ClsChange::GetLastSynchronization();
            return stored.LoadWhere(ClsString(), ClsString()) &&
                   stored.Apply(incoming, MergeInsert | MergeUpdate);
        });
    ClsDatabase::Destroy();
    const int64_t runs = faults.Run();
    Report("change replay", faults, runs);
}
} // namespace
