/*
 * Drives library operations through ClsFaultLoop to check that each one is all or nothing under
 * injected faults. Each test hands the loop the database file, a reset callback and the operation,
 * then prints the loop's counts together with the number Run returns. The merge tests use
 * MergeReply, which follows the synchronisation order: load the stored records, check permissions,
 * then apply. The upgrade fixture stops the database at schema 67 and seeds change-log rows, so
 * the loop can exercise the step to 68.
 */
#include "ArrangementSupport.h"
#include "StoredLibrary.h"
#include "data/FaultVfs.h"

#include "library/DatabaseUpgrade.h"

#include <cstdio>
#include <functional>

namespace
{
// Runs the operation under every fault and logs the counts.
void ReportLoop(const char* name, const ClsFaultLoop& faults, int64_t runs)
{
    // Only prints, nothing runs here. The counts come from the loop's operations and
    // truncationsFailed fields and from the value Run returned, widened to long long to match
    // %lld.
    std::printf("[ faults   ] %s: %lld counted operations, %lld faulted runs, %lld with a failed truncation\n", name,
                static_cast<long long>(faults.operations), static_cast<long long>(runs),
                static_cast<long long>(faults.truncationsFailed));
}

// A reply merged as a synchronisation merges it: the stored records of its
// ids, the permissions, then the merge.
template <typename Set> bool MergeReply(Set& reply, Set& stored)
{
    // The && chain stops at the first failure, so permissions are checked only after the stored
    // records loaded, and Apply runs only after both succeed. The check and the merge get the same
    // insert and update flags.
    constexpr int32_t flags = MergeInsert | MergeUpdate;
    return stored.LoadByIdsOf(reply) && stored.CheckPermissions(reply, flags) && stored.Apply(reply, flags);
}

class FaultInjectionTest : public StoredLibraryTest
{
protected:
    void Loop(const char* name, const std::function<bool()>& operation)
    {
        // SetUp left the shared database instance open on client.db, so it is destroyed before the
        // loop takes the file. ClearCaches is passed as the loop's reset callback.
        ClsDatabase::Destroy();
        ClsFaultLoop faults(folder / "client.db", ClearCaches, operation);
        ReportLoop(name, faults, faults.Run());
    }
};

TEST_F(FaultInjectionTest, MergingASongReplyIsAllOrNothing)
{
    Loop("song reply merge",
         []
         {
             ClsSongSet reply;
             reply.Add(NewerSong());
             reply.Add(MakeSong(otherSongJson));
             ClsSongSet stored;
             return MergeReply(reply, stored);
         });
}

TEST_F(FaultInjectionTest, UpdatingASongFromANewerReplyIsAllOrNothing)
{
    Loop("song update",
         []
         {
             ClsSongSet stored;
             ClsPointer<ClsSong> song;
             ClsPointer<ClsSong> newer = NewerSong();
             return stored.LoadById(1, song) && song->UpdateFrom(*newer);
         });
}

TEST_F(FaultInjectionTest, MergingAnArrangementReplyIsAllOrNothing)
{
    Loop("arrangement reply merge",
         []
         {
             ClsArrangementSet reply;
             reply.Add(NewerArrangement(20));
             reply.Add(NewerArrangement(22));
             ClsArrangementSet stored;
             stored.defaults = true;
             stored.user = true;
             return MergeReply(reply, stored);
         });
}

TEST_F(FaultInjectionTest, UpdatingAnArrangementFromANewerReplyIsAllOrNothing)
{
    Loop("arrangement update",
         []
         {
             ClsArrangementSet stored;
             stored.user = true;
             ClsPointer<ClsArrangement> arrangement;
             ClsPointer<ClsArrangement> newer = NewerArrangement(21);
             return stored.LoadById(21, arrangement) && arrangement->UpdateFrom(*newer);
         });
}

TEST_F(FaultInjectionTest, MergingAPlaylistReplyIsAllOrNothing)
{
    Loop("playlist reply merge",
         []
         {
             ClsPlaylistSet reply;
             reply.Add(Playlist(30, "Evening", {21, 20}));
             reply.Add(Playlist(31, "Night", {0, 20}));
             ClsPlaylistSet stored;
             return MergeReply(reply, stored);
         });
}

TEST_F(FaultInjectionTest, UpdatingAPlaylistFromANewerReplyIsAllOrNothing)
{
    Loop("playlist update",
         []
         {
             ClsPlaylistSet stored;
             ClsPointer<ClsPlaylist> playlist;
             ClsPointer<ClsPlaylist> newer = Playlist(30, "Evening", {21, 0, 20, 20});
             return stored.LoadById(30, playlist) && playlist->UpdateFrom(*newer);
         });
}

// The step that moves the synchronisation time into the settings and adds
// the changes' object and upload columns, over a change log with rows.
class FaultInjectionUpgradeTest : public LibraryTest
{
protected:
    // SetUp passes 67 to UpgradeTo, so the fresh database stops at schema 67 and the test can seed
    // it before the step to 68 runs.
    FaultInjectionUpgradeTest() { setUpVersion = 67; }
};

TEST_F(FaultInjectionUpgradeTest, AnUpgradeStepIsAllOrNothing)
{
    AddUser(7);
    // Seeds one Synchronisations row and two Changes rows owned by user 7, who is added above. The
    // step then works over existing rows rather than empty tables.
    Exec("CREATE TABLE Synchronisations (idPeer INTEGER NOT NULL, receivedDateTime REAL NOT NULL)");
    Exec("INSERT INTO Synchronisations VALUES(0, 2460000.5)");
    Exec("INSERT INTO Changes (idTable, idObject, idUser, datetime, change) VALUES(2, 1, 7, 2460000.25, 1), "
         "(3, 5, 7, 2460000.75, 0)");
    ClsDatabase::Destroy();
    // The reset callback is empty here because no caches take part. Each attempt only calls
    // UpgradeSchema(68) and returns its result, and the error text is dropped.
    ClsFaultLoop faults(
        folder / "client.db", [] {},
        []
        {
            ClsString error;
            return UpgradeSchema(68, error);
        });
    ReportLoop("upgrade step 67 to 68", faults, faults.Run());
}
} // namespace
